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
#include "engine/record/FieldValues.h"
#include "engine/record/RecordCursor.h"
#include "engine/table/DataTable.h"
#include "engine/table/TableFileNames.h"
#include "support/SupportFunctions.h"
#include "tests/engine/table/FriendsTable.h"

#include "bench/BenchWorkDirectory.h"
#include "bench/SqlitePeer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace strata {
namespace {

using testing_table::FriendsDefinitions;

constexpr int RecordCount = 100'000;
constexpr int PhotoCount = 1'000;
constexpr std::int64_t PhotoSize = 64 * 1024;
constexpr std::int64_t PlainReadSize = 8192;
constexpr int FieldCount = 13;
constexpr int DateField = 7;   // DR
constexpr int PhotoField = 8;  // Foto
constexpr int NickField = 1;

// --- The workload ---

struct TFriend {
    std::array<std::string, FieldCount + 1> Texts;  // by field position; empty: null
    std::optional<std::int32_t> DayNumber;
};

struct TWorkload {
    std::vector<TFriend> Friends;
    std::vector<std::uint8_t> Photo;  // one photo's bytes; each photo stamps its number on it
};

template <std::size_t N>
const char* Pick(std::mt19937& random, const char* const (&names)[N]) {
    return names[random() % N];
}

std::string Digits(std::mt19937& random, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
    return digits;
}

// Address book entries as people keep them: names, nicknames, most with an e-mail address and
// a telephone, some with a home page, an ICQ number and a note.
const TWorkload& Workload() {
    static const TWorkload workload = [] {
        static const char* const firstNames[] = {"Aleksandr", "Sergei", "Dmitri", "Andrei", "Aleksei", "Maksim",
                                                 "Ivan", "Mikhail", "Nikolai", "Pavel", "Olga", "Tatiana",
                                                 "Elena", "Natalia", "Irina", "Svetlana", "Anna", "Maria",
                                                 "Ekaterina", "Yulia"};
        static const char* const patronymics[] = {"Aleksandrovich", "Sergeevich", "Dmitrievich", "Andreevich",
                                                  "Ivanovna", "Mikhailovna", "Nikolaevna", "Petrovich",
                                                  "Vladimirovna", "Yurievich"};
        static const char* const families[] = {"Ivanov", "Smirnov", "Kuznetsov", "Popov", "Vasiliev", "Petrov",
                                               "Sokolov", "Mikhailov", "Novikov", "Fedorov", "Morozov", "Volkov",
                                               "Alekseev", "Lebedev", "Semenov", "Egorov", "Pavlov", "Kozlov",
                                               "Stepanov", "Nikolaev"};
        static const char* const nicks[] = {"sasha", "serge", "dima", "andy", "lyoha", "max", "vanya", "misha",
                                            "kolya", "pasha", "olya", "tanya", "lena", "natasha", "ira", "sveta",
                                            "anya", "masha", "katya", "yulka"};
        static const char* const domains[] = {"mail.ru", "yandex.ru", "gmail.com", "rambler.ru", "list.ru"};
        static const char* const words[] = {"met", "at", "the", "university", "works", "in", "Moscow", "likes",
                                            "chess", "and", "hiking", "old", "friend", "from", "school", "call",
                                            "after", "six", "birthday", "party", "neighbour", "colleague"};
        std::mt19937 random(20240611);
        TWorkload built;
        built.Friends.resize(RecordCount);
        for (TFriend& entry : built.Friends) {
            const std::string nick = std::string(Pick(random, nicks)) + (random() % 3 == 0 ? "_" + Digits(random, 2) : "");
            entry.Texts[1] = nick;
            if (random() % 3 == 0) entry.Texts[2] = std::string(Pick(random, nicks)) + "ka";
            if (random() % 8 == 0) entry.Texts[3] = "the " + std::string(Pick(random, nicks));
            entry.Texts[4] = Pick(random, families);
            entry.Texts[5] = Pick(random, firstNames);
            entry.Texts[6] = Pick(random, patronymics);
            if (random() % 5 != 0) entry.DayNumber = 711'858 + static_cast<std::int32_t>(random() % 21'900);  // 1950-2009
            if (random() % 4 == 0) entry.Texts[9] = "www." + nick + ".narod.ru";
            if (random() % 5 != 0) entry.Texts[10] = nick + "@" + Pick(random, domains);
            if (random() % 3 == 0) entry.Texts[11] = Digits(random, 9);
            if (random() % 10 != 0)
                entry.Texts[12] = "+7 9" + Digits(random, 2) + " " + Digits(random, 3) + "-" + Digits(random, 2) + "-" +
                                  Digits(random, 2);
            if (random() % 2 == 0) {
                std::string note = Pick(random, words);
                const std::size_t length = 10 + random() % 90;
                while (note.size() < length) note += std::string(" ") + Pick(random, words);
                note.resize(std::min<std::size_t>(note.size(), 100));
                while (!note.empty() && note.back() == ' ') note.pop_back();
                entry.Texts[13] = note;
            }
        }
        // A photograph does not compress: random bytes.
        built.Photo.resize(PhotoSize);
        for (std::uint8_t& byte : built.Photo) byte = static_cast<std::uint8_t>(random());
        return built;
    }();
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

// The passes of one benchmark, of which the fastest counts: each is timed on the process's CPU
// clock, and on a machine shared with other work the slower passes measure the others too.
// The benchmark is registered with UseManualTime and one iteration.
constexpr int WritePasses = 3;
constexpr int ReadPasses = 8;

double ProcessSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <typename TPass>
void BestOf(benchmark::State& state, int passes, TPass pass) {
    for (auto _ : state) {
        double best = 0;
        for (int i = 0; i < passes; ++i) {
            const double start = ProcessSeconds();
            pass();
            const double used = ProcessSeconds() - start;
            if (i == 0 || used < best) best = used;
        }
        state.SetIterationTime(best);
    }
}

// --- The engine ---

class TBenchCursor : public TRecordCursor, public TBlobCursor {};

// The session's settings and an initialised support library for the engine's tables.
struct TEngine {
    TSupportScope Support;
    TSessionSettings Settings;
    TBenchCursor Cursor;
    std::vector<TFieldDefinition> Fields = FriendsDefinitions();  // by position - 1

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
        for (int position = 1; position <= FieldCount; ++position) {
            const TFieldDefinition& definition = Fields[position - 1];
            if (position == DateField) {
                if (entry.DayNumber) PutIntegerValue(image, definition, *entry.DayNumber);
            } else if (position != PhotoField && !entry.Texts[position].empty()) {
                PutStringValue(image, definition, 0, 0, entry.Texts[position]);
            }
        }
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
    Figures().DataFileExpected = testing_table::FriendsFirstSlot + std::int64_t{RecordCount} * testing_table::FriendsRecordSize;
    Figures().RecordIndexSize = FileSize(TablePath("base", IndexFileExtension));
    state.counters["records/s"] = benchmark::Counter(RecordCount, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(RecordCount) * testing_table::FriendsRecordSize / 1e6,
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
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(RecordCount) * testing_table::FriendsRecordSize / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Reads the file from `offset` to its end with 8 KB read() calls; the bytes read.
std::int64_t PlainRead(int fd, std::int64_t offset, std::vector<char>& buffer, std::int64_t& checksum) {
    if (::lseek(fd, offset, SEEK_SET) != offset) throw std::runtime_error("lseek failed");
    std::int64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) throw std::runtime_error("read failed");
        if (got == 0) break;
        checksum += buffer[0];
        total += got;
    }
    return total;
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
    std::int64_t bytes = PlainRead(fd, offset, buffer, checksum);  // the page cache is warm from here on
    BestOf(state, ReadPasses, [&] { bytes = PlainRead(fd, offset, buffer, checksum); });
    benchmark::DoNotOptimize(checksum);
    ::close(fd);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(bytes) / testing_table::FriendsRecordSize,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

void PlainReadDataFile(benchmark::State& state) {
    PlainReadFile(state, TablePath("base", DataFileExtension), testing_table::FriendsFirstSlot);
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
    figures.PhotoExpected = testing_table::FriendsFirstSlot + std::int64_t{PhotoCount} * testing_table::FriendsRecordSize +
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

using benchmarks::CheckSqlite;

const char* const CreateFriends =
    "CREATE TABLE base (Nick TEXT, Nick2 TEXT, Nick3 TEXT, Family TEXT, Imya TEXT, Otchestvo TEXT, DR INTEGER, "
    "Foto BLOB, WWW TEXT, email TEXT, ICQ TEXT, Telefone TEXT, Opis TEXT)";
const char* const InsertFriend = "INSERT INTO base VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

struct TSqlite : benchmarks::TSqlitePeer {
    // A new database, or the one the load left when `fresh` is false.
    TSqlite(const std::string& name, bool fresh) : TSqlitePeer(WorkDirectory() + name, fresh) {}

    // The entry's values; the photo, when given, in the Foto column.
    void Bind(sqlite3_stmt* insert, const TFriend& entry, const std::uint8_t* photo) {
        for (int position = 1; position <= FieldCount; ++position) {
            if (position == DateField) {
                if (entry.DayNumber) sqlite3_bind_int(insert, position, *entry.DayNumber);
                else sqlite3_bind_null(insert, position);
            } else if (position == PhotoField) {
                if (photo != nullptr) sqlite3_bind_blob(insert, position, photo, PhotoSize, SQLITE_STATIC);
                else sqlite3_bind_null(insert, position);
            } else if (entry.Texts[position].empty()) {
                sqlite3_bind_null(insert, position);
            } else {
                sqlite3_bind_text(insert, position, entry.Texts[position].data(),
                                  static_cast<int>(entry.Texts[position].size()), SQLITE_STATIC);
            }
        }
    }
};

void SqliteRecordsAppend(benchmark::State& state) {
    const TWorkload& workload = Workload();
    BestOf(state, WritePasses, [&] {
        TSqlite sqlite("records.db", true);
        sqlite.Execute(CreateFriends);
        sqlite.Execute("BEGIN");
        sqlite3_stmt* insert = sqlite.Prepare(InsertFriend);
        for (const TFriend& entry : workload.Friends) {
            sqlite.Bind(insert, entry, nullptr);
            CheckSqlite(sqlite3_step(insert), sqlite.Db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite.Execute("COMMIT");
    });
    Figures().SqliteRecordsSize = FileSize(WorkDirectory() + "records.db");
    state.counters["records/s"] = benchmark::Counter(RecordCount, benchmark::Counter::kIsIterationInvariantRate);
}

void SqliteRecordsRead(benchmark::State& state) {
    TSqlite sqlite("records.db", false);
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
        TSqlite sqlite("photos.db", true);
        sqlite.Execute(CreateFriends);
        sqlite.Execute("BEGIN");
        sqlite3_stmt* insert = sqlite.Prepare(InsertFriend);
        for (int i = 0; i < PhotoCount; ++i) {
            std::memcpy(photo.data(), &i, sizeof i);
            sqlite.Bind(insert, workload.Friends[i], photo.data());
            CheckSqlite(sqlite3_step(insert), sqlite.Db);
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
    TSqlite sqlite("photos.db", false);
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

// Keeps each run's counters so that they can be set against each other.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    TRatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            for (const auto& [name, counter] : run.counters) Counters[run.run_name.function_name][name] = counter.value;
    }

    double Get(const std::string& run, const std::string& counter) const {
        const auto found = Counters.find(run);
        if (found == Counters.end()) return 0;
        const auto value = found->second.find(counter);
        return value == found->second.end() ? 0 : value->second;
    }

    std::map<std::string, std::map<std::string, double>> Counters;
};

double Ratio(double value, double reference) { return reference > 0 ? value / reference : 0; }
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
    // Each runs its passes (BestOf) in one iteration.
    const auto once = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    // Order matters: each read runs on the files its write left.
    once(benchmark::RegisterBenchmark("Records append", RecordsAppend));
    once(benchmark::RegisterBenchmark("Records read", RecordsRead));
    once(benchmark::RegisterBenchmark("Plain read data file", PlainReadDataFile));
    once(benchmark::RegisterBenchmark("Photos write", PhotosWrite));
    once(benchmark::RegisterBenchmark("Photos read", PhotosRead));
    once(benchmark::RegisterBenchmark("Plain read BLOB file", PlainReadBlobFile));
    once(benchmark::RegisterBenchmark("SQLite records append", SqliteRecordsAppend));
    once(benchmark::RegisterBenchmark("SQLite records read", SqliteRecordsRead));
    once(benchmark::RegisterBenchmark("SQLite photos write", SqlitePhotosWrite));
    once(benchmark::RegisterBenchmark("SQLite photos read", SqlitePhotosRead));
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
                static_cast<long long>(testing_table::FriendsRecordSize));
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
