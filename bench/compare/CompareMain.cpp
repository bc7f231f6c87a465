// compare_bench: the address book's workloads on Strata (through the table cursor) and on
// SQLite in one run on the same machine, alternating the two engines pass by pass, printed as
// one table of operations per second, their ratio and each engine's bytes on disk, followed
// by the targets. Both engines must give the same answers (record counts, records found,
// sums over every field read); a difference is printed with both answers and ends the run
// with exit code 2.
//
// For each size N the table is loaded once and then reused, in this order, by every workload
// that leaves it as it is (full scan, finds, search, filters, birthday walk, opens), then by the
// shared appends and last by the modifications and deletions, which change it. The photos run
// once, on a table of their own. Times are the process's CPU time (bench/BenchTiming.h), the
// fastest of the passes; a cold open is timed as the child process's CPU time.
#include "engine/format/TableFileNames.h"
#include "schema/FriendsTable.h"

#include "bench/BenchTiming.h"
#include "bench/BenchWorkDirectory.h"
#include "bench/compare/CompareData.h"
#include "bench/compare/CompareReport.h"
#include "bench/compare/SqliteSide.h"
#include "bench/compare/StrataSide.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace strata::compare {
namespace {

using benchmarks::ProcessSeconds;
using TSides = std::array<std::unique_ptr<TCompareSide>, 2>;

constexpr std::int32_t Sizes[] = {10'000, 100'000, 1'000'000};
constexpr std::uint64_t Seed = 20240611;
// Finds a pass: enough for a steady rate, few enough for a second or two at 1,000,000.
constexpr int FindCount = 100'000;
// Appends a pass on the shared table: each is flushed and locked on its own, so a sample
// gives the cost per append at that size.
constexpr std::int32_t SharedAppendCount = 2'000;
// Each pass adds its records: two keep the table's size near N.
constexpr int SharedAppendPasses = 2;
// Filters a pass over the Nick range: the indexed one takes well under a millisecond on the
// small table, so a pass repeats it to be measurable; the largest keeps the scans short.
int FilterRuns(std::int32_t n) { return n >= 1'000'000 ? 2 : n >= 100'000 ? 10 : 50; }
// Of the records, the share modified and the share deleted.
constexpr double ModifiedShare = 0.10;
constexpr double DeletedShare = 0.10;
constexpr std::int32_t PhotoCount = 1'000;
constexpr std::size_t PhotoSize = 64 * 1024;
// What the address book reads at start; cold opens a side and size (each a process start).
constexpr int FirstRecords = 50;
constexpr int OpenCount = 10;
constexpr std::size_t PlainReadSize = 8192;

// Passes of a workload that leaves the table as it was: fewer on the large tables, whose
// passes take long enough not to be skewed by a scheduler tick.
int ReadPasses(std::int32_t n) { return n >= 1'000'000 ? 3 : 5; }
// Loads rebuild the table each pass; one at 1,000,000 keeps the run within its time.
int LoadPasses(std::int32_t n) { return n >= 1'000'000 ? 1 : 2; }

std::string WorkDirectory() { return benchmarks::BenchWorkDirectory("compare-bench"); }
std::string TableName(std::int32_t n) { return "friends_" + std::to_string(n); }
const std::string PhotosTable = "photos";

// --- Agreement of the two engines ---

[[noreturn]] void Disagree(const std::string& what, const std::string& strata, const std::string& sqlite) {
    std::fprintf(stderr,
                 "\n**************** THE ENGINES DISAGREE ****************\n%s\n  Strata: %s\n  SQLite: %s\n"
                 "******************************************************\n",
                 what.c_str(), strata.c_str(), sqlite.c_str());
    std::filesystem::remove_all(WorkDirectory());
    std::exit(2);
}

std::string Describe(std::int64_t value) { return std::to_string(value); }
std::string Describe(const TScanSums& sums) {
    return std::to_string(sums.Records) + " records, " + std::to_string(sums.TextBytes) + " text bytes, " +
           std::to_string(sums.NullFields) + " null fields, day sum " + std::to_string(sums.DaySum);
}
std::string Describe(const std::vector<std::int32_t>& records) {
    std::string text = std::to_string(records.size()) + " records:";
    for (std::size_t i = 0; i < records.size() && i < 20; ++i) {
        text += ' ';
        text += std::to_string(records[i]);
    }
    return text + (records.size() > 20 ? " ..." : "");
}
std::string Describe(const TBirthdays& birthdays) {
    return Describe(birthdays.Records) + "; Nick bytes " + std::to_string(birthdays.NickBytes);
}

// Where two answers to the same requests first differ.
std::string FirstDifference(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return " (first difference at request " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " +
                   std::to_string(b[i]) + ")";
    return "";
}

template <typename TAnswer>
void Agree(const std::string& what, const std::array<TAnswer, 2>& answers) {
    if (answers[StrataIndex] == answers[SqliteIndex]) return;
    std::string where = what;
    if constexpr (std::is_same_v<TAnswer, std::vector<std::int32_t>>)
        where += FirstDifference(answers[StrataIndex], answers[SqliteIndex]);
    Disagree(where, Describe(answers[StrataIndex]), Describe(answers[SqliteIndex]));
}

// --- Timing ---

// Runs `pass` on each side `passes` times, the side that goes first alternating, `prepare`
// before each off the clock; the fastest pass of each side, in seconds.
std::array<double, 2> TimeBoth(TSides& sides, int passes, const std::function<void(TCompareSide&, int)>& prepare,
                               const std::function<void(TCompareSide&, int)>& pass) {
    std::array<double, 2> best{};
    for (int round = 0; round < passes; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (round + turn) % 2;
            prepare(*sides[side], side);
            const double start = ProcessSeconds();
            pass(*sides[side], side);
            const double used = ProcessSeconds() - start;
            if (round == 0 || used < best[side]) best[side] = used;
        }
    }
    return best;
}

void Nothing(TCompareSide&, int) {}

std::array<double, 2> Rates(double operations, const std::array<double, 2>& seconds) {
    return {operations / seconds[0], operations / seconds[1]};
}

std::array<std::int64_t, 2> BytesOnDisk(TSides& sides, const std::string& table) {
    return {sides[0]->BytesOnDisk(table), sides[1]->BytesOnDisk(table)};
}

template <typename TWork>
auto OnBoth(TSides& sides, TWork work) {
    using TAnswer = decltype(work(*sides[0]));
    return std::array<TAnswer, 2>{work(*sides[0]), work(*sides[1])};
}

// --- Cold opens in child processes ---

// The child's side: "strata", "sqlite", or "none" for a process that only starts.
int RunOpenChild(const std::string& side, const std::string& directory, const std::string& table) {
    TScanSums sums;
    if (side != "none") {
        const std::unique_ptr<TCompareSide> engine =
            side == "strata" ? MakeStrataSide(directory) : MakeSqliteSide(directory);
        sums = engine->OpenAndReadFirst(table, FirstRecords);
    }
    std::printf("%lld %lld %lld %lld\n", static_cast<long long>(sums.Records), static_cast<long long>(sums.TextBytes),
                static_cast<long long>(sums.NullFields), static_cast<long long>(sums.DaySum));
    return 0;
}

// Starts this program anew as an open child; its answer and its CPU time. Spawned rather
// than forked: a forked child would spend its time tearing down a copy of this process's
// address space (a million generated friends) and count it as the open's.
TScanSums OpenInChild(const char* side, const std::string& table, double& seconds) {
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, channel[0]);
    ::posix_spawn_file_actions_addclose(&actions, channel[1]);
    const std::string directory = WorkDirectory();
    const char* arguments[] = {"compare_bench", "--open-child", side, directory.c_str(), table.c_str(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, "/proc/self/exe", &actions, nullptr, const_cast<char* const*>(arguments),
                                      environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        throw std::runtime_error("the open child could not be started");
    }
    ::close(channel[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("the open child for ") + side + " failed");
    const auto time = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    seconds = time(usage.ru_utime) + time(usage.ru_stime);
    long long values[4] = {};
    std::istringstream(output) >> values[0] >> values[1] >> values[2] >> values[3];
    return {values[0], values[1], values[2], values[3]};
}

// --- The workloads of one size ---

struct TRun {
    TSides Sides;
    TReport Report;

    void Row(int workload, const std::string& name, std::int64_t n, const std::string& operation,
             const std::array<double, 2>& rates, const std::array<std::int64_t, 2>& bytes) {
        Report.Add({workload, name, n, operation, rates, bytes});
        std::printf("  %-36s N=%-8lld Strata %12.0f  SQLite %12.0f %s/s\n", name.c_str(), static_cast<long long>(n),
                    rates[0], rates[1], operation.c_str());
        std::fflush(stdout);
    }

    void RunSize(std::int32_t n);
    void References(std::int32_t n);
    void ProcessStarts();
    void Photos();
};

void TRun::RunSize(std::int32_t n) {
    const std::string table = TableName(n);
    const std::vector<TFriend> friends = GenerateFriends(Seed, 0, n);

    // 1. Bulk load: a new table with the Nick index, opened exclusively; SQLite: one transaction.
    // Closing is timed as part of it: an exclusive table writes what it cached then.
    std::array<double, 2> seconds = TimeBoth(
        Sides, LoadPasses(n), [&](TCompareSide& side, int) { side.CreateTable(table, true); },
        [&](TCompareSide& side, int) {
            side.Append(friends);
            side.CloseTable();
        });
    Row(1, "1 bulk load, exclusive", n, "record", Rates(n, seconds), BytesOnDisk(Sides, table));

    // The reading workloads on the table open exclusively on both sides.
    for (auto& side : Sides) side->OpenTable(table, true);
    const std::array<std::int64_t, 2> loaded = OnBoth(Sides, [](TCompareSide& side) { return side.RecordCount(); });
    Agree("record count after the load of " + table, loaded);
    if (loaded[StrataIndex] != n)
        Disagree("the load of " + table + " holds " + std::to_string(loaded[StrataIndex]) + " records, not " +
                     std::to_string(n),
                 Describe(loaded[StrataIndex]), Describe(loaded[SqliteIndex]));
    const auto dropCaches = [](TCompareSide& side, int) { side.DropCaches(); };

    // 3. Full scan, every field of every record.
    std::array<TScanSums, 2> scans;
    seconds = TimeBoth(Sides, ReadPasses(n), dropCaches,
                       [&](TCompareSide& side, int index) { scans[index] = side.FullScan(); });
    Agree("full scan of " + table, scans);
    Row(3, "3 full scan, every field", n, "record", Rates(n, seconds), BytesOnDisk(Sides, table));

    // 4. Random exact finds on the Nick index.
    const std::vector<std::string> nicks = SampleNicks(friends, FindCount, static_cast<unsigned>(n));
    std::array<std::vector<std::int32_t>, 2> found;
    seconds = TimeBoth(Sides, ReadPasses(n), Nothing,
                       [&](TCompareSide& side, int index) { found[index] = side.FindNicks(nicks); });
    Agree("finds of Nick values in " + table, found);
    Row(4, "4 find on Nick index", n, "find", Rates(FindCount, seconds), BytesOnDisk(Sides, table));

    // 5. Search while typing: the first record whose Family begins with the prefix. A search
    // that stops at record r has looked at r records; one that finds nothing at all of them.
    const std::vector<TSearchPrefix> prefixes = SearchPrefixes();
    seconds = TimeBoth(Sides, ReadPasses(n), dropCaches,
                       [&](TCompareSide& side, int index) { found[index] = side.SearchFamilies(prefixes); });
    Agree("Family prefix search in " + table, found);
    double examined = 0;
    for (const std::int32_t record : found[StrataIndex]) examined += record == 0 ? n : record;
    Row(5, "5 search Family prefix, unindexed", n, "record looked at", Rates(examined, seconds),
        BytesOnDisk(Sides, table));

    // 10. A filter on the first letter of Nick: answered by the Nick index, and looking at
    // every record; each engine's indexed rate against its own scan shows what the index saves.
    const TNickRange range = CyrillicEmRange();
    std::array<double, 2> indexedRates{};
    for (const bool indexed : {true, false}) {
        std::array<std::vector<std::int32_t>, 2> accepted;
        seconds = TimeBoth(Sides, ReadPasses(n), dropCaches, [&](TCompareSide& side, int index) {
            for (int run = 0; run < FilterRuns(n); ++run) accepted[index] = side.FilterNickRange(range, indexed);
        });
        Agree(std::string("Nick range filter ") + (indexed ? "on the index" : "record by record") + " in " + table,
              accepted);
        if (accepted[StrataIndex].empty()) Disagree("no Nick in the range in " + table, "0 records", "0 records");
        const std::array<double, 2> rates = Rates(FilterRuns(n), seconds);
        Row(10, indexed ? "10 filter Nick range, on the index" : "10 filter Nick range, every record", n, "filter",
            rates, BytesOnDisk(Sides, table));
        if (indexed) indexedRates = rates;
        else
            std::printf("  %-36s N=%-8lld Strata x%.1f  SQLite x%.1f faster on the index\n", "10 index against scan",
                        static_cast<long long>(n), indexedRates[0] / rates[0], indexedRates[1] / rates[1]);
    }

    // 9. Birthday walk.
    const TMonthDay today = Today();
    std::array<TBirthdays, 2> birthdays;
    seconds = TimeBoth(Sides, ReadPasses(n), dropCaches, [&](TCompareSide& side, int index) {
        birthdays[index] = side.BirthdayWalk(today.Month, today.Day);
    });
    Agree("birthday walk of " + table, birthdays);
    Row(9, "9 birthday walk", n, "record", Rates(n, seconds), BytesOnDisk(Sides, table));
    for (auto& side : Sides) side->CloseTable();

    // 8. Cold opens: a new process opens the table shared and reads its first 50 records.
    std::array<double, 2> openSeconds{};
    std::array<TScanSums, 2> firsts;
    for (int open = 0; open < OpenCount; ++open) {
        for (int turn = 0; turn < 2; ++turn) {
            const int index = (open + turn) % 2;
            double used = 0;
            firsts[index] = OpenInChild(index == StrataIndex ? "strata" : "sqlite", table, used);
            if (open == 0 || used < openSeconds[index]) openSeconds[index] = used;
        }
    }
    Agree("first " + std::to_string(FirstRecords) + " records of " + table + " in a fresh process", firsts);
    if (firsts[StrataIndex].Records != FirstRecords)
        Disagree("a fresh process read " + std::to_string(firsts[StrataIndex].Records) + " records of " + table,
                 Describe(firsts[StrataIndex]), Describe(firsts[SqliteIndex]));
    Row(8, "8 cold open + first 50 records", n, "open", Rates(1, openSeconds), BytesOnDisk(Sides, table));
    if (n == Sizes[0]) ProcessStarts();

    if (n == Sizes[std::size(Sizes) - 1]) References(n);

    // 2. One-by-one appends on the shared table: the friends that follow the table's own.
    const std::vector<TFriend> more = GenerateFriends(Seed, n, SharedAppendCount * SharedAppendPasses);
    std::array<std::size_t, 2> appended{};
    seconds = TimeBoth(
        Sides, SharedAppendPasses, [&](TCompareSide& side, int) { side.OpenTable(table, false); },
        [&](TCompareSide& side, int index) {
            side.Append(std::span(more).subspan(appended[index], SharedAppendCount));
            appended[index] += SharedAppendCount;
        });
    for (auto& side : Sides) side->CloseTable();
    Row(2, "2 append one by one, shared", n, "record", Rates(SharedAppendCount, seconds), BytesOnDisk(Sides, table));
    const std::int32_t records = n + SharedAppendCount * SharedAppendPasses;

    // 6. Modify 10% of the records at random, then delete 10% at random, on the table opened
    // exclusively (SQLite: one transaction each); closing is timed with them.
    const std::vector<std::int32_t> modified =
        RandomRecords(records, static_cast<std::int32_t>(records * ModifiedShare), static_cast<unsigned>(n) + 1);
    const std::vector<std::int32_t> deleted =
        RandomRecords(records, static_cast<std::int32_t>(records * DeletedShare), static_cast<unsigned>(n) + 2);
    const auto openExclusive = [&](TCompareSide& side, int) { side.OpenTable(table, true); };
    seconds = TimeBoth(Sides, 1, openExclusive, [&](TCompareSide& side, int) {
        side.Modify(modified);
        side.CloseTable();
    });
    Row(6, "6 modify 10% at random", n, "record", Rates(static_cast<double>(modified.size()), seconds),
        BytesOnDisk(Sides, table));
    seconds = TimeBoth(Sides, 1, openExclusive, [&](TCompareSide& side, int) {
        side.Delete(deleted);
        side.CloseTable();
    });
    Row(6, "6 delete 10% at random", n, "record", Rates(static_cast<double>(deleted.size()), seconds),
        BytesOnDisk(Sides, table));
    for (auto& side : Sides) side->OpenTable(table, true);
    Agree("full scan of " + table + " after the appends, modifications and deletions",
          OnBoth(Sides, [](TCompareSide& side) { return side.FullScan(); }));
    const std::int64_t left = OnBoth(Sides, [](TCompareSide& side) { return side.RecordCount(); })[StrataIndex];
    for (auto& side : Sides) side->CloseTable();
    if (left != records - static_cast<std::int64_t>(deleted.size()))
        Disagree(table + " holds other records than were left", std::to_string(left),
                 std::to_string(records - static_cast<std::int64_t>(deleted.size())));
}

// The physical limit of a scan: the data file's records read with plain 8 KB read() calls
// from the page cache, and the same bytes copied with memcpy from a mapping of the file.
void TRun::References(std::int32_t n) {
    const std::string path = GetTableFilePath(WorkDirectory(), TableName(n), DataFileExtension);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("the data file is missing");
    const std::int64_t offset = schema::FriendsFirstSlot;
    std::vector<char> buffer(PlainReadSize);
    std::int64_t checksum = 0;
    std::int64_t bytes = benchmarks::PlainRead(fd, offset, buffer, checksum);  // the page cache is warm from here on
    double best = 0;
    for (int pass = 0; pass < ReadPasses(n); ++pass) {
        const double start = ProcessSeconds();
        bytes = benchmarks::PlainRead(fd, offset, buffer, checksum);
        const double used = ProcessSeconds() - start;
        if (pass == 0 || used < best) best = used;
    }
    const double records = static_cast<double>(bytes) / schema::FriendsRecordSize;
    Row(0, PlainReadReference, n, "record of bytes", {records / best, 0}, {bytes + offset, 0});

    const std::size_t size = static_cast<std::size_t>(bytes + offset);
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED) throw std::runtime_error("mmap failed");
    const auto* file = static_cast<const char*>(mapping);
    for (int pass = 0; pass < ReadPasses(n); ++pass) {
        const double start = ProcessSeconds();
        for (std::size_t at = static_cast<std::size_t>(offset); at < size; at += PlainReadSize) {
            std::memcpy(buffer.data(), file + at, std::min(PlainReadSize, size - at));
            checksum += buffer[0];
        }
        const double used = ProcessSeconds() - start;
        if (pass == 0 || used < best) best = used;
    }
    ::munmap(mapping, size);
    benchmark::DoNotOptimize(checksum);
    Row(0, "reference: memcpy of the same bytes", n, "record of bytes", {records / best, 0},
        {static_cast<std::int64_t>(size), 0});
}

// What a cold open costs before it opens anything: the child process started and ended.
void TRun::ProcessStarts() {
    double best = 0;
    for (int start = 0; start < OpenCount; ++start) {
        double used = 0;
        OpenInChild("none", PhotosTable, used);
        if (start == 0 || used < best) best = used;
    }
    Row(0, "reference: process start only", 0, "start", {1 / best, 0}, {});
}

// 7. 1,000 photos of 64 KB written (appended with their records, exclusive table; SQLite one
// transaction) and read back whole.
void TRun::Photos() {
    const std::vector<TFriend> friends = GenerateFriends(Seed, 0, PhotoCount);
    const std::vector<std::uint8_t> photo = MakePhoto(PhotoSize, static_cast<unsigned>(Seed));
    std::array<double, 2> seconds = TimeBoth(
        Sides, ReadPasses(PhotoCount), [&](TCompareSide& side, int) { side.CreateTable(PhotosTable, false); },
        [&](TCompareSide& side, int) {
            side.AppendWithPhotos(friends, photo);
            side.CloseTable();
        });
    Row(7, "7 photos write (64 KB)", PhotoCount, "photo", Rates(PhotoCount, seconds), BytesOnDisk(Sides, PhotosTable));
    for (auto& side : Sides) side->OpenTable(PhotosTable, true);
    std::array<std::int32_t, 2> read{};
    seconds = TimeBoth(
        Sides, ReadPasses(PhotoCount), [](TCompareSide& side, int) { side.DropCaches(); },
        [&](TCompareSide& side, int index) { read[index] = side.ReadPhotos(photo); });
    for (auto& side : Sides) side->CloseTable();
    Agree("photos read back", std::array<std::int64_t, 2>{read[0], read[1]});
    if (read[StrataIndex] != PhotoCount) Disagree("photos missing", std::to_string(read[0]), std::to_string(read[1]));
    Row(7, "7 photos read (64 KB)", PhotoCount, "photo", Rates(PhotoCount, seconds), BytesOnDisk(Sides, PhotosTable));
}

int Main() {
    const auto started = std::chrono::steady_clock::now();
    TRun run;
    run.Sides = {MakeStrataSide(WorkDirectory()), MakeSqliteSide(WorkDirectory())};
    std::printf("compare_bench: Strata (table cursor) against SQLite %s, address book table of 13 fields\n",
                sqlite3_libversion());
    std::fflush(stdout);
    run.Photos();
    for (const std::int32_t n : Sizes) run.RunSize(n);
    const std::string journal = SqliteJournalMode(WorkDirectory(), PhotosTable);
    run.Sides = {};

    run.Report.PrintTable();
    std::printf(
        "\nhow:\n"
        "  - times are process CPU time, the fastest of 1-5 passes, the two engines alternating pass by pass; a cold\n"
        "    open is the child process's CPU time (process start, open, 50 records, exit)\n"
        "  - one table a size, loaded once (workload 1, with its Nick index) and reused by workloads 3, 4, 5, 10, 9\n"
        "    and 8 as loaded, then by 2 (which adds %d records a pass, %d passes) and last by 6 (random 10%% of N + the\n"
        "    appends modified: e-mail and telephone; then 10%% deleted)\n"
        "  - Strata: no forced flushes; reading workloads and 6 on the table opened exclusively, 2 opened shared "
        "(each\n"
        "    append locked and flushed to the files); 8 opens shared in a new process\n"
        "  - SQLite: synchronous=OFF, journal_mode=%s, locking_mode=EXCLUSIVE with one transaction for 1, 6 and 7;\n"
        "    locking_mode=NORMAL with autocommit for 2 and 8; Nick index ON base (Nick COLLATE NOCASE)\n"
        "  - 4: %d Nick values of stored records, drawn at random, first record in index order on both; the\n"
        "    engine reads the record, SQLite the row's Telefone (not only the rowid the index holds)\n"
        "  - 5: %zu typed 2-letter prefixes in mixed case (3 begin no surname: those scan the table); the first "
        "record\n"
        "    in table order whose Family begins with the prefix without regard to case; Strata: the cursor's locate\n"
        "    (the prefix as typed, partial key, case-insensitive, physical order) through its temporary filter;\n"
        "    SQLite: a function begins_ci(Family, ?) upper-casing Windows-1251 bytes through the engine's case\n"
        "    mapping, as LIKE folds ASCII only; ops = records up to the one found (all for none)\n"
        "  - 8: the reference \"process start only\" is the same child opening nothing\n"
        "  - 10: the filter Nick >= 'М' AND Nick < 'Н' (Windows-1251), each accepted record read (SQLite: its\n"
        "    Telefone), %d-%d filters a pass: Strata on UPPER(Nick), which its case-insensitive Nick index answers\n"
        "    (no record read to evaluate it), against the text on Nick itself, case counting, which the index cannot\n"
        "    answer (every record read and compared); SQLite a range on its NOCASE index against NOT INDEXED\n"
        "  - 9: today's day and month against each DR (a null DR as 30 December); 7 on %d records at N=%d only\n"
        "  - bytes: the table's files (Strata .DAT + .IDX + .BLB, SQLite's .db) after the workload\n",
        SharedAppendCount, SharedAppendPasses, journal.c_str(), FindCount, SearchPrefixes().size(),
        FilterRuns(Sizes[std::size(Sizes) - 1]), FilterRuns(Sizes[0]), PhotoCount, PhotoCount);
    run.Report.PrintTargets();
    std::printf("\nboth engines gave the same answers to every workload; run time %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::filesystem::remove_all(WorkDirectory());
    return 0;
}

}  // namespace
}  // namespace strata::compare

int main(int argc, char** argv) {
    using namespace strata::compare;
    try {
        if (argc == 5 && std::strcmp(argv[1], "--open-child") == 0) return RunOpenChild(argv[2], argv[3], argv[4]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compare_bench open child: %s\n", error.what());
        return 1;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: compare_bench\n");
        return 1;
    }
    try {
        return Main();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compare_bench: %s\n", error.what());
        std::filesystem::remove_all(WorkDirectory());
        return 1;
    }
}
