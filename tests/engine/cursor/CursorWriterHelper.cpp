// A second process for the cursor tests: it writes the table "base" of a directory while the
// test's cursor reads it, one command a line on its standard input, each answered with one
// line:
//
//   open DIRECTORY      opens the table shared and learns its live records -> "ok" | "error CODE"
//   churn SEED COUNT    COUNT writes, each an append or (one in three) the delete of a
//                       random live record, as appends and deletes write them
//                       -> "ok LIVE" (the live records afterwards) | "error CODE"
//   append COUNT        COUNT appends -> "ok LIVE" | "error CODE"
//   lock N / unlock N   takes / releases the application's lock on record N -> "ok" | "error CODE"
//
// It says "ready" first and ends at "exit" or at the end of its input.
#include "engine/record/Record.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"
#include "tests/engine/cursor/CursorTestTable.h"

#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The live record numbers of the table, read under its read lock.
std::vector<std::int32_t> LiveRecords(strata::TDataTable& table) {
    std::vector<std::int32_t> live;
    table.ReadLockTable();
    for (std::int32_t n = 1; n <= table.GetPhysicalRecordsUsed(); ++n) {
        strata::TRecordCursor reads;
        strata::TPinnedRecord record;
        if (table.GetRecord(reads, n, record, true, false, true) && !record->GetIsDeleted()) live.push_back(n);
    }
    table.ReadUnlockTable();
    return live;
}

}  // namespace

int main() {
    strata::TSupportScope support;
    strata::TSessionSettings settings;
    std::unique_ptr<strata::TDataTable> table;
    std::vector<std::int32_t> live;
    std::int32_t nextAmount = 100000;  // above the test's own amounts
    auto answer = [](const std::string& text) { std::cout << text << std::endl; };

    answer("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "exit") break;
        try {
            if (command == "open") {
                std::string directory;
                words >> directory;
                table = std::make_unique<strata::TDataTable>(settings, directory, "base");
                table->OpenTable();
                live = LiveRecords(*table);
                answer("ok");
            } else if (command == "churn" && table) {
                unsigned seed = 0;
                int count = 0;
                words >> seed >> count;
                std::mt19937 random(seed);
                for (int i = 0; i < count; ++i) {
                    if (!live.empty() && random() % 3 == 0) {
                        const std::size_t victim = random() % live.size();
                        strata::testing_cursor::DeleteRecord(*table, live[victim]);
                        live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
                    } else {
                        live.push_back(strata::testing_cursor::AppendRecord(*table, nextAmount++));
                    }
                }
                answer("ok " + std::to_string(live.size()));
            } else if (command == "append" && table) {
                int count = 0;
                words >> count;
                for (int i = 0; i < count; ++i) live.push_back(strata::testing_cursor::AppendRecord(*table, nextAmount++));
                answer("ok " + std::to_string(live.size()));
            } else if ((command == "lock" || command == "unlock") && table) {
                std::int32_t recordNumber = 0;
                words >> recordNumber;
                if (command == "lock") {
                    table->UserWriteLockRecord(recordNumber);
                    table->ReadUnlockTable();  // the lock's read lock ends with the command
                } else {
                    table->UserWriteUnlockRecord(recordNumber);
                }
                answer("ok");
            } else {
                answer("unknown command");
            }
        } catch (const strata::EStrataEngineError& error) {
            answer("error " + std::to_string(error.ErrorCode()));
        } catch (const std::exception& error) {
            answer(std::string("failed ") + error.what());
        }
    }
    table.reset();
    return 0;
}
