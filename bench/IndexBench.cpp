// Inserting and finding 1,000,000 keys of 26 bytes in one index, through the cursor's own
// descent (engine/index/IndexDescent.h), for each leaf compression mode, against SQLite in
// the same run.
//
// The keys are those of a unique index on one 24-character string field (a flag byte and 25
// value bytes): four prefixes of 14 characters and an 8-digit number, so that neighbours in
// key order share 20 bytes or more and end in zero bytes, as customer codes or names do. They
// are inserted in random order, then each is found once in another random order.
//
// Caches: the index file's cache is set to hold the whole index (about 10,000 pages at most)
// so that finding runs on a warm cache; SQLite gets a page cache of the same size. Neither
// forces anything to disk (the index file has no sync; SQLite runs with synchronous off and
// one transaction), and both write their files in full before the clock stops.
//
// The SQLite peer is a table keyed on the same key bytes (WITHOUT ROWID, so its primary-key
// B-tree holds each key once with its record number, as the index does). Rates are keys per
// second; sizes are file bytes per key.
#include "engine/index/IndexDescent.h"
#include "engine/index/IndexFile.h"
#include "support/SupportFunctions.h"
#include "tests/engine/index/IndexTestTable.h"

#include "bench/BenchWorkDirectory.h"
#include "bench/SqlitePeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace strata {
namespace {

using index_testing::TTestTable;

constexpr int KeyCount = 1'000'000;
constexpr std::size_t KeySize = 26;
// Pages a cache may hold here: the largest index of the run (uncompressed, leaves about two
// thirds full after random inserts) takes about 11,000.
constexpr std::size_t WarmCachePages = 16'384;
constexpr std::int64_t SqlitePageSize = 4096;

const char* const Prefixes[] = {"ACME-NORTH-CUS", "ACME-SOUTH-CUS", "ACME-EAST--CUS", "ACME-WEST--CUS"};

struct TWorkload {
    std::vector<std::uint8_t> Keys;   // KeyCount keys of KeySize bytes, in insert order
    std::vector<int> FindOrder;       // key numbers in the order they are looked up

    const std::uint8_t* Key(int i) const { return Keys.data() + static_cast<std::size_t>(i) * KeySize; }
};

const TWorkload& Workload() {
    static const TWorkload workload = [] {
        TTestTable table("");
        const std::uint16_t code = table.AddStringField("Code", 24);
        const TIndexDefinition definition = index_testing::MakeIndexDefinition(table, "ByCode", {code}, {.Unique = true});
        std::vector<int> numbers(KeyCount);
        std::iota(numbers.begin(), numbers.end(), 0);
        std::mt19937 random(42);
        std::shuffle(numbers.begin(), numbers.end(), random);
        TWorkload built;
        built.Keys.reserve(static_cast<std::size_t>(KeyCount) * KeySize);
        char value[32];
        for (int number : numbers) {
            std::snprintf(value, sizeof value, "%s%08d", Prefixes[number % 4], number);
            const std::vector<std::uint8_t> key = index_testing::MakeStringKey(table, definition, {value}, 0);
            built.Keys.insert(built.Keys.end(), key.begin(), key.end());
        }
        built.FindOrder.resize(KeyCount);
        std::iota(built.FindOrder.begin(), built.FindOrder.end(), 0);
        std::shuffle(built.FindOrder.begin(), built.FindOrder.end(), random);
        return built;
    }();
    return workload;
}

std::string WorkDirectory() { return benchmarks::BenchWorkDirectory("index-bench"); }

// One index file with the benchmark's index in slot 1, kept between its insert and find runs.
struct TIndexUnderTest {
    explicit TIndexUnderTest(std::uint8_t compression) : Table(WorkDirectory()), File(Table) {
        const std::uint16_t code = Table.AddStringField("Code", 24);
        File.SetFileName(WorkDirectory() + "mode" + std::to_string(compression) + ".IDX");
        File.SetExclusive(true);
        File.CreateFile();
        File.AddPrimaryIndex(TIndexDefinition{});
        File.AddSecondaryIndex(index_testing::MakeIndexDefinition(Table, "ByCode", {code},
                                                                  {.Unique = true, .Compression = compression}));
        File.SetPageCacheCapacity(WarmCachePages);
        Path.IndexSlot = 1;
    }

    TSupportScope Support;
    TTestTable Table;
    TIndexFile File;
    TIndexPath Path;
};

std::map<int, std::unique_ptr<TIndexUnderTest>>& Indexes() {
    static std::map<int, std::unique_ptr<TIndexUnderTest>> indexes;
    return indexes;
}

void ReportRate(benchmark::State& state, double bytesPerKey) {
    state.counters["keys/s"] = benchmark::Counter(KeyCount, benchmark::Counter::kIsIterationInvariantRate);
    if (bytesPerKey > 0) state.counters["bytes/key"] = bytesPerKey;
}

void IndexInsert(benchmark::State& state, int compression) {
    const TWorkload& workload = Workload();
    double bytesPerKey = 0;
    for (auto _ : state) {
        auto& index = Indexes()[compression];
        index.reset();
        index = std::make_unique<TIndexUnderTest>(static_cast<std::uint8_t>(compression));
        for (int i = 0; i < KeyCount; ++i) AddIndexKey(index->File, index->Path, workload.Key(i), i + 1);
        index->File.FlushPageBuffers();
        index->File.WriteHeader(true);
        bytesPerKey = static_cast<double>(index->File.GetFileSize()) / KeyCount;
    }
    ReportRate(state, bytesPerKey);
}

void IndexFind(benchmark::State& state, int compression) {
    const TWorkload& workload = Workload();
    TIndexUnderTest& index = *Indexes().at(compression);
    for (auto _ : state) {
        std::int64_t found = 0;
        for (int i : workload.FindOrder) {
            std::int32_t recordNumber = 0;
            if (SearchIndexKeys(index.File, index.Path, workload.Key(i), &recordNumber) && recordNumber == i + 1) ++found;
        }
        if (found != KeyCount) state.SkipWithError("a key was not found");
    }
    ReportRate(state, 0);
}

// --- SQLite ---

using benchmarks::CheckSqlite;

struct TSqlite : benchmarks::TSqlitePeer {
    TSqlite() : TSqlitePeer(WorkDirectory() + "peer.db", true) {
        Execute("PRAGMA page_size = " + std::to_string(SqlitePageSize));
        Execute("PRAGMA cache_size = " + std::to_string(WarmCachePages));
        Execute("CREATE TABLE Codes (Code BLOB PRIMARY KEY, Record INTEGER) WITHOUT ROWID");
    }

    std::int64_t FileSize() {
        sqlite3_stmt* statement = Prepare("PRAGMA page_count");
        CheckSqlite(sqlite3_step(statement), Db);
        const std::int64_t pages = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return pages * SqlitePageSize;
    }

};

std::unique_ptr<TSqlite>& Sqlite() {
    static std::unique_ptr<TSqlite> sqlite;
    return sqlite;
}

void SqliteInsert(benchmark::State& state) {
    const TWorkload& workload = Workload();
    double bytesPerKey = 0;
    for (auto _ : state) {
        Sqlite().reset();
        Sqlite() = std::make_unique<TSqlite>();
        TSqlite& sqlite = *Sqlite();
        sqlite.Execute("BEGIN");
        sqlite3_stmt* insert = sqlite.Prepare("INSERT INTO Codes (Code, Record) VALUES (?, ?)");
        for (int i = 0; i < KeyCount; ++i) {
            sqlite3_bind_blob(insert, 1, workload.Key(i), KeySize, SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, i + 1);
            CheckSqlite(sqlite3_step(insert), sqlite.Db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite.Execute("COMMIT");
        bytesPerKey = static_cast<double>(sqlite.FileSize()) / KeyCount;
    }
    ReportRate(state, bytesPerKey);
}

void SqliteFind(benchmark::State& state) {
    const TWorkload& workload = Workload();
    TSqlite& sqlite = *Sqlite();
    sqlite3_stmt* find = sqlite.Prepare("SELECT Record FROM Codes WHERE Code = ?");
    for (auto _ : state) {
        std::int64_t found = 0;
        for (int i : workload.FindOrder) {
            sqlite3_bind_blob(find, 1, workload.Key(i), KeySize, SQLITE_STATIC);
            if (sqlite3_step(find) == SQLITE_ROW && sqlite3_column_int(find, 0) == i + 1) ++found;
            sqlite3_reset(find);
        }
        if (found != KeyCount) state.SkipWithError("a key was not found");
    }
    sqlite3_finalize(find);
    ReportRate(state, 0);
}

// Keeps each run's counters so that they can be set against the peer's.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    TRatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            for (const auto& [name, counter] : run.counters) Counters[run.benchmark_name()][name] = counter.value;
    }

    double Get(const std::string& run, const std::string& counter) const {
        const auto found = Counters.find(run);
        if (found == Counters.end()) return 0;
        const auto value = found->second.find(counter);
        return value == found->second.end() ? 0 : value->second;
    }

    std::map<std::string, std::map<std::string, double>> Counters;
};

std::string Mode(int compression) { return "/mode " + std::to_string(compression); }

}  // namespace
}  // namespace strata

int main(int argc, char** argv) {
    using namespace strata;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Workload();
    for (int compression = 0; compression <= 3; ++compression) {
        benchmark::RegisterBenchmark(("Index insert" + Mode(compression)).c_str(), IndexInsert, compression)
            ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Index find" + Mode(compression)).c_str(), IndexFind, compression)
            ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("SQLite insert", SqliteInsert)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SQLite find", SqliteFind)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double sqliteInsert = reporter.Get("SQLite insert/iterations:1/real_time", "keys/s");
    const double sqliteFind = reporter.Get("SQLite find/iterations:1/real_time", "keys/s");
    const double sqliteSize = reporter.Get("SQLite insert/iterations:1/real_time", "bytes/key");
    const double plainSize = reporter.Get("Index insert/mode 0/iterations:1/real_time", "bytes/key");
    std::printf("\nAgainst SQLite in the same run (rates: above 1 is faster; file size: below 1 is smaller):\n");
    std::printf("  %-8s %14s %14s %16s %18s\n", "mode", "insert rate", "find rate", "file size", "size of mode 0");
    for (int compression = 0; compression <= 3; ++compression) {
        const std::string insert = "Index insert" + Mode(compression) + "/iterations:1/real_time";
        const std::string find = "Index find" + Mode(compression) + "/iterations:1/real_time";
        const double size = reporter.Get(insert, "bytes/key");
        std::printf("  %-8d %13.2fx %13.2fx %15.2fx %17.0f%%\n", compression,
                    sqliteInsert > 0 ? reporter.Get(insert, "keys/s") / sqliteInsert : 0,
                    sqliteFind > 0 ? reporter.Get(find, "keys/s") / sqliteFind : 0,
                    sqliteSize > 0 ? size / sqliteSize : 0, plainSize > 0 ? 100 * size / plainSize : 0);
    }
    Indexes().clear();
    Sqlite().reset();
    std::filesystem::remove_all(WorkDirectory());
    benchmark::Shutdown();
    return 0;
}
