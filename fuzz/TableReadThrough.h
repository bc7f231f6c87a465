// Reading a whole table the way a careful reader would, to drive every read path of the
// engine over damaged files: the table fuzz target runs it on each input, and the regression
// tests of its findings run it on the minimal inputs.
#pragma once

#include <string>

namespace strata::fuzzing {

// Opens table `name` of `directory` read-only and shared through a session of its own and a
// cursor, checks the whole table (VerifyTable), walks its records forwards and backwards in
// physical order and in the order of every index, reads every field and every BLOB of each
// record, jumps into the middle of each order, selects each secondary index by its name, and
// closes the table. The engine's refusals (EStrataEngineError) come out as they are raised;
// anything else that comes out is a fault of the engine, the table check raising an engine
// error included (it is to report damage, not raise it: std::logic_error).
void ReadWholeTable(const std::string& directory, const std::string& name);

}  // namespace strata::fuzzing
