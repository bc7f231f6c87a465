// SQLite's side of the comparison (Debian's libsqlite3): the same table as the engine's, the
// texts stored as the same code page bytes, an index on Nick COLLATE NOCASE, nothing forced
// to disk (synchronous=OFF) and no rollback journal.
//
// States: as TCompareSide; the connection exists exactly while a table is open. Exclusive:
// locking_mode=EXCLUSIVE and the loads in one transaction. Shared: locking_mode=NORMAL and
// every statement its own transaction (autocommit), taking and releasing the file's locks.
// The search window's case-insensitive prefix test is a function of the connection,
// begins_ci(text, upper_prefix), upper-casing through the same code page mapping as the
// engine's side: SQLite's LIKE folds the case of ASCII letters only.
#pragma once

#include "bench/compare/CompareSide.h"

#include <memory>

namespace strata::compare {

std::unique_ptr<TCompareSide> MakeSqliteSide(const std::string& directory);

// The journal mode the connections run with, as SQLite reports it.
std::string SqliteJournalMode(const std::string& directory, const std::string& table);

}  // namespace strata::compare
