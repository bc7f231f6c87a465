// Record writes through the table cursor, against SQLite doing the same, in one run. Every
// workload goes through TDataCursor only, on the address book's table (13 fields, 385-byte
// slots, no index), each record's values put with PutField from the generated friends:
//   - append friends (InitRecord, PutField, AppendRecord): 100,000 to a table opened
//     exclusively, 1,000 to one opened shared, where every append takes the table write lock
//     and is flushed through the table's journal and synced before the next;
//   - modify each of those records once a pass, on both tables: positioned with
//     GetNextRecord, read with GetCurrentRecord(buffer) and then GetCurrentRecord(buffer, true)
//     (the edit start, which locks the record on a shared table), e-mail and telephone changed,
//     ModifyRecord;
//   - delete every record, from the first on: 100,000 from an exclusive table, 1,000 from a
//     shared one (each pass on a table appended anew off the clock);
//   - 1,000 photos of 64 KB appended, each record's photo written through OpenBlob / PutBlob,
//     and read back through OpenBlob, GetBlob of the whole photo and FreeBlob, the table's
//     caches emptied before each read pass.
// SQLite (Debian's libsqlite3) with the same table. The exclusive workloads run in one
// transaction each, as TSqlitePeer sets the database up (locking_mode=EXCLUSIVE,
// journal_mode=OFF, synchronous=OFF), as an exclusive table writes only at its flush. The
// shared ones are the durable comparison: one autocommit statement each with
// locking_mode=NORMAL, journal_mode=DELETE and synchronous=FULL, so that every statement takes
// and releases the file lock, goes through the rollback journal and has the journal and the
// database synced before it returns, as a shared table's write does (the journal's deletion,
// SQLite's commit, is not synced at FULL: that takes synchronous=EXTRA). Modifications are UPDATEs of the same two columns
// by rowid, deletions DELETEs by rowid, the photos a BLOB column inserted and selected.
//
// The run checks itself and stops with an exception when a check fails: both sides hold
// every record appended after the appends and none after the deletes, every record carries
// the last modification, and every photo read back equals the one written.
//
// Times are the fastest of several passes (bench/BenchTiming.h): the exclusive workloads and
// the photos on the process's CPU clock (they stay in the page cache), the shared ones on the
// wall clock, since their syncs wait on the disk and not on the CPU. Both sides work in one
// directory under the system's temporary directory: for the shared figures it must be on a
// real disk, so TMPDIR must not name a memory file system (tmpfs syncs return at once; the
// summary says so when it finds one). The summary at the end gives operations per second and
// the ratios Strata / SQLite.
#include "engine/cursor/DataCursor.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/table/DataTable.h"
#include "support/SupportFunctions.h"
#include "schema/FriendsTable.h"

#include "bench/BenchTiming.h"
#include "bench/BenchWorkDirectory.h"
#include "bench/CursorFriends.h"
#include "bench/FriendsWorkload.h"
#include "bench/RatioReporter.h"
#include "bench/SqlitePeer.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace strata {
namespace {

using benchmarks::BestOf;
using benchmarks::Bytes;
using benchmarks::DateField;
using benchmarks::PhotoField;
using benchmarks::PutFriendFields;
using benchmarks::TFriend;
using TSqlite = benchmarks::TSqlitePeer;
using TBytes = std::vector<std::uint8_t>;

constexpr int ExclusiveRecordCount = 100'000;
// Every shared write waits on several syncs of about a millisecond each on a disk: a thousand
// make a pass of a few seconds.
constexpr int SharedRecordCount = 1'000;
constexpr int PhotoCount = 1'000;
constexpr std::uint32_t PhotoSize = 64 * 1024;
constexpr unsigned Seed = 20240611;
// The two fields a modification changes, and their columns in SQLite.
constexpr std::uint16_t EmailField = 10;
constexpr std::uint16_t PhoneField = 12;

// Passes of each workload: the fastest of three rides out most of what other work on the
// machine (and its disk) costs a pass.
constexpr int WritePasses = 3;
constexpr int PhotoPasses = 3;

enum class TMode { Exclusive, Shared };
const char* ModeName(TMode mode) { return mode == TMode::Exclusive ? "exclusive" : "shared"; }
int Records(TMode mode) { return mode == TMode::Exclusive ? ExclusiveRecordCount : SharedRecordCount; }
benchmarks::TClock Clock(TMode mode) {
    return mode == TMode::Exclusive ? benchmarks::TClock::Process : benchmarks::TClock::Wall;
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("edit_bench: " + what); }
void Check(bool holds, const std::string& what) {
    if (!holds) Fail(what);
}

std::string WorkDirectory() { return benchmarks::BenchWorkDirectory("edit-bench"); }

// --- The workload ---

// The friends and one photo's bytes; photo i carries i in its first four bytes.
using TWorkload = benchmarks::TFriendsWorkload;

const TWorkload& Workload() {
    static const TWorkload workload = benchmarks::MakeFriendsWorkload(Seed, ExclusiveRecordCount, PhotoSize);
    return workload;
}

void StampPhoto(TBytes& photo, int number) { std::memcpy(photo.data(), &number, sizeof number); }

// The values a modification pass writes into record (row) n: different in every pass, so that
// each ModifyRecord changes the record.
struct TModifiedValues {
    char Email[32];
    char Phone[24];
    TModifiedValues(std::int32_t n, int round) {
        std::snprintf(Email, sizeof Email, "f%d.r%d@mail.ru", n, round);
        std::snprintf(Phone, sizeof Phone, "+7 9%02d %07d", round % 100, n);
    }
};

// What the summary needs besides the counters.
struct TFigures {
    std::string SqliteSharedJournalMode;
    std::string SqliteSharedSynchronous;
    std::string SqliteExclusiveJournalMode;
};

TFigures& Figures() {
    static TFigures figures;
    return figures;
}

// --- The engine ---

std::span<const std::uint8_t> Bytes(const char* text) {
    return {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)};
}

struct TEngine {
    TSupportScope Support;
    TDataSession Session{false};
    TDataDirectory& Directory = Session.OpenDataDirectory("BENCH", WorkDirectory());
    // The round of the last modification pass on each table.
    int ModifyRound[2] = {};

    // A new, empty table of that name (replacing one left by an earlier pass).
    void Create(const std::string& name) {
        TTableDefinition definition;
        definition.FieldDefinitions = schema::FriendsFieldDefinitions();
        definition.BlobBlockSize = 512;  // the address book's
        TDataTable* table = nullptr;
        Check(Directory.CreateDataTable(name, definition, false, false, table) == 0, "cannot create " + name);
        Check(Directory.CloseDataTable(table, false, false, false) == 0, "cannot close " + name);
    }

    std::unique_ptr<TDataCursor> Open(const std::string& name, TMode mode) {
        auto cursor = std::make_unique<TDataCursor>(Directory);
        cursor->SetTableName(name);
        cursor->SetExclusive(mode == TMode::Exclusive);
        cursor->OpenCursor();
        return cursor;
    }

    // The table's live records as a cursor opened anew counts them, and as its walk finds them.
    void CheckRecordCount(const std::string& name, std::int32_t expected, const std::string& when) {
        const std::unique_ptr<TDataCursor> cursor = Open(name, TMode::Exclusive);
        std::int32_t walked = 0;
        while (cursor->GetNextRecord() == STRATA_NONE) ++walked;
        const std::int32_t actual = cursor->GetActualRecordCount();
        cursor->CloseCursor(false);
        Check(actual == expected && walked == expected, name + " holds " + std::to_string(actual) + " records (" +
                                                            std::to_string(walked) + " walked) " + when + ", not " +
                                                            std::to_string(expected));
    }
};

TEngine& Engine() {
    static TEngine engine;
    return engine;
}

std::string TableName(TMode mode) { return std::string("base_") + ModeName(mode); }
const std::string DeleteTableName = "base_delete";
const std::string PhotosTableName = "photos";

// Appends the first `count` friends, with photo i into record i when photos are given.
void AppendFriends(TDataCursor& cursor, int count, TBytes* photo) {
    const TWorkload& workload = Workload();
    TBytes record(cursor.GetRecordSize());
    for (int i = 0; i < count; ++i) {
        cursor.InitRecord(record);
        PutFriendFields(cursor, record, workload.Friends[static_cast<std::size_t>(i)]);
        if (photo != nullptr) {
            StampPhoto(*photo, i);
            Check(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, false) == STRATA_NONE, "OpenBlob to write");
            Check(cursor.PutBlob(PhotoField, record, false, *photo, 0) == STRATA_NONE, "PutBlob");
        }
        cursor.AppendRecord(record, true);
    }
}

// A new table of that name with the first `count` friends appended, opened exclusively.
void FillTable(const std::string& name, int count) {
    Engine().Create(name);
    const std::unique_ptr<TDataCursor> cursor = Engine().Open(name, TMode::Exclusive);
    AppendFriends(*cursor, count, nullptr);
    cursor->CloseCursor(false);
}

void RecordsPerSecond(benchmark::State& state, int count) {
    state.counters["ops/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}

void Append(benchmark::State& state, TMode mode) {
    const std::string name = TableName(mode);
    const int count = Records(mode);
    BestOf(state, Clock(mode), WritePasses, [] {}, [&] {
        Engine().Create(name);
        const std::unique_ptr<TDataCursor> cursor = Engine().Open(name, mode);
        AppendFriends(*cursor, count, nullptr);
        cursor->CloseCursor(false);
    });
    Engine().CheckRecordCount(name, count, "after the appends");
    RecordsPerSecond(state, count);
}

void Modify(benchmark::State& state, TMode mode) {
    const std::string name = TableName(mode);
    int& round = Engine().ModifyRound[static_cast<int>(mode)];
    const std::unique_ptr<TDataCursor> cursor = Engine().Open(name, mode);
    TBytes record(cursor->GetRecordSize());
    const int count = Records(mode);
    BestOf(state, Clock(mode), WritePasses, [] {}, [&] {
        ++round;
        std::int32_t modified = 0;
        cursor->SetToBegin();
        while (cursor->GetNextRecord() == STRATA_NONE) {
            Check(cursor->GetCurrentRecord(record) == STRATA_NONE, "GetCurrentRecord");
            Check(cursor->GetCurrentRecord(record, true) == STRATA_NONE, "GetCurrentRecord with lock");
            const TModifiedValues values(cursor->GetPhysicalRecordNumber(), round);
            cursor->PutField(EmailField, record, false, false, Bytes(values.Email));
            cursor->PutField(PhoneField, record, false, false, Bytes(values.Phone));
            cursor->ModifyRecord(record, true, true);
            ++modified;
        }
        Check(modified == count, "a modification pass saw " + std::to_string(modified) + " records");
    });
    cursor->CloseCursor(false);

    // Every record carries the last pass's values, as a cursor opened anew reads them.
    const std::unique_ptr<TDataCursor> reader = Engine().Open(name, TMode::Exclusive);
    const TFieldDefinition& email = reader->GetFieldDefinition(EmailField);
    TBytes value(email.PhysicalSize + 1u);
    while (reader->GetNextRecord(record) == STRATA_NONE) {
        bool isNull = true;
        std::fill(value.begin(), value.end(), 0);
        reader->GetField(EmailField, record, isNull, std::span(value).first(email.PhysicalSize));
        const TModifiedValues expected(reader->GetPhysicalRecordNumber(), round);
        Check(!isNull && std::strcmp(reinterpret_cast<const char*>(value.data()), expected.Email) == 0,
              "record " + std::to_string(reader->GetPhysicalRecordNumber()) + " lost its modification");
    }
    reader->CloseCursor(false);
    RecordsPerSecond(state, count);
}

void Delete(benchmark::State& state, TMode mode) {
    const int count = Records(mode);
    BestOf(
        state, Clock(mode), WritePasses, [&] { FillTable(DeleteTableName, count); },
        [&] {
            const std::unique_ptr<TDataCursor> cursor = Engine().Open(DeleteTableName, mode);
            TBytes record(cursor->GetRecordSize());
            std::int32_t deleted = 0;
            cursor->SetToBegin();
            // Each delete moves the cursor on to the next record, the one to delete next.
            TErrorCode code = cursor->GetNextRecord(record);
            while (code == STRATA_NONE) {
                cursor->DeleteRecord(record, true);
                ++deleted;
                code = cursor->GetCurrentRecord(record);
            }
            Check(deleted == count, "a delete pass deleted " + std::to_string(deleted) + " records");
            Check(cursor->GetRecordCount() == 0, "records left visible after the deletes");
            cursor->CloseCursor(false);
        });
    Engine().CheckRecordCount(DeleteTableName, 0, "after the deletes");
    RecordsPerSecond(state, count);
}

void PhotosWrite(benchmark::State& state) {
    TBytes photo = Workload().Photo;
    BestOf(state, PhotoPasses, [&] {
        Engine().Create(PhotosTableName);
        const std::unique_ptr<TDataCursor> cursor = Engine().Open(PhotosTableName, TMode::Exclusive);
        AppendFriends(*cursor, PhotoCount, &photo);
        cursor->CloseCursor(false);
    });
    Engine().CheckRecordCount(PhotosTableName, PhotoCount, "after the photo appends");
    RecordsPerSecond(state, PhotoCount);
}

void PhotosRead(benchmark::State& state) {
    TBytes expected = Workload().Photo;
    TBytes photo(PhotoSize);
    const std::unique_ptr<TDataCursor> cursor = Engine().Open(PhotosTableName, TMode::Exclusive);
    TBytes record(cursor->GetRecordSize());
    BestOf(state, PhotoPasses, [&] {
        cursor->GetTable()->FreeBuffers(true, false);  // every pass reads the files
        int read = 0;
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record) == STRATA_NONE) {
            Check(cursor->OpenBlob(PhotoField, record, false, bmRead, false) == STRATA_NONE, "OpenBlob to read");
            std::uint32_t size = 0;
            std::uint32_t bytesRead = 0;
            Check(cursor->GetBlobSize(PhotoField, record, false, size) == STRATA_NONE && size == PhotoSize,
                  "photo " + std::to_string(read) + " is " + std::to_string(size) + " bytes");
            Check(cursor->GetBlob(PhotoField, record, false, bytesRead, photo, 0) == STRATA_NONE &&
                      bytesRead == PhotoSize,
                  "GetBlob");
            Check(cursor->FreeBlob(PhotoField, record, false, false) == STRATA_NONE, "FreeBlob");
            StampPhoto(expected, read);
            Check(photo == expected, "photo " + std::to_string(read) + " reads back other bytes than were written");
            ++read;
        }
        Check(read == PhotoCount, "read " + std::to_string(read) + " photos");
    });
    cursor->CloseCursor(false);
    RecordsPerSecond(state, PhotoCount);
}

// --- SQLite ---

std::string SqlitePath(const std::string& name) { return WorkDirectory() + name + ".db"; }

// The first column of the statement's first row, as text.
std::string QueryText(TSqlite& sqlite, const char* sql) {
    sqlite3_stmt* statement = sqlite.Prepare(sql);
    std::string text;
    if (sqlite3_step(statement) == SQLITE_ROW) text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return text;
}

std::int64_t SqliteCount(TSqlite& sqlite) { return std::stoll(QueryText(sqlite, "SELECT count(*) FROM base")); }

// The database of that name; with the shared mode's settings every statement takes its own
// lock, goes through the rollback journal and is synced before it returns.
std::unique_ptr<TSqlite> OpenSqlite(const std::string& name, TMode mode, bool fresh) {
    auto sqlite = std::make_unique<TSqlite>(SqlitePath(name), fresh);
    if (mode == TMode::Shared) {
        sqlite->Execute("PRAGMA locking_mode = NORMAL");
        sqlite->Execute("PRAGMA journal_mode = DELETE");
        sqlite->Execute("PRAGMA synchronous = FULL");
    }
    if (fresh) sqlite->Execute(benchmarks::SqliteCreateFriends);
    return sqlite;
}

// Runs `statements` (each a whole statement) in one transaction when exclusive, each in its
// own (autocommit) when shared.
template <typename TStatements>
void InSqliteTransaction(TSqlite& sqlite, TMode mode, TStatements statements) {
    if (mode == TMode::Exclusive) sqlite.Execute("BEGIN");
    statements();
    if (mode == TMode::Exclusive) sqlite.Execute("COMMIT");
}

void SqliteInsertFriends(TSqlite& sqlite, TMode mode, int count, TBytes* photo) {
    const TWorkload& workload = Workload();
    sqlite3_stmt* insert = sqlite.Prepare(benchmarks::SqliteInsertFriend);
    InSqliteTransaction(sqlite, mode, [&] {
        for (int i = 0; i < count; ++i) {
            if (photo != nullptr) StampPhoto(*photo, i);
            benchmarks::BindFriend(insert, workload.Friends[static_cast<std::size_t>(i)],
                                   photo != nullptr ? photo->data() : nullptr, static_cast<int>(PhotoSize));
            benchmarks::CheckSqlite(sqlite3_step(insert), sqlite.Db);
            sqlite3_reset(insert);
        }
    });
    sqlite3_finalize(insert);
}

void SqliteCheckCount(const std::string& name, std::int64_t expected, const std::string& when) {
    TSqlite sqlite(SqlitePath(name), false);
    const std::int64_t count = SqliteCount(sqlite);
    Check(count == expected, "SQLite's " + name + " holds " + std::to_string(count) + " rows " + when);
}

void SqliteAppend(benchmark::State& state, TMode mode) {
    const std::string name = TableName(mode);
    const int count = Records(mode);
    BestOf(state, Clock(mode), WritePasses, [] {}, [&] {
        const std::unique_ptr<TSqlite> sqlite = OpenSqlite(name, mode, true);
        SqliteInsertFriends(*sqlite, mode, count, nullptr);
    });
    {
        const std::unique_ptr<TSqlite> sqlite = OpenSqlite(name, mode, false);
        if (mode == TMode::Shared) {
            Figures().SqliteSharedJournalMode = QueryText(*sqlite, "PRAGMA journal_mode");
            Figures().SqliteSharedSynchronous = QueryText(*sqlite, "PRAGMA synchronous");
        } else {
            Figures().SqliteExclusiveJournalMode = QueryText(*sqlite, "PRAGMA journal_mode");
        }
    }
    SqliteCheckCount(name, count, "after the inserts");
    RecordsPerSecond(state, count);
}

void SqliteModify(benchmark::State& state, TMode mode) {
    const std::string name = TableName(mode);
    int round = 0;
    const int count = Records(mode);
    {
        const std::unique_ptr<TSqlite> sqlite = OpenSqlite(name, mode, false);
        sqlite3_stmt* update = sqlite->Prepare("UPDATE base SET email = ?, Telefone = ? WHERE rowid = ?");
        BestOf(state, Clock(mode), WritePasses, [] {}, [&] {
            ++round;
            InSqliteTransaction(*sqlite, mode, [&] {
                for (std::int32_t n = 1; n <= count; ++n) {
                    const TModifiedValues values(n, round);
                    sqlite3_bind_text(update, 1, values.Email, -1, SQLITE_STATIC);
                    sqlite3_bind_text(update, 2, values.Phone, -1, SQLITE_STATIC);
                    sqlite3_bind_int(update, 3, n);
                    benchmarks::CheckSqlite(sqlite3_step(update), sqlite->Db);
                    Check(sqlite3_changes(sqlite->Db) == 1, "UPDATE of rowid " + std::to_string(n));
                    sqlite3_reset(update);
                }
            });
        });
        sqlite3_finalize(update);
    }
    TSqlite sqlite(SqlitePath(name), false);
    sqlite3_stmt* select = sqlite.Prepare("SELECT rowid, email FROM base ORDER BY rowid");
    while (sqlite3_step(select) == SQLITE_ROW) {
        const auto n = static_cast<std::int32_t>(sqlite3_column_int(select, 0));
        const auto* email = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        Check(email != nullptr && std::strcmp(email, TModifiedValues(n, round).Email) == 0,
              "SQLite's row " + std::to_string(n) + " lost its update");
    }
    sqlite3_finalize(select);
    RecordsPerSecond(state, count);
}

void SqliteDelete(benchmark::State& state, TMode mode) {
    std::unique_ptr<TSqlite> sqlite;
    const int count = Records(mode);
    BestOf(
        state, Clock(mode), WritePasses,
        [&] {
            sqlite.reset();
            SqliteInsertFriends(*OpenSqlite(DeleteTableName, TMode::Exclusive, true), TMode::Exclusive, count,
                                nullptr);
            sqlite = OpenSqlite(DeleteTableName, mode, false);
        },
        [&] {
            sqlite3_stmt* remove = sqlite->Prepare("DELETE FROM base WHERE rowid = ?");
            InSqliteTransaction(*sqlite, mode, [&] {
                for (std::int32_t n = 1; n <= count; ++n) {
                    sqlite3_bind_int(remove, 1, n);
                    benchmarks::CheckSqlite(sqlite3_step(remove), sqlite->Db);
                    Check(sqlite3_changes(sqlite->Db) == 1, "DELETE of rowid " + std::to_string(n));
                    sqlite3_reset(remove);
                }
            });
            sqlite3_finalize(remove);
        });
    sqlite.reset();
    SqliteCheckCount(DeleteTableName, 0, "after the deletes");
    RecordsPerSecond(state, count);
}

void SqlitePhotosWrite(benchmark::State& state) {
    TBytes photo = Workload().Photo;
    BestOf(state, PhotoPasses, [&] {
        const std::unique_ptr<TSqlite> sqlite = OpenSqlite(PhotosTableName, TMode::Exclusive, true);
        SqliteInsertFriends(*sqlite, TMode::Exclusive, PhotoCount, &photo);
    });
    SqliteCheckCount(PhotosTableName, PhotoCount, "after the photo inserts");
    RecordsPerSecond(state, PhotoCount);
}

void SqlitePhotosRead(benchmark::State& state) {
    TBytes expected = Workload().Photo;
    TBytes photo;
    TSqlite sqlite(SqlitePath(PhotosTableName), false);
    BestOf(state, PhotoPasses, [&] {
        sqlite3_stmt* select = sqlite.Prepare("SELECT rowid, Foto FROM base ORDER BY rowid");
        int read = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 1));
            const int size = sqlite3_column_bytes(select, 1);
            Check(size == static_cast<int>(PhotoSize), "SQLite's photo " + std::to_string(read) + " is " +
                                                           std::to_string(size) + " bytes");
            // Copied out, as the engine's GetBlob copies into the caller's buffer.
            photo.assign(bytes, bytes + size);
            StampPhoto(expected, read);
            Check(photo == expected, "SQLite's photo " + std::to_string(read) + " reads back other bytes");
            ++read;
        }
        sqlite3_finalize(select);
        Check(read == PhotoCount, "SQLite read " + std::to_string(read) + " photos");
    });
    RecordsPerSecond(state, PhotoCount);
}

using benchmarks::Ratio;
using benchmarks::TRatioReporter;

}  // namespace
}  // namespace strata

int main(int argc, char** argv) {
    using namespace strata;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Workload();
    // Each workload on both sides, one right after the other so that both meet the same load
    // of the machine and its disk; the summary pairs them. Order matters: the modifications
    // work on the tables the appends left, the photo reads on the photos written.
    struct TWorkloadPair {
        const char* Label;
        const char* EngineName;
        const char* SqliteName;
        std::function<void(benchmark::State&)> Engine;
        std::function<void(benchmark::State&)> Sqlite;
    };
    const auto in = [](void (*function)(benchmark::State&, TMode), TMode mode) {
        return [function, mode](benchmark::State& state) { function(state, mode); };
    };
    const TWorkloadPair workloads[] = {
        {"append exclusive", "Append exclusive", "SQLite insert, one transaction", in(Append, TMode::Exclusive),
         in(SqliteAppend, TMode::Exclusive)},
        {"append shared", "Append shared", "SQLite insert, autocommit", in(Append, TMode::Shared),
         in(SqliteAppend, TMode::Shared)},
        {"modify exclusive", "Modify exclusive", "SQLite update, one transaction", in(Modify, TMode::Exclusive),
         in(SqliteModify, TMode::Exclusive)},
        {"modify shared", "Modify shared", "SQLite update, autocommit", in(Modify, TMode::Shared),
         in(SqliteModify, TMode::Shared)},
        {"delete exclusive", "Delete exclusive", "SQLite delete, one transaction", in(Delete, TMode::Exclusive),
         in(SqliteDelete, TMode::Exclusive)},
        {"delete shared", "Delete shared", "SQLite delete, autocommit", in(Delete, TMode::Shared),
         in(SqliteDelete, TMode::Shared)},
        {"photos write", "Photos write", "SQLite photos insert", PhotosWrite, SqlitePhotosWrite},
        {"photos read", "Photos read", "SQLite photos select", PhotosRead, SqlitePhotosRead},
    };
    for (const TWorkloadPair& workload : workloads) {
        benchmarks::RegisterPasses(workload.EngineName, workload.Engine);
        benchmarks::RegisterPasses(workload.SqliteName, workload.Sqlite);
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const TFigures& figures = Figures();
    std::printf("\nRecord writes through the cursor, %d friends exclusive (CPU time), %d shared, every write synced "
                "(wall-clock time), %d photos of %u KB, operations/s:\n",
                ExclusiveRecordCount, SharedRecordCount, PhotoCount, PhotoSize / 1024);
    std::printf("  %-18s %12s %12s %10s\n", "", "Strata", "SQLite", "ratio");
    for (const TWorkloadPair& workload : workloads) {
        const double engine = reporter.Get(workload.EngineName, "ops/s");
        const double sqlite = reporter.Get(workload.SqliteName, "ops/s");
        std::printf("  %-18s %12.0f %12.0f %9.2fx\n", workload.Label, engine, sqlite, Ratio(engine, sqlite));
    }
    // Read back from SQLite after the inserts; empty when a filter left those runs out.
    const auto setting = [](const std::string& value) { return value.empty() ? "(not run)" : value.c_str(); };
    std::printf("SQLite: exclusive workloads in one transaction each, locking_mode=EXCLUSIVE, journal_mode=%s, "
                "synchronous=OFF; shared ones one autocommit statement each, locking_mode=NORMAL, journal_mode=%s, "
                "synchronous=%s (2 is FULL)\n",
                setting(figures.SqliteExclusiveJournalMode), setting(figures.SqliteSharedJournalMode),
                setting(figures.SqliteSharedSynchronous));
    if (benchmarks::IsMemoryFileSystem(WorkDirectory()))
        std::printf("Warning: %s is on a memory file system, where syncs return at once: the shared figures do not "
                    "wait on a disk. Set TMPDIR to a directory on a disk.\n",
                    WorkDirectory().c_str());
    std::filesystem::remove_all(WorkDirectory());
    benchmark::Shutdown();
    return 0;
}
