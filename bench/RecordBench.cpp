// The address book's table through the engine's caches, against plain reads of the same files
// and against SQLite, in one run:
//   - 100,000 records of the table `base` (13 fields, 385-byte slots) appended with the table
//     opened exclusively, as a cursor appends (slot, fields put into an image, FlushAfterWrite),
//     up to the closing write; then read back in physical order through the record cache
//     (GetRecord with the cache's read-ahead), each record's Nick and ID looked at;
//   - the data file read with plain 8 KB read() calls from a warm page cache: the reference
//     the record scan is held against;
//   - 1,000 photos of 64 KB written as a cursor posts them (BLOB buffer, new signature, the
//     record's reference), up to the closing write, and read back through BLOB buffers; the
//     BLOB file read with plain 8 KB reads as their reference;
//   - the files' sizes against the bytes stored plus headers and block headers;
//   - SQLite (Debian's libsqlite3) doing the same appends, scan and photos: one rowid table per
//     database, each load in one transaction, synchronous=OFF, journal_mode=OFF and
//     locking_mode=EXCLUSIVE (as the exclusively opened table: no journal, no lock per
//     statement), default page size and page cache. The scan steps "SELECT rowid, Nick" and
//     looks at the same two values; the photo read copies each BLOB out, as a BLOB buffer does.
//
// Rates are records per second and MB/s (10^6 bytes) of the process's CPU time, user and
// system: everything stays in the page cache, so nothing waits for a disk, and other work on
// the machine does not skew the figures as it does wall-clock time. Nothing is forced to disk
// by either side; both have written everything before the clock stops. The summary at the end
// gives the ratios. Each figure is the fastest of several passes (3 for writes, 8 for reads);
// every write pass starts from new files, and the caches are emptied before each read pass.
#include "engine/blob/BlobBuffer.h"
#include "engine/format/TableFileNames.h"
#include "engine/record/RecordCursor.h"
#include "engine/table/DataTable.h"
#include "schema/FriendsTable.h"
#include "support/SupportFunctions.h"

#include "bench/BenchTiming.h"
#include "bench/BenchWorkDirectory.h"
#include "bench/FriendsWorkload.h"
#include "bench/RatioReporter.h"
#include "bench/SqlitePeer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace strata {
namespace {

using benchmarks::BestOf;
using benchmarks::PhotoField;
using benchmarks::TFriend;
using TSqlite = benchmarks::TSqlitePeer;

constexpr int RecordCount = 100'000;
constexpr int PhotoCount = 1'000;
constexpr std::int64_t PhotoSize = 64 * 1024;
constexpr std::int64_t PlainReadSize = 8192;
constexpr int NickField = benchmarks::NickField;

// --- The workload ---

// The friends and one photo's bytes; each photo stamps its number on it.
using TWorkload = benchmarks::TFriendsWorkload;

const TWorkload& Workload() {
    static const TWorkload workload = benchmarks::MakeFriendsWorkload(20240611, RecordCount, PhotoSize);
    return workload;
}

std::string WorkDirectory() { return benchmarks::BenchWorkDirectory("record-bench"); }

std::int64_t FileSize(const std::string& path) { return static_cast<std::int64_t>(std::filesystem::file_size(path)); }

std::string TablePath(const std::string& table, std::string_view extension) {
    return GetTableFilePath(WorkDirectory(), table, extension);
}

// What the summary sets against each other, filled in by the runs.
struct TFigures {
    std::int64_t DataFileSize = 0, DataFileExpected = 0;
    std::int64_t PhotoDataSize = 0, PhotoBlobSize = 0, PhotoIndexSize = 0, PhotoExpected = 0, PhotoBytes = 0;
    std::int64_t RecordIndexSize = 0;
    std::int64_t SqliteRecordsSize = 0, SqlitePhotosSize = 0;
    TTableStatistics ScanStatistics;  // of all the scans
    std::int64_t Scans = 0;
};

TFigures& Figures() {
    static TFigures figures;
    return figures;
}

// The passes of one benchmark (BestOf): every write pass starts from new files, and the
// caches are emptied before each read pass.
constexpr int WritePasses = 3;
constexpr int ReadPasses = 8;

// --- The engine ---

class TBenchCursor : public TRecordCursor, public TBlobCursor {};

// The session's settings and an initialised support library for the engine's tables.
struct TEngine {
    TSupportScope Support;
    TSessionSettings Settings;
    TBenchCursor Cursor;
    std::vector<TFieldDefinition> Fields = schema::FriendsFieldDefinitions();  // by position - 1

    std::unique_ptr<TDataTable> Create(const std::string& name) {
        auto table = std::make_unique<TDataTable>(Settings, WorkDirectory(), name);
        table->SetExclusive(true);
        TTableDefinition definition;
        definition.FieldDefinitions = Fields;
        definition.BlobBlockSize = 512;  // the address book's
        table->CreateTable(definition);
        return table;
    }

    std::unique_ptr<TDataTable> Open(const std::string& name) {
        auto table = std::make_unique<TDataTable>(Settings, WorkDirectory(), name);
        table->SetExclusive(true);
        table->OpenTable();
        return table;
    }

    // The record image a cursor builds from the entry's values.
    void Fill(std::vector<std::uint8_t>& image, const TFriend& entry) const {
        std::fill(image.begin(), image.end(), 0);
        benchmarks::PutFriend(image, Fields, entry);
    }
};

TEngine& Engine() {
    static TEngine engine;
    return engine;
}

void RecordsAppend(benchmark::State& state) {
    const TWorkload& workload = Workload();
    TEngine& engine = Engine();
    BestOf(state, WritePasses, [&] {
        std::unique_ptr<TDataTable> table = engine.Create("base");
        std::vector<std::uint8_t> image(table->GetDataFile().GetRecordSize());
        for (const TFriend& entry : workload.Friends) {
            TPinnedRecord slot;
            if (!table->GetNextFreeRecord(engine.Cursor, slot)) throw std::runtime_error("no slot");
            slot->Initialize(true);
            engine.Fill(image, entry);
            slot->CopyRecordBuffer(image);
            slot.Release();
            table->FlushAfterWrite(false);
        }
        table->CloseTable(false);
    });
    Figures().DataFileSize = FileSize(TablePath("base", DataFileExtension));
    Figures().DataFileExpected = schema::FriendsFirstSlot + std::int64_t{RecordCount} * schema::FriendsRecordSize;
    Figures().RecordIndexSize = FileSize(TablePath("base", IndexFileExtension));
    state.counters["records/s"] = benchmark::Counter(RecordCount, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(RecordCount) * schema::FriendsRecordSize / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void RecordsRead(benchmark::State& state) {
    TEngine& engine = Engine();
    std::unique_ptr<TDataTable> table = engine.Open("base");
    const TFieldDefinition& nick = engine.Fields[NickField - 1];
    std::int64_t checksum = 0;
    BestOf(state, ReadPasses, [&] {
        table->FreeBuffers(true, false);  // every pass reads the file
        const std::int32_t count = table->GetPhysicalRecordsUsed();
        for (std::int32_t n = 1; n <= count; ++n) {
            TPinnedRecord record;
            if (!table->GetRecord(engine.Cursor, n, record, true, false, true)) throw std::runtime_error("no record");
            const std::span<const std::uint8_t> bytes = record->GetRecordBufferPtr();
            checksum += record->GetRecordID() +
                        static_cast<std::int64_t>(::strnlen(reinterpret_cast<const char*>(bytes.data()) + nick.Offset + 1,
                                                            nick.PhysicalSize));
        }
        if (count != RecordCount) state.SkipWithError("records missing");
    });
    benchmark::DoNotOptimize(checksum);
    Figures().ScanStatistics = table->GetStatistics();
    Figures().Scans = ReadPasses;
    table->CloseTable(false);
    state.counters["records/s"] = benchmark::Counter(RecordCount, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(RecordCount) * schema::FriendsRecordSize / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void PlainReadFile(benchmark::State& state, const std::string& path, std::int64_t offset) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("the file is missing: run the benchmark that writes it too");
        for (auto _ : state) {
        }
        return;
    }
    std::vector<char> buffer(PlainReadSize);
    std::int64_t checksum = 0;
    std::int64_t bytes = benchmarks::PlainRead(fd, offset, buffer, checksum);  // the page cache is warm from here on
    BestOf(state, ReadPasses, [&] { bytes = benchmarks::PlainRead(fd, offset, buffer, checksum); });
    benchmark::DoNotOptimize(checksum);
    ::close(fd);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(bytes) / schema::FriendsRecordSize,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

void PlainReadDataFile(benchmark::State& state) {
    PlainReadFile(state, TablePath("base", DataFileExtension), schema::FriendsFirstSlot);
}

void PlainReadBlobFile(benchmark::State& state) { PlainReadFile(state, TablePath("photos", BlobFileExtension), BlobHeaderSize); }

void PhotosWrite(benchmark::State& state) {
    const TWorkload& workload = Workload();
    TEngine& engine = Engine();
    const TFieldDefinition& foto = engine.Fields[PhotoField - 1];
    BestOf(state, WritePasses, [&] {
        std::unique_ptr<TDataTable> table = engine.Create("photos");
        std::vector<std::uint8_t> image(table->GetDataFile().GetRecordSize());
        for (int i = 0; i < PhotoCount; ++i) {
            TPinnedRecord slot;
            if (!table->GetNextFreeRecord(engine.Cursor, slot)) throw std::runtime_error("no slot");
            slot->Initialize(true);
            engine.Fill(image, workload.Friends[i]);
            // The cursor's BLOB buffer: the photo put into it, a new signature, the write.
            TBlobBuffer photo(table->GetBlobFile(), engine.Cursor, slot->GetRecordNumber(), PhotoField, 0, 0);
            photo.Open();
            photo.SetSize(PhotoSize);
            std::memcpy(photo.GetBuffer().data(), workload.Photo.data(), PhotoSize);
            std::memcpy(photo.GetBuffer().data(), &i, sizeof i);
            photo.SetBlobSignature(table->GetDataFile().GetNextFreeBlobSignature());
            photo.Write();
            PutBlobReference(image, foto, {photo.GetFirstBlockNumber(), photo.GetBlobSignature()});
            slot->CopyRecordBuffer(image);
            slot.Release();
            table->FlushAfterWrite(true);
        }
        table->CloseTable(false);
    });
    TFigures& figures = Figures();
    figures.PhotoDataSize = FileSize(TablePath("photos", DataFileExtension));
    figures.PhotoBlobSize = FileSize(TablePath("photos", BlobFileExtension));
    figures.PhotoIndexSize = FileSize(TablePath("photos", IndexFileExtension));
    const std::int64_t dataPart = 512 - BlockHeaderSize;
    const std::int64_t blocks = PhotoCount * ((PhotoSize + dataPart - 1) / dataPart);
    figures.PhotoBytes = std::int64_t{PhotoCount} * PhotoSize;
    figures.PhotoExpected = schema::FriendsFirstSlot + std::int64_t{PhotoCount} * schema::FriendsRecordSize +
                            BlobHeaderSize + figures.PhotoBytes + blocks * BlockHeaderSize;
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(figures.PhotoBytes) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void PhotosRead(benchmark::State& state) {
    TEngine& engine = Engine();
    std::unique_ptr<TDataTable> table = engine.Open("photos");
    const TFieldDefinition& foto = engine.Fields[PhotoField - 1];
    std::int64_t checksum = 0;
    BestOf(state, ReadPasses, [&] {
        table->FreeBuffers(true, false);
        for (std::int32_t n = 1; n <= table->GetPhysicalRecordsUsed(); ++n) {
            TPinnedRecord record;
            if (!table->GetRecord(engine.Cursor, n, record, true, false, true)) throw std::runtime_error("no record");
            const TBlobReference reference = GetBlobReference(record->GetRecordBufferPtr(), foto);
            record.Release();
            TBlobBuffer photo(table->GetBlobFile(), engine.Cursor, n, PhotoField, reference.FirstBlockNumber,
                              reference.BlobSignature);
            photo.Open();
            photo.Read();
            if (photo.GetSize() != PhotoSize) state.SkipWithError("a photo of another size");
            checksum += photo.GetBuffer()[0] + photo.GetBuffer()[PhotoSize - 1];
        }
    });
    benchmark::DoNotOptimize(checksum);
    table->CloseTable(false);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(PhotoCount) * PhotoSize / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// --- SQLite ---

void SqliteRecordsAppend(benchmark::State& state) {
    const TWorkload& workload = Workload();
    BestOf(state, WritePasses, [&] {
        TSqlite sqlite(WorkDirectory() + "records.db", true);
        sqlite.Execute(benchmarks::SqliteCreateFriends);
        sqlite.Execute("BEGIN");
        sqlite3_stmt* insert = sqlite.Prepare(benchmarks::SqliteInsertFriend);
        for (const TFriend& entry : workload.Friends) {
            benchmarks::BindFriend(insert, entry, nullptr, 0);
            benchmarks::CheckSqlite(sqlite3_step(insert), sqlite.Db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite.Execute("COMMIT");
    });
    Figures().SqliteRecordsSize = FileSize(WorkDirectory() + "records.db");
    state.counters["records/s"] = benchmark::Counter(RecordCount, benchmark::Counter::kIsIterationInvariantRate);
}

void SqliteRecordsRead(benchmark::State& state) {
    TSqlite sqlite(WorkDirectory() + "records.db", false);
    std::int64_t checksum = 0;
    BestOf(state, ReadPasses, [&] {
        sqlite3_stmt* scan = sqlite.Prepare("SELECT rowid, Nick FROM base");
        int count = 0;
        while (sqlite3_step(scan) == SQLITE_ROW) {
            checksum += sqlite3_column_int64(scan, 0) + sqlite3_column_bytes(scan, 1);
            ++count;
        }
        sqlite3_finalize(scan);
        if (count != RecordCount) state.SkipWithError("rows missing");
    });
    benchmark::DoNotOptimize(checksum);
    state.counters["records/s"] = benchmark::Counter(RecordCount, benchmark::Counter::kIsIterationInvariantRate);
}

void SqlitePhotosWrite(benchmark::State& state) {
    const TWorkload& workload = Workload();
    std::vector<std::uint8_t> photo = workload.Photo;
    BestOf(state, WritePasses, [&] {
        TSqlite sqlite(WorkDirectory() + "photos.db", true);
        sqlite.Execute(benchmarks::SqliteCreateFriends);
        sqlite.Execute("BEGIN");
        sqlite3_stmt* insert = sqlite.Prepare(benchmarks::SqliteInsertFriend);
        for (int i = 0; i < PhotoCount; ++i) {
            std::memcpy(photo.data(), &i, sizeof i);
            benchmarks::BindFriend(insert, workload.Friends[i], photo.data(), PhotoSize);
            benchmarks::CheckSqlite(sqlite3_step(insert), sqlite.Db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite.Execute("COMMIT");
    });
    Figures().SqlitePhotosSize = FileSize(WorkDirectory() + "photos.db");
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(PhotoCount) * PhotoSize / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void SqlitePhotosRead(benchmark::State& state) {
    TSqlite sqlite(WorkDirectory() + "photos.db", false);
    std::vector<std::uint8_t> copy;
    std::int64_t checksum = 0;
    BestOf(state, ReadPasses, [&] {
        sqlite3_stmt* scan = sqlite.Prepare("SELECT Foto FROM base");
        while (sqlite3_step(scan) == SQLITE_ROW) {
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(scan, 0));
            const int size = sqlite3_column_bytes(scan, 0);
            if (size != PhotoSize) state.SkipWithError("a photo of another size");
            copy.assign(bytes, bytes + size);
            checksum += copy[0] + copy[PhotoSize - 1];
        }
        sqlite3_finalize(scan);
    });
    benchmark::DoNotOptimize(checksum);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(PhotoCount) * PhotoSize / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

using benchmarks::Ratio;
using benchmarks::TRatioReporter;
double Overhead(std::int64_t size, std::int64_t expected) {
    return expected > 0 ? 100.0 * static_cast<double>(size - expected) / static_cast<double>(expected) : 0;
}

}  // namespace
}  // namespace strata

int main(int argc, char** argv) {
    using namespace strata;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Workload();
    // Order matters: each read runs on the files its write left.
    benchmarks::RegisterPasses("Records append", RecordsAppend);
    benchmarks::RegisterPasses("Records read", RecordsRead);
    benchmarks::RegisterPasses("Plain read data file", PlainReadDataFile);
    benchmarks::RegisterPasses("Photos write", PhotosWrite);
    benchmarks::RegisterPasses("Photos read", PhotosRead);
    benchmarks::RegisterPasses("Plain read BLOB file", PlainReadBlobFile);
    benchmarks::RegisterPasses("SQLite records append", SqliteRecordsAppend);
    benchmarks::RegisterPasses("SQLite records read", SqliteRecordsRead);
    benchmarks::RegisterPasses("SQLite photos write", SqlitePhotosWrite);
    benchmarks::RegisterPasses("SQLite photos read", SqlitePhotosRead);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto get = [&](const char* run, const char* counter) { return reporter.Get(run, counter); };
    const double append = get("Records append", "records/s");
    const double read = get("Records read", "records/s");
    const double readMB = get("Records read", "MB/s");
    const double plainData = get("Plain read data file", "MB/s");
    const double photosWrite = get("Photos write", "MB/s");
    const double photosRead = get("Photos read", "MB/s");
    const double plainBlob = get("Plain read BLOB file", "MB/s");
    const TFigures& figures = Figures();
    std::printf("\nRecords (%d of %lld bytes), table opened exclusively:\n", RecordCount,
                static_cast<long long>(schema::FriendsRecordSize));
    std::printf("  append          %12.0f records/s   %6.2fx SQLite\n", append,
                Ratio(append, get("SQLite records append", "records/s")));
    std::printf("  read (physical) %12.0f records/s   %6.2fx SQLite   %7.1f MB/s = %4.2f of the plain read "
                "(%.0f MB/s; target >= 0.50)\n",
                read, Ratio(read, get("SQLite records read", "records/s")), readMB, Ratio(readMB, plainData), plainData);
    const std::int64_t scans = std::max<std::int64_t>(figures.Scans, 1);
    std::printf("  record cache, each scan: %lld misses, %lld reads (%.1f records a transfer), %lld hits\n",
                static_cast<long long>(figures.ScanStatistics.DataRecordCacheMisses / scans),
                static_cast<long long>(figures.ScanStatistics.DataRecordReads / scans),
                figures.ScanStatistics.DataRecordReads > 0
                    ? static_cast<double>(RecordCount) * scans / static_cast<double>(figures.ScanStatistics.DataRecordReads)
                    : 0.0,
                static_cast<long long>(figures.ScanStatistics.DataRecordCacheHits / scans));
    std::printf("Photos (%d of %lld KB) through BLOB buffers:\n", PhotoCount, static_cast<long long>(PhotoSize / 1024));
    std::printf("  write           %12.1f MB/s        %6.2fx SQLite\n", photosWrite,
                Ratio(photosWrite, get("SQLite photos write", "MB/s")));
    std::printf("  read            %12.1f MB/s        %6.2fx SQLite   = %4.2f of the plain read of the BLOB file "
                "(%.0f MB/s; target >= 0.50), %4.2f of the data file's\n",
                photosRead, Ratio(photosRead, get("SQLite photos read", "MB/s")), Ratio(photosRead, plainBlob), plainBlob,
                Ratio(photosRead, plainData));
    std::printf("Sizes against the bytes stored plus headers and block headers (target within 2%%):\n");
    std::printf("  records: data file %lld bytes, expected %lld: %+.2f%% (index file %lld bytes, header only); "
                "SQLite %lld bytes = %.2fx\n",
                static_cast<long long>(figures.DataFileSize), static_cast<long long>(figures.DataFileExpected),
                Overhead(figures.DataFileSize, figures.DataFileExpected), static_cast<long long>(figures.RecordIndexSize),
                static_cast<long long>(figures.SqliteRecordsSize),
                Ratio(static_cast<double>(figures.SqliteRecordsSize), static_cast<double>(figures.DataFileSize)));
    const std::int64_t photoFiles = figures.PhotoDataSize + figures.PhotoBlobSize;
    std::printf("  photos: data + BLOB files %lld bytes, expected %lld: %+.2f%%; %+.2f%% over the photo bytes alone; "
                "SQLite %lld bytes = %.2fx\n",
                static_cast<long long>(photoFiles), static_cast<long long>(figures.PhotoExpected),
                Overhead(photoFiles, figures.PhotoExpected), Overhead(figures.PhotoBlobSize, figures.PhotoBytes),
                static_cast<long long>(figures.SqlitePhotosSize),
                Ratio(static_cast<double>(figures.SqlitePhotosSize), static_cast<double>(photoFiles)));
    std::filesystem::remove_all(WorkDirectory());
    benchmark::Shutdown();
    return 0;
}
