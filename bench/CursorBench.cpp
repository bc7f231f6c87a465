// The table cursor over a large address book, against a plain read of its data file and
// against SQLite, in one run:
//   - the address book's table (13 fields, 385-byte slots) with a non-unique, case-insensitive
//     index "ByNick" on Nick, filled with 1,000,000 generated records, and one of 10,000 for
//     the scaling of record numbers; built once with the table opened exclusively, each record
//     appended as the cursor tests append them (the keys of every index kept with it);
//   - through TDataCursor (opened exclusively): a forward walk, SetToBegin then GetNextRecord
//     until 8706, in physical order and in Nick order; the record cache and the index's page
//     cache are emptied before each walk, so every walk reads the files;
//   - the data file read with plain 8 KB read() calls from a warm page cache: the reference
//     the physical walk is held against;
//   - exact Finds of existing Nick values (drawn as a uniformly chosen record's Nick, so common
//     nicks come up as often as they are stored), the record found read into a buffer;
//   - SetToRecordNumber to random positions in Nick order on both tables: how much a
//     position in index order costs as the table grows;
//   - the process's peak resident set (getrusage) after building and after the walks, before
//     SQLite has run;
//   - SQLite (Debian's libsqlite3) with the same table and an index on Nick COLLATE NOCASE,
//     synchronous=OFF, journal_mode=OFF, locking_mode=EXCLUSIVE, default page size and page
//     cache: "SELECT *" in rowid order and ORDER BY Nick COLLATE NOCASE (the collation makes
//     the index the order; a plain ORDER BY Nick would sort), each row's Nick and rowid looked
//     at; finds by "WHERE Nick = ? COLLATE NOCASE ORDER BY Nick COLLATE NOCASE LIMIT 1"; record
//     positions by "ORDER BY Nick COLLATE NOCASE LIMIT 1 OFFSET k". OFFSET steps over k rows, so
//     SQLite takes fewer positions at 1,000,000 records and the figure is per call.
//
// Times are the process's CPU time, the fastest of several passes (bench/BenchTiming.h). The
// summary at the end gives the ratios and the targets they are held against.
#include "engine/cursor/DataCursor.h"
#include "engine/format/TableFileNames.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "schema/FriendsTable.h"
#include "support/SupportFunctions.h"
#include "tests/engine/cursor/CursorTestTable.h"

#include "bench/BenchTiming.h"
#include "bench/BenchWorkDirectory.h"
#include "bench/FriendsWorkload.h"
#include "bench/RatioReporter.h"
#include "bench/SqlitePeer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace strata {
namespace {

using benchmarks::BestOf;
using benchmarks::TFriend;
using TSqlite = benchmarks::TSqlitePeer;

constexpr std::int32_t LargeCount = 1'000'000;
constexpr std::int32_t SmallCount = 10'000;
constexpr int FindCount = 1'000'000;
constexpr int PositionCount = 100'000;
// OFFSET k steps over k rows: about 50 ms a call at 1,000,000 records.
constexpr int SqlitePositionCount[] = {2'000, 100};  // small, large
constexpr std::int64_t PlainReadSize = 8192;
constexpr unsigned Seed = 20240611;
constexpr const char* NickIndexName = "ByNick";
constexpr const char* LargeName = "large";
constexpr const char* SmallName = "small";

constexpr int WalkPasses = 3;
constexpr int ProbePasses = 2;

std::string WorkDirectory() { return benchmarks::BenchWorkDirectory("cursor-bench"); }

double PeakResidentMB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// What the summary sets against each other, filled in by the runs.
struct TFigures {
    double PeakAfterBuild = 0, PeakAfterWalks = 0;
    std::int64_t DataFileSize = 0, IndexFileSize = 0, SqliteSize = 0;
    // File reads for one record: the walks' record reads per record, and the index pages read
    // per SetToRecordNumber (0 small, 1 large); what explains a slow order or a poor scaling.
    double WalkRecordReads[2] = {}, PositionPageReads[2] = {}, PositionRecordReads[2] = {};
};

TFigures& Figures() {
    static TFigures figures;
    return figures;
}

// The Nick values the finds look for: those of the first records generated, which are a fair
// sample of the table's (every record is drawn alike).
const std::vector<std::string>& SampleNicks() {
    static const std::vector<std::string> nicks = [] {
        benchmarks::TFriendsGenerator generator(Seed);
        std::vector<std::string> sample;
        for (int i = 0; i < 10'000; ++i) sample.push_back(generator.Next().Texts[benchmarks::NickField]);
        return sample;
    }();
    return nicks;
}

// --- The engine ---

// The session, its directory and one open cursor on each table once built.
struct TEngine {
    TSupportScope Support;
    TDataSession Session{false};
    TDataDirectory& Directory = Session.OpenDataDirectory("BENCH", WorkDirectory());
    std::map<std::string, std::unique_ptr<TDataCursor>> Cursors;

    // Creates the table (exclusive and open from its creation) and appends `count` records.
    void Build(const std::string& name, std::int32_t count) {
        const TTableDefinition definition = benchmarks::IndexedFriendsDefinition(NickIndexName);
        TDataTable* table = nullptr;
        if (Directory.CreateDataTable(name, definition, false, false, table) != 0) throw std::runtime_error("create");
        benchmarks::TFriendsGenerator generator(Seed);
        for (std::int32_t i = 0; i < count; ++i) {
            const TFriend entry = generator.Next();
            testing_cursor::AppendRecordWith(*table, [&](std::span<std::uint8_t> image) {
                benchmarks::PutFriend(image, definition.FieldDefinitions, entry);
            });
        }
        if (Directory.CloseDataTable(table, false, false, false) != 0) throw std::runtime_error("close");
    }

    TDataCursor& Cursor(const std::string& name) {
        std::unique_ptr<TDataCursor>& cursor = Cursors[name];
        if (!cursor) {
            cursor = std::make_unique<TDataCursor>(Directory);
            cursor->SetTableName(name);
            cursor->SetExclusive(true);
            cursor->OpenCursor();
        }
        return *cursor;
    }

    void Close() {
        for (auto& [name, cursor] : Cursors) cursor->CloseCursor(false);
        Cursors.clear();
    }
};

TEngine& Engine() {
    static TEngine engine;
    return engine;
}

void SelectNick(TDataCursor& cursor, bool byNick) {
    if (byNick) cursor.SetIndexName(NickIndexName);
    else cursor.SetIndexPos(NoIndexPos);
}

void Build(benchmark::State& state, const char* name, std::int32_t count) {
    BestOf(state, 1, [&] { Engine().Build(name, count); });
    state.counters["records/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}

void BuildLarge(benchmark::State& state) {
    Build(state, LargeName, LargeCount);
    Figures().DataFileSize = static_cast<std::int64_t>(
        std::filesystem::file_size(GetTableFilePath(WorkDirectory(), LargeName, DataFileExtension)));
    Figures().IndexFileSize = static_cast<std::int64_t>(
        std::filesystem::file_size(GetTableFilePath(WorkDirectory(), LargeName, IndexFileExtension)));
}

void BuildSmall(benchmark::State& state) {
    Build(state, SmallName, SmallCount);
    Figures().PeakAfterBuild = PeakResidentMB();
}

void Walk(benchmark::State& state, bool byNick) {
    TDataCursor& cursor = Engine().Cursor(LargeName);
    SelectNick(cursor, byNick);
    const std::size_t nick = cursor.GetFieldDefinitions()[benchmarks::NickField - 1].Offset + 1u;
    std::vector<std::uint8_t> buffer(cursor.GetRecordSize());
    std::int64_t checksum = 0;
    const std::int64_t readsBefore = cursor.GetTable()->GetStatistics().DataRecordReads;
    BestOf(state, WalkPasses, [&] {
        cursor.GetTable()->FreeBuffers(true, false);  // every walk reads the files
        cursor.SetToBegin();
        std::int32_t count = 0;
        TErrorCode code = 0;
        while ((code = cursor.GetNextRecord(buffer)) == STRATA_NONE) {
            checksum += buffer[nick];
            ++count;
        }
        if (code != 8706 || count != LargeCount) state.SkipWithError("the walk did not see every record");
    });
    benchmark::DoNotOptimize(checksum);
    Figures().WalkRecordReads[byNick ? 1 : 0] =
        static_cast<double>(cursor.GetTable()->GetStatistics().DataRecordReads - readsBefore) /
        (static_cast<double>(WalkPasses) * LargeCount);
    state.counters["records/s"] = benchmark::Counter(LargeCount, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(LargeCount) * schema::FriendsRecordSize / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void WalkPhysical(benchmark::State& state) { Walk(state, false); }

void WalkByNick(benchmark::State& state) {
    Walk(state, true);
    Figures().PeakAfterWalks = PeakResidentMB();
}

void PlainReadDataFile(benchmark::State& state) {
    const std::string path = GetTableFilePath(WorkDirectory(), LargeName, DataFileExtension);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("the data file is missing");
    std::vector<char> buffer(PlainReadSize);
    std::int64_t checksum = 0;
    const std::int64_t offset = schema::FriendsFirstSlot;
    std::int64_t bytes = benchmarks::PlainRead(fd, offset, buffer, checksum);  // the page cache is warm from here on
    BestOf(state, WalkPasses, [&] { bytes = benchmarks::PlainRead(fd, offset, buffer, checksum); });
    benchmark::DoNotOptimize(checksum);
    ::close(fd);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(bytes) / schema::FriendsRecordSize,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

void Finds(benchmark::State& state) {
    TDataCursor& cursor = Engine().Cursor(LargeName);
    SelectNick(cursor, true);
    const TFieldDefinition& nick = cursor.GetFieldDefinitions()[benchmarks::NickField - 1];
    const std::vector<std::string>& nicks = SampleNicks();
    std::vector<std::uint8_t> image(cursor.GetRecordSize()), found(cursor.GetRecordSize());
    std::mt19937 random(7);
    std::int64_t checksum = 0;
    BestOf(state, ProbePasses, [&] {
        for (int i = 0; i < FindCount; ++i) {
            PutStringValue(image, nick, 0, 0, nicks[random() % nicks.size()]);
            if (!cursor.Find(false, image, 0, false, 0, found)) state.SkipWithError("a stored Nick not found");
            checksum += found[nick.Offset + 1u];
        }
    });
    benchmark::DoNotOptimize(checksum);
    state.counters["s/find"] = benchmark::Counter(FindCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

void Positions(benchmark::State& state, const char* name, std::int32_t count) {
    TDataCursor& cursor = Engine().Cursor(name);
    SelectNick(cursor, true);
    std::mt19937 random(11);
    std::int64_t checksum = 0;
    TDataTable& table = *cursor.GetTable();
    const std::int64_t pagesBefore = table.GetIndexFile().GetStatistics().Reads;
    const std::int64_t recordsBefore = table.GetStatistics().DataRecordReads;
    BestOf(state, ProbePasses, [&] {
        for (int i = 0; i < PositionCount; ++i) {
            const auto position = static_cast<std::int32_t>(1 + random() % static_cast<unsigned>(count));
            cursor.SetToRecordNumber(position);
            checksum += cursor.GetPhysicalRecordNumber();
        }
    });
    benchmark::DoNotOptimize(checksum);
    const int which = count == LargeCount ? 1 : 0;
    const double calls = static_cast<double>(ProbePasses) * PositionCount;
    Figures().PositionPageReads[which] =
        static_cast<double>(table.GetIndexFile().GetStatistics().Reads - pagesBefore) / calls;
    Figures().PositionRecordReads[which] = static_cast<double>(table.GetStatistics().DataRecordReads - recordsBefore) / calls;
    state.counters["s/call"] = benchmark::Counter(PositionCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}

void PositionsSmall(benchmark::State& state) { Positions(state, SmallName, SmallCount); }
void PositionsLarge(benchmark::State& state) {
    Positions(state, LargeName, LargeCount);
    Engine().Close();
}

// --- SQLite ---

std::string SqlitePath(const char* name) { return WorkDirectory() + name + ".db"; }

void SqliteBuild(benchmark::State& state, const char* name, std::int32_t count) {
    BestOf(state, 1, [&] {
        TSqlite sqlite(SqlitePath(name), true);
        sqlite.Execute(benchmarks::SqliteCreateFriends);
        sqlite.Execute("CREATE INDEX ByNick ON base (Nick COLLATE NOCASE)");
        sqlite.Execute("BEGIN");
        sqlite3_stmt* insert = sqlite.Prepare(benchmarks::SqliteInsertFriend);
        benchmarks::TFriendsGenerator generator(Seed);
        for (std::int32_t i = 0; i < count; ++i) {
            const TFriend entry = generator.Next();
            benchmarks::BindFriend(insert, entry, nullptr, 0);
            benchmarks::CheckSqlite(sqlite3_step(insert), sqlite.Db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite.Execute("COMMIT");
    });
    state.counters["records/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}

void SqliteBuildLarge(benchmark::State& state) {
    SqliteBuild(state, LargeName, LargeCount);
    Figures().SqliteSize = static_cast<std::int64_t>(std::filesystem::file_size(SqlitePath(LargeName)));
}
void SqliteBuildSmall(benchmark::State& state) { SqliteBuild(state, SmallName, SmallCount); }

void SqliteScan(benchmark::State& state, const char* sql) {
    TSqlite sqlite(SqlitePath(LargeName), false);
    std::int64_t checksum = 0;
    BestOf(state, WalkPasses, [&] {
        sqlite3_stmt* scan = sqlite.Prepare(sql);
        std::int32_t count = 0;
        while (sqlite3_step(scan) == SQLITE_ROW) {
            checksum += sqlite3_column_int64(scan, 0) + sqlite3_column_bytes(scan, 1);
            ++count;
        }
        sqlite3_finalize(scan);
        if (count != LargeCount) state.SkipWithError("rows missing");
    });
    benchmark::DoNotOptimize(checksum);
    state.counters["records/s"] = benchmark::Counter(LargeCount, benchmark::Counter::kIsIterationInvariantRate);
}

void SqliteScanPhysical(benchmark::State& state) { SqliteScan(state, "SELECT rowid, Nick, * FROM base"); }
void SqliteScanByNick(benchmark::State& state) {
    SqliteScan(state, "SELECT rowid, Nick, * FROM base ORDER BY Nick COLLATE NOCASE");
}

void SqliteFinds(benchmark::State& state) {
    TSqlite sqlite(SqlitePath(LargeName), false);
    sqlite3_stmt* find =
        sqlite.Prepare("SELECT rowid, Nick, * FROM base WHERE Nick = ? COLLATE NOCASE ORDER BY Nick COLLATE NOCASE LIMIT 1");
    const std::vector<std::string>& nicks = SampleNicks();
    std::mt19937 random(7);
    std::int64_t checksum = 0;
    BestOf(state, ProbePasses, [&] {
        for (int i = 0; i < FindCount; ++i) {
            const std::string& nick = nicks[random() % nicks.size()];
            sqlite3_bind_text(find, 1, nick.data(), static_cast<int>(nick.size()), SQLITE_STATIC);
            if (sqlite3_step(find) != SQLITE_ROW) state.SkipWithError("a stored Nick not found");
            checksum += sqlite3_column_int64(find, 0);
            sqlite3_reset(find);
        }
    });
    sqlite3_finalize(find);
    benchmark::DoNotOptimize(checksum);
    state.counters["s/find"] = benchmark::Counter(FindCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

void SqlitePositions(benchmark::State& state, const char* name, std::int32_t count, int calls) {
    TSqlite sqlite(SqlitePath(name), false);
    sqlite3_stmt* position =
        sqlite.Prepare("SELECT rowid, Nick, * FROM base ORDER BY Nick COLLATE NOCASE LIMIT 1 OFFSET ?");
    std::mt19937 random(11);
    std::int64_t checksum = 0;
    BestOf(state, 1, [&] {
        for (int i = 0; i < calls; ++i) {
            sqlite3_bind_int(position, 1, static_cast<int>(random() % static_cast<unsigned>(count)));
            if (sqlite3_step(position) != SQLITE_ROW) state.SkipWithError("no row at the offset");
            checksum += sqlite3_column_int64(position, 0);
            sqlite3_reset(position);
        }
    });
    sqlite3_finalize(position);
    benchmark::DoNotOptimize(checksum);
    state.counters["s/call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SqlitePositionsSmall(benchmark::State& state) {
    SqlitePositions(state, SmallName, SmallCount, SqlitePositionCount[0]);
}
void SqlitePositionsLarge(benchmark::State& state) {
    SqlitePositions(state, LargeName, LargeCount, SqlitePositionCount[1]);
}

using benchmarks::Ratio;
using benchmarks::TRatioReporter;
const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace
}  // namespace strata

int main(int argc, char** argv) {
    using namespace strata;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SampleNicks();
    // Order matters: the builds come first, and the engine's figures (memory included) before
    // SQLite has run.
    benchmarks::RegisterPasses("Build 1M", BuildLarge);
    benchmarks::RegisterPasses("Build 10k", BuildSmall);
    benchmarks::RegisterPasses("Walk physical", WalkPhysical);
    benchmarks::RegisterPasses("Walk by Nick", WalkByNick);
    benchmarks::RegisterPasses("Plain read data file", PlainReadDataFile);
    benchmarks::RegisterPasses("Find Nick", Finds);
    benchmarks::RegisterPasses("SetToRecordNumber 10k", PositionsSmall);
    benchmarks::RegisterPasses("SetToRecordNumber 1M", PositionsLarge);
    benchmarks::RegisterPasses("SQLite build 1M", SqliteBuildLarge);
    benchmarks::RegisterPasses("SQLite build 10k", SqliteBuildSmall);
    benchmarks::RegisterPasses("SQLite scan rowid", SqliteScanPhysical);
    benchmarks::RegisterPasses("SQLite scan by Nick", SqliteScanByNick);
    benchmarks::RegisterPasses("SQLite find Nick", SqliteFinds);
    benchmarks::RegisterPasses("SQLite offset 10k", SqlitePositionsSmall);
    benchmarks::RegisterPasses("SQLite offset 1M", SqlitePositionsLarge);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto get = [&](const char* run, const char* counter) { return reporter.Get(run, counter); };
    const auto micro = [&](const char* run, const char* counter) { return get(run, counter) * 1e6; };
    const double physical = get("Walk physical", "records/s");
    const double byNick = get("Walk by Nick", "records/s");
    const double physicalMB = get("Walk physical", "MB/s");
    const double plain = get("Plain read data file", "MB/s");
    const double find = micro("Find Nick", "s/find");
    const double small = micro("SetToRecordNumber 10k", "s/call");
    const double large = micro("SetToRecordNumber 1M", "s/call");
    const TFigures& figures = Figures();
    std::printf("\nCursor over %d records of %lld bytes, index %s on Nick (non-unique, case-insensitive), opened "
                "exclusively:\n",
                LargeCount, static_cast<long long>(schema::FriendsRecordSize), NickIndexName);
    std::printf("  build           %12.0f records/s   %6.2fx SQLite (data file %lld bytes, index file %lld; SQLite "
                "%lld)\n",
                get("Build 1M", "records/s"), Ratio(get("Build 1M", "records/s"), get("SQLite build 1M", "records/s")),
                static_cast<long long>(figures.DataFileSize), static_cast<long long>(figures.IndexFileSize),
                static_cast<long long>(figures.SqliteSize));
    std::printf("  walk physical   %12.0f records/s   %6.2fx SQLite   %7.1f MB/s = %4.2f of the plain read (%.0f MB/s; "
                "target >= 0.50: %s)\n",
                physical, Ratio(physical, get("SQLite scan rowid", "records/s")), physicalMB, Ratio(physicalMB, plain),
                plain, Verdict(Ratio(physicalMB, plain) >= 0.5));
    std::printf("  walk by Nick    %12.0f records/s   %6.2fx SQLite   %.2fx slower than physical (target <= 3: %s)\n",
                byNick, Ratio(byNick, get("SQLite scan by Nick", "records/s")), Ratio(physical, byNick),
                Verdict(byNick > 0 && Ratio(physical, byNick) <= 3));
    std::printf("  find Nick       %12.2f us/find     %6.2fx SQLite's time (%.2f us)\n", find,
                Ratio(find, micro("SQLite find Nick", "s/find")), micro("SQLite find Nick", "s/find"));
    std::printf("  SetToRecordNumber by Nick: %.2f us at %d, %.2f us at %d = %.2fx (target <= 2: %s); SQLite OFFSET "
                "%.1f us and %.1f us\n",
                small, SmallCount, large, LargeCount, Ratio(large, small), Verdict(small > 0 && Ratio(large, small) <= 2),
                micro("SQLite offset 10k", "s/call"), micro("SQLite offset 1M", "s/call"));
    std::printf("  file reads: %.3f record reads a record walked physically, %.3f by Nick; a SetToRecordNumber reads "
                "%.2f index pages and %.2f records at %d, %.2f and %.2f at %d\n",
                figures.WalkRecordReads[0], figures.WalkRecordReads[1], figures.PositionPageReads[0],
                figures.PositionRecordReads[0], SmallCount, figures.PositionPageReads[1], figures.PositionRecordReads[1],
                LargeCount);
    std::printf("  peak resident set: %.0f MB after building, %.0f MB after the walks\n", figures.PeakAfterBuild,
                figures.PeakAfterWalks);
    std::filesystem::remove_all(WorkDirectory());
    benchmark::Shutdown();
    return 0;
}
