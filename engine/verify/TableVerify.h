// The check of a whole table: its three files' headers, every record slot and the chain of
// deleted slots, every BLOB chain and the free chain of blocks, every index tree and the
// entries each index holds for the records. Made for tools and for tests that damage tables
// on purpose: it reports every problem it finds instead of stopping at the first.
//
// A walk over damaged structures is bounded: a link out of the file, a loop or a block, page
// or slot met twice ends that walk with a problem, and the check goes on with the next
// structure. What depends on a structure found unusable (the records, when the data header is
// damaged; the entries of an index whose tree is damaged) is left out rather than guessed at.
#pragma once

#include <string>
#include <vector>

namespace strata {

class TDataTable;

// One problem found: which file ("data", "index", "blob") and a one-line description naming
// the place (slot, page, block, index name).
struct TTableProblem {
    std::string File;
    std::string Text;

    bool operator==(const TTableProblem&) const = default;
};

// Checks an open table and returns every problem found, empty when the table is sound. Holds
// the table's read lock for the whole check (none is needed on an exclusive table), so that
// no writer changes the files underneath; the check itself writes nothing. Damage never makes
// it throw; a lock that cannot be had raises the engine's error as any read would.
// The files are checked as they stand: a table in a transaction, or an exclusive one whose
// changes are still cached, is to be flushed (or committed) first, or its headers may count
// slots, pages and blocks its files do not hold yet.
std::vector<TTableProblem> VerifyTable(TDataTable& table);

}  // namespace strata
