/*
 * Runs each comparison workload against SQLite through prepared statements on one connection,
 * which TSqliteSide holds while a table is open. CreateTable and OpenTable both drop any earlier
 * connection before opening the table's file, but only OpenTable registers begins_ci, so
 * SearchFamilies needs a connection that OpenTable made. Writing workloads go through
 * InTransaction, which wraps them in BEGIN and COMMIT in exclusive mode only. TStatement ties each
 * statement's life to a scope and passes each step's result to CheckSqlite. Reading workloads
 * return rowids, with 0 where no row was found, or sums of what they read.
 */
#include "bench/compare/SqliteSide.h"

#include "bench/SqlitePeer.h"
#include "bench/compare/CompareData.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace strata::compare {
namespace {

using benchmarks::CheckSqlite;
using benchmarks::TSqlitePeer;

// Raises std::runtime_error with the text prefixed by "SQLite: ", for conditions the library does
// not report as errors, such as a changed-row count.
void Check(bool holds, const std::string& what) {
    if (!holds) throw std::runtime_error("SQLite: " + what);
}

// A prepared statement, finalized with its scope.
class TStatement {
public:
    // Keeps the connection handle so Step can pass each result to CheckSqlite together with the
    // connection it came from.
    TStatement(TSqlitePeer& sqlite, const char* sql) : Db(sqlite.Db), Statement(sqlite.Prepare(sql)) {}
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    ~TStatement() { sqlite3_finalize(Statement); }
    // The implicit conversion lets a TStatement go straight to the sqlite3_bind_*,
    // sqlite3_column_* and sqlite3_reset calls.
    operator sqlite3_stmt*() const { return Statement; }
    // One row or the end; a failure raises.
    bool Step() {
        const int result = sqlite3_step(Statement);
        CheckSqlite(result, Db);
        // SQLITE_DONE, like any other result CheckSqlite lets through, reads as false.
        return result == SQLITE_ROW;
    }
    // Runs a statement that returns no row and makes it ready for the next bindings.
    void Run() {
        Step();
        // sqlite3_reset keeps earlier bindings in place until they are bound again.
        sqlite3_reset(Statement);
    }

private:
    sqlite3* Db;
    sqlite3_stmt* Statement;
};

// begins_ci(text, upper_prefix): whether the text's upper case begins with the prefix.
void BeginsCaseInsensitive(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto* prefix = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    // A NULL in either argument answers 0, so such a row never matches.
    if (text == nullptr || prefix == nullptr) {
        sqlite3_result_int(context, 0);
        return;
    }
    // The lengths come from sqlite3_value_bytes, called after sqlite3_value_text, so they count
    // the bytes of the text form, and the test is bounded by them rather than by a terminating
    // zero.
    const bool begins =
        UpperCase().BeginsWith(text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])),
                               std::string(prefix, static_cast<std::size_t>(sqlite3_value_bytes(arguments[1]))));
    sqlite3_result_int(context, begins ? 1 : 0);
}

class TSqliteSide final : public TCompareSide {
public:
    explicit TSqliteSide(const std::string& directory) : Directory(directory) {}

    const char* Name() const override { return "SQLite"; }

    // A fresh connection on the table's file; a new table is in exclusive mode, so loads that
    // follow run in one transaction each.
    void CreateTable(const std::string& table, bool indexed) override {
        Db.reset();
        Db = std::make_unique<TSqlitePeer>(PathOf(table), true);
        Exclusive = true;
        Db->Execute(benchmarks::SqliteCreateFriends);
        // NOCASE is the collation of the Nick conditions in FindNicks and FilterNickRange, so the
        // planner can answer them from this index.
        if (indexed) Db->Execute("CREATE INDEX ByNick ON base (Nick COLLATE NOCASE)");
    }

    void OpenTable(const std::string& table, bool exclusive) override {
        Db.reset();
        Db = std::make_unique<TSqlitePeer>(PathOf(table), false);
        Exclusive = exclusive;
        // Only the shared mode changes the locking mode; exclusive keeps what TSqlitePeer set up.
        if (!exclusive) Db->Execute("PRAGMA locking_mode = NORMAL");
        // Registered on every new connection, since a function belongs to the connection;
        // SQLITE_DETERMINISTIC tells SQLite that equal arguments give equal answers.
        CheckSqlite(sqlite3_create_function(Db->Db, "begins_ci", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                            BeginsCaseInsensitive, nullptr, nullptr),
                    Db->Db);
    }

    void CloseTable() override { Db.reset(); }

    // Frees what it can of this connection's page cache, so the next workload cannot be served
    // from pages it held; a table must be open.
    void DropCaches() override { sqlite3_db_release_memory(Db->Db); }

    std::int64_t RecordCount() override {
        TStatement count(*Db, "SELECT count(*) FROM base");
        count.Step();
        // count(*) always yields one row, so the result of Step is not checked.
        return sqlite3_column_int64(count, 0);
    }

    std::int64_t BytesOnDisk(const std::string& table) const override {
        // std::filesystem::file_size throws when the file is missing; PathOf gives the name the
        // table was created under.
        return static_cast<std::int64_t>(std::filesystem::file_size(PathOf(table)));
    }

    void Append(std::span<const TFriend> friends) override {
        InTransaction([&] {
            // Prepared once per call and reused for every entry; no photo bytes are passed.
            TStatement insert(*Db, benchmarks::SqliteInsertFriend);
            for (const TFriend& entry : friends) {
                benchmarks::BindFriend(insert, entry, nullptr, 0);
                insert.Run();
            }
        });
    }

    TScanSums FullScan() override {
        TScanSums sums;
        // SELECT * gives the columns in table order, which AddRow maps to field numbers.
        TStatement scan(*Db, "SELECT * FROM base");
        while (scan.Step()) AddRow(scan, sums);
        return sums;
    }

    std::vector<std::int32_t> FindNicks(const std::vector<std::string>& nicks) override {
        // The row itself is read (its Telefone), as the engine's find reads the record: the
        // rowid alone would be answered from the index.
        TStatement find(*Db,
                        "SELECT rowid, Telefone FROM base WHERE Nick = ? COLLATE NOCASE "
                        "ORDER BY Nick COLLATE NOCASE LIMIT 1");
        std::vector<std::int32_t> found;
        found.reserve(nicks.size());
        for (const std::string& nick : nicks) {
            // SQLITE_STATIC holds because nick outlives the step that reads the binding and the
            // reset that follows it.
            sqlite3_bind_text(find, 1, nick.data(), static_cast<int>(nick.size()), SQLITE_STATIC);
            const bool row = find.Step();
            // 0 stands both for no matching row and for a row whose Telefone is NULL.
            found.push_back(row && sqlite3_column_text(find, 1) != nullptr ? sqlite3_column_int(find, 0) : 0);
            sqlite3_reset(find);
        }
        return found;
    }

    std::vector<std::int32_t> SearchFamilies(const std::vector<TSearchPrefix>& prefixes) override {
        // No index covers Family, so each prefix is a scan that stops at the first row begins_ci
        // accepts; the bound text is the upper-cased prefix begins_ci expects.
        TStatement search(*Db, "SELECT rowid FROM base WHERE begins_ci(Family, ?) LIMIT 1");
        std::vector<std::int32_t> found;
        for (const TSearchPrefix& prefix : prefixes) {
            sqlite3_bind_text(search, 1, prefix.Upper.data(), static_cast<int>(prefix.Upper.size()), SQLITE_STATIC);
            found.push_back(search.Step() ? sqlite3_column_int(search, 0) : 0);
            sqlite3_reset(search);
        }
        return found;
    }

    std::vector<std::int32_t> FilterNickRange(const TNickRange& range, bool indexed) override {
        // The row itself is read (its Telefone), as the engine reads each record it walks;
        // NOT INDEXED makes the scan look at every row.
        TStatement filter(*Db, indexed ? "SELECT rowid, Telefone FROM base "
                                         "WHERE Nick >= ?1 COLLATE NOCASE AND Nick < ?2 COLLATE NOCASE"
                                       : "SELECT rowid, Telefone FROM base NOT INDEXED "
                                         "WHERE Nick >= ?1 COLLATE NOCASE AND Nick < ?2 COLLATE NOCASE");
        // ?1 and ?2 bind the half-open range From <= Nick < To; both strings live until the loop
        // ends.
        sqlite3_bind_text(filter, 1, range.From.data(), static_cast<int>(range.From.size()), SQLITE_STATIC);
        sqlite3_bind_text(filter, 2, range.To.data(), static_cast<int>(range.To.size()), SQLITE_STATIC);
        std::vector<std::int32_t> found;
        while (filter.Step()) {
            sqlite3_column_text(filter, 1);
            found.push_back(sqlite3_column_int(filter, 0));
        }
        // Sorted so the list comes out in rowid order whether the plan walked the index, in Nick
        // order, or the table.
        std::sort(found.begin(), found.end());
        return found;
    }

    TBirthdays BirthdayWalk(unsigned month, unsigned day) override {
        TBirthdays birthdays;
        TStatement walk(*Db, "SELECT rowid, DR, Nick FROM base");
        while (walk.Step()) {
            // A NULL DR goes through MonthDayOfNullDate instead of being read as day number 0.
            const bool isNull = sqlite3_column_type(walk, 1) == SQLITE_NULL;
            const TMonthDay date = isNull ? MonthDayOfNullDate() : MonthDayOf(sqlite3_column_int(walk, 1));
            if (date.Month == month && date.Day == day) {
                birthdays.Records.push_back(sqlite3_column_int(walk, 0));
                // Bytes of Nick as stored; a NULL Nick adds 0.
                birthdays.NickBytes += sqlite3_column_bytes(walk, 2);
            }
        }
        return birthdays;
    }

    void Modify(const std::vector<std::int32_t>& records) override {
        InTransaction([&] {
            TStatement update(*Db, "UPDATE base SET email = ?, Telefone = ? WHERE rowid = ?");
            for (const std::int32_t number : records) {
                const std::string email = ModifiedEmail(number);
                const std::string phone = ModifiedPhone(number);
                // email and phone live until Run returns, which SQLITE_STATIC needs; all three
                // parameters are rebound for each record.
                sqlite3_bind_text(update, 1, email.data(), static_cast<int>(email.size()), SQLITE_STATIC);
                sqlite3_bind_text(update, 2, phone.data(), static_cast<int>(phone.size()), SQLITE_STATIC);
                sqlite3_bind_int(update, 3, number);
                update.Run();
                // A count other than 1 means no row had that rowid, so the workload raises instead
                // of timing an update that changed nothing.
                Check(sqlite3_changes(Db->Db) == 1, "UPDATE of rowid " + std::to_string(number));
            }
        });
    }

    void Delete(const std::vector<std::int32_t>& records) override {
        InTransaction([&] {
            TStatement remove(*Db, "DELETE FROM base WHERE rowid = ?");
            for (const std::int32_t number : records) {
                sqlite3_bind_int(remove, 1, number);
                remove.Run();
                // As in Modify, the rowid must still exist: deleting the same number twice raises
                // on the second.
                Check(sqlite3_changes(Db->Db) == 1, "DELETE of rowid " + std::to_string(number));
            }
        });
    }

    void AppendWithPhotos(std::span<const TFriend> friends, std::vector<std::uint8_t> photo) override {
        InTransaction([&] {
            TStatement insert(*Db, benchmarks::SqliteInsertFriend);
            for (std::size_t i = 0; i < friends.size(); ++i) {
                // Each row gets the photo stamped with its position in this call, which ReadPhotos
                // rebuilds to check the bytes.
                StampPhoto(photo, static_cast<std::int32_t>(i));
                benchmarks::BindFriend(insert, friends[i], photo.data(), static_cast<int>(photo.size()));
                insert.Run();
            }
        });
    }

    // Rows must come back in the order one AppendWithPhotos call wrote them: the nth row read must
    // hold the photo stamped with n.
    std::int32_t ReadPhotos(std::vector<std::uint8_t> expected) override {
        std::vector<std::uint8_t> photo;
        TStatement select(*Db, "SELECT Foto FROM base");
        std::int32_t read = 0;
        while (select.Step()) {
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 0));
            const int size = sqlite3_column_bytes(select, 0);
            Check(size == static_cast<int>(expected.size()),
                  "photo " + std::to_string(read) + " is " + std::to_string(size) + " bytes");
            // Copied out, as the engine's GetBlob copies into the caller's buffer.
            photo.assign(bytes, bytes + size);
            // expected is a copy, restamped for each row with the count read so far.
            StampPhoto(expected, read);
            Check(photo == expected, "photo " + std::to_string(read) + " reads back other bytes than were written");
            ++read;
        }
        return read;
    }

    TScanSums OpenAndReadFirst(const std::string& table, int count) override {
        // Opens in shared mode, replacing any connection, and closes again, so the timing includes
        // opening the file.
        OpenTable(table, false);
        TScanSums sums;
        {
            // Inside its own block so the statement is finalized before CloseTable closes the
            // connection, which sqlite3_close refuses while statements remain.
            TStatement first(*Db, "SELECT * FROM base LIMIT ?");
            // A negative count means no limit to SQLite.
            sqlite3_bind_int(first, 1, count);
            while (first.Step()) AddRow(first, sums);
        }
        CloseTable();
        return sums;
    }

private:
    // Plain concatenation: Directory must end with a path separator.
    std::string PathOf(const std::string& table) const { return Directory + table + ".db"; }

    // Exclusive: the statements in one transaction; shared: each its own (autocommit).
    template <typename TStatements>
    void InTransaction(TStatements statements) {
        if (Exclusive) Db->Execute("BEGIN");
        statements();
        if (Exclusive) Db->Execute("COMMIT");
    }

    // Every column of a row of "SELECT *".
    static void AddRow(sqlite3_stmt* row, TScanSums& sums) {
        ++sums.Records;
        // Positions count from 1, as the benchmarks' field numbers do, and columns from 0: field
        // DateField is column DateField - 1.
        for (int position = 1; position <= benchmarks::FriendsFieldCount; ++position) {
            const int column = position - 1;
            if (sqlite3_column_type(row, column) == SQLITE_NULL) {
                ++sums.NullFields;
            } else if (position == benchmarks::DateField) {
                sums.DaySum += sqlite3_column_int(row, column);
            } else if (position != benchmarks::PhotoField) {
                // sqlite3_column_text comes first so sqlite3_column_bytes reports the length of
                // the text form; a non-NULL photo adds nothing.
                sqlite3_column_text(row, column);
                sums.TextBytes += sqlite3_column_bytes(row, column);
            }
        }
    }

    std::string Directory;
    std::unique_ptr<TSqlitePeer> Db;
    // Read by InTransaction; CreateTable sets it to true, OpenTable to its argument.
    bool Exclusive = true;
};

}  // namespace

std::unique_ptr<TCompareSide> MakeSqliteSide(const std::string& directory) {
    return std::make_unique<TSqliteSide>(directory);
}

std::string SqliteJournalMode(const std::string& directory, const std::string& table) {
    // A connection of its own, apart from any TSqliteSide's, opened the way OpenTable opens one.
    TSqlitePeer sqlite(directory + table + ".db", false);
    TStatement mode(sqlite, "PRAGMA journal_mode");
    // The std::string is built before mode is finalized, and mode, declared after sqlite, is
    // destroyed first; no row gives "unknown".
    return mode.Step() ? reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)) : "unknown";
}

}  // namespace strata::compare
