// SQLite, the peer the benchmarks measure the engine against: one connection to a database
// file with the settings every benchmark uses — the file held exclusively (as a table opened
// exclusively: no lock per statement), no journal and nothing forced to disk.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace strata::benchmarks {

inline void CheckSqlite(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
}

class TSqlitePeer {
public:
    // A new database, or the one left at `path` when `fresh` is false.
    TSqlitePeer(const std::string& path, bool fresh) {
        if (fresh) std::filesystem::remove(path);
        CheckSqlite(sqlite3_open(path.c_str(), &Db), Db);
        Execute("PRAGMA locking_mode = EXCLUSIVE");
        Execute("PRAGMA journal_mode = OFF");
        Execute("PRAGMA synchronous = OFF");
    }
    TSqlitePeer(const TSqlitePeer&) = delete;
    TSqlitePeer& operator=(const TSqlitePeer&) = delete;
    ~TSqlitePeer() { sqlite3_close(Db); }

    void Execute(const std::string& sql) { CheckSqlite(sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, nullptr), Db); }

    // The caller finalizes the statement.
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        CheckSqlite(sqlite3_prepare_v2(Db, sql, -1, &statement, nullptr), Db);
        return statement;
    }

    sqlite3* Db = nullptr;
};

}  // namespace strata::benchmarks
