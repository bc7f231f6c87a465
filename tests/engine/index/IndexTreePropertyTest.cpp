// The B-tree against a model: random inserts and deletes through the cursor's descent, with
// the whole file checked after every batch and reopened from disk.
//
// Each compression mode gets one file with five indexes over the same records: a unique code
// ascending and descending, a non-unique name ascending and descending (many equal names, so
// the record IDs order them), and a non-unique pair of 250-character fields (keys of 508
// bytes, 7 to a page, sharing prefixes longer than 254 bytes) for a quarter of the records.
// The model of each index is an ordered map of its full keys, ordered independently of the
// engine (plain bytes, or the collation helper for a table with a language).
#include "support/Collation.h"
#include "tests/engine/index/IndexFileFixture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

namespace strata::index_testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif

// Records per compression mode; each goes into four or five indexes. Under the sanitizers
// the test runs several times slower, so it gets fewer.
constexpr int RecordsPerMode = SanitizedBuild ? 12'000 : 50'000;
// Operations between two full checks and reopenings.
constexpr int BatchSize = SanitizedBuild ? 3'000 : 10'000;
// A small cache, so that pages are evicted, flushed and read back throughout.
constexpr std::size_t CachePages = 32;

// The order a model keeps: an oracle written apart from the engine's key order.
struct TModelOrder {
    const TTestTable* Table;
    TIndexDefinition Definition;

    bool operator()(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const {
        return Compare(a, b) < 0;
    }

    int Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const {
        const bool descending = Definition.Descending != 0;
        if (Table->LanguageID == 0) {
            const int result = std::memcmp(a.data(), b.data(), a.size());
            return descending ? -result : result;
        }
        std::size_t offset = 0;
        for (int i = 0; i < Definition.KeyFieldCount; ++i) {
            const int size = Table->Field(Definition.KeyFields[i]).PhysicalSize;
            int result = a[offset] - b[offset];
            if (result == 0)
                result = OSCompareStrings(Table->LanguageID, Table->SortID, reinterpret_cast<const char*>(&a[offset + 1]),
                                          reinterpret_cast<const char*>(&b[offset + 1]), size, false);
            if (result != 0) return descending ? -result : result;
            offset += static_cast<std::size_t>(size) + 1;
        }
        const int result = std::memcmp(a.data() + offset, b.data() + offset, a.size() - offset);
        return descending ? -result : result;
    }
};

using TModel = std::map<std::vector<std::uint8_t>, std::int32_t, TModelOrder>;
using TEntries = std::vector<std::pair<std::vector<std::uint8_t>, std::int32_t>>;

struct TRecord {
    std::int32_t Number;
    std::string Code;
    std::string Name;
    std::string LongA;
    std::string LongB;
};

class TreeModelTest : public IndexFileTest {
protected:
    struct TIndexUnderTest {
        std::uint8_t Slot;
        TIndexDefinition Definition;
        std::function<bool(const TRecord&)> Holds;
        std::function<std::vector<std::uint8_t>(const TRecord&)> KeyOf;
        TModel Model;
    };

    void AddIndex(const TIndexDefinition& definition, std::function<bool(const TRecord&)> holds,
                  std::function<std::vector<std::uint8_t>(const TIndexDefinition&, const TRecord&)> keyOf) {
        file->AddSecondaryIndex(definition);
        const TIndexDefinition stored = file->GetIndexDefinition(file->GetIndexCount());
        indexes.push_back({file->GetIndexCount(), stored, std::move(holds),
                           [keyOf, stored](const TRecord& record) { return keyOf(stored, record); },
                           TModel(TModelOrder{&table, stored})});
    }

    void InsertRecord(const TRecord& record) {
        for (TIndexUnderTest& index : indexes) {
            if (!index.Holds(record)) continue;
            const std::vector<std::uint8_t> key = index.KeyOf(record);
            Insert(index.Slot, key, record.Number);
            ASSERT_TRUE(index.Model.emplace(key, record.Number).second);
        }
    }

    void DeleteRecord(const TRecord& record) {
        for (TIndexUnderTest& index : indexes) {
            if (!index.Holds(record)) continue;
            const std::vector<std::uint8_t> key = index.KeyOf(record);
            Remove(index.Slot, key);
            ASSERT_EQ(index.Model.erase(key), 1u);
        }
    }

    // The leaf level of the slot's tree, left to right along the sibling links.
    TEntries LeafEntries(std::uint8_t slot) {
        TEntries entries;
        std::int32_t next = file->GetRootPageNumber(slot);
        if (next == 0) return entries;
        {
            TPinnedPage page = Page(slot, next);
            while (page->IsUpper()) page = Page(slot, page->GetRecordNumber(1));
            next = page->GetPageNumber();
        }
        while (next != 0) {
            TPinnedPage page = Page(slot, next);
            for (int pos = 1; pos <= page->GetKeyCount(); ++pos)
                entries.emplace_back(std::vector<std::uint8_t>(page->GetKey(pos), page->GetKey(pos) + page->GetKeySize()),
                                     page->GetRecordNumber(pos));
            next = page->GetRightPageNumber();
        }
        return entries;
    }

    // Every page of the file as it stands: the header's tree roots, chains and the entries.
    std::string Describe() {
        std::ostringstream out;
        out << file->GetPhysicalPagesUsed() << '\n';
        for (int slot = 0; slot < IndexSlotCount; ++slot) {
            const auto s = static_cast<std::uint8_t>(slot);
            const TIndexTreeSummary summary = CheckIndexTree(*file, s);
            out << slot << ": root " << file->GetRootPageNumber(s) << " free";
            for (std::int32_t page : summary.FreePages) out << ' ' << page;
            out << '\n';
            for (std::int32_t number : summary.TreePages) {
                TPinnedPage page = Page(s, number);
                out << number << " t" << int(page->GetPageType()) << " l" << page->GetLeftPageNumber() << " r"
                    << page->GetRightPageNumber();
                for (int pos = 1; pos <= page->GetKeyCount(); ++pos) {
                    out << " [";
                    for (int i = 0; i < page->GetKeySize(); ++i) out << int(page->GetKey(pos)[i]) << ',';
                    out << page->GetRecordNumber(pos) << ',' << page->GetLowerKeyEntryCount(pos) << ']';
                }
                out << '\n';
            }
        }
        return out.str();
    }

    void CheckEverything(std::mt19937& random) {
        ASSERT_NO_THROW(CheckIndexFilePages(*file));
        ASSERT_NO_THROW(file->CheckInvariants());
        for (TIndexUnderTest& index : indexes) {
            const TEntries entries = LeafEntries(index.Slot);
            ASSERT_EQ(entries.size(), index.Model.size()) << "slot " << int(index.Slot);
            ASSERT_TRUE(std::equal(entries.begin(), entries.end(), index.Model.begin(),
                                   [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }))
                << "slot " << int(index.Slot);
            if (index.Model.empty()) continue;
            // Point searches through the descent land on the right record.
            std::uniform_int_distribution<std::size_t> pick(0, entries.size() - 1);
            for (int probe = 0; probe < 50; ++probe) {
                const auto& [key, recordNumber] = entries[pick(random)];
                TIndexPath path = PathOf(index.Slot);
                std::int32_t found = 0;
                ASSERT_TRUE(SearchIndexKeys(*file, path, key.data(), &found));
                ASSERT_EQ(found, recordNumber);
            }
        }
        const std::string before = Describe();
        Reopen();
        ASSERT_EQ(Describe(), before);
    }

    // Random inserts (5 in 8) and deletes of records made by `make`, `records` inserted in
    // all, everything checked every `batch` operations; then every record deleted again.
    void Run(int records, int batch, const std::function<TRecord(std::int32_t, std::mt19937&)>& make,
             std::uint32_t seed) {
        std::mt19937 random(seed);
        std::vector<TRecord> live;
        std::int32_t inserted = 0;
        while (inserted < records) {
            for (int operation = 0; operation < batch && inserted < records; ++operation) {
                if (live.empty() || random() % 8 < 5) {
                    live.push_back(make(++inserted, random));
                    ASSERT_NO_FATAL_FAILURE(InsertRecord(live.back()));
                } else {
                    std::swap(live[random() % live.size()], live.back());
                    ASSERT_NO_FATAL_FAILURE(DeleteRecord(live.back()));
                    live.pop_back();
                }
            }
            ASSERT_NO_FATAL_FAILURE(CheckEverything(random));
        }
        // Emptied again: every root is gone and every page is on a free chain.
        for (const TRecord& record : live) ASSERT_NO_FATAL_FAILURE(DeleteRecord(record));
        for (const TIndexUnderTest& index : indexes) EXPECT_EQ(file->GetRootPageNumber(index.Slot), 0);
        ASSERT_NO_FATAL_FAILURE(CheckEverything(random));
    }

    // The key maker of an index over one or two of a record's strings.
    auto KeyOf(std::initializer_list<std::string TRecord::*> members) {
        return [this, fields = std::vector<std::string TRecord::*>(members)](const TIndexDefinition& definition,
                                                                              const TRecord& record) {
            if (fields.size() == 1) return MakeStringKey(table, definition, {record.*fields[0]}, record.Number);
            return MakeStringKey(table, definition, {record.*fields[0], record.*fields[1]}, record.Number);
        };
    }

    std::vector<TIndexUnderTest> indexes;
};

class TreePropertyTest : public TreeModelTest, public ::testing::WithParamInterface<int> {};

const char* const Surnames[] = {"Ivanov", "Petrov", "Sidorov", "Smirnov", "Kuznetsov", "Popov", "Vasiliev",
                                "Sokolov", "Mikhailov", "Novikov", "Fedorov", "Morozov", "Volkov", "Alekseev",
                                "Lebedev", "Semenov", "Egorov", "Pavlov", "Kozlov", "Stepanov"};
const char* const CodePrefixes[] = {"ACME-", "ACME-EAST-", "ACME-WEST-", "Z", "ZZ-TOP-", "K0"};

TRecord MakeRecord(std::int32_t number, std::mt19937& random) {
    TRecord record{number, {}, {}, {}, {}};
    record.Code = CodePrefixes[random() % std::size(CodePrefixes)] + std::to_string(number);
    record.Name = Surnames[random() % std::size(Surnames)];
    if (random() % 2 == 0) record.Name += std::to_string(random() % 5);
    record.LongA = std::string(240, 'x') + record.Name;
    record.LongB = std::string(200, 'y') + record.Code;
    return record;
}

TEST_P(TreePropertyTest, RandomInsertsAndDeletesKeepTheTreeEqualToItsModel) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    file->SetPageCacheCapacity(CachePages);
    const std::uint16_t code = table.AddStringField("Code", 24);
    const std::uint16_t name = table.AddStringField("Name", 24);
    const std::uint16_t longA = table.AddStringField("LongA", 250);
    const std::uint16_t longB = table.AddStringField("LongB", 250);
    const auto all = [](const TRecord&) { return true; };
    AddIndex(MakeIndexDefinition(table, "ByCode", {code}, {.Unique = true, .Compression = compression}), all,
             KeyOf({&TRecord::Code}));
    AddIndex(MakeIndexDefinition(table, "ByCodeDown", {code}, {.Unique = true, .Descending = true, .Compression = compression}),
             all, KeyOf({&TRecord::Code}));
    AddIndex(MakeIndexDefinition(table, "ByName", {name}, {.Compression = compression}), all, KeyOf({&TRecord::Name}));
    AddIndex(MakeIndexDefinition(table, "ByNameDown", {name}, {.Descending = true, .Compression = compression}), all,
             KeyOf({&TRecord::Name}));
    AddIndex(MakeIndexDefinition(table, "ByLong", {longA, longB}, {.Compression = compression}),
             [](const TRecord& record) { return record.Number % 4 == 0; }, KeyOf({&TRecord::LongA, &TRecord::LongB}));
    Run(RecordsPerMode, BatchSize, MakeRecord, 1000 + compression);
}

// Names in the table's code page (windows-1251): Cyrillic and Latin, in both cases, with
// letters that differ only by an accent, which the language ignores.
const char* const LanguageNames[] = {"\xC8\xE2\xE0\xED\xEE\xE2", "\xE8\xE2\xE0\xED\xEE\xE2", "\xA8\xEB\xEA\xE8\xED",
                                     "\xC5\xEB\xEA\xE8\xED", "\xD9\xF3\xEA\xE8\xED", "Bob", "alice", "Ann-Mari",
                                     "ann mari", "\xE0\xED\xED\xE0", "Zoe", "\xDF\xEA\xEE\xE2\xEB\xE5\xE2"};

TEST_F(TreeModelTest, TableWithALanguageKeepsItsCollationOrder) {
    table.LanguageID = 0x0419;  // Russian
    file->SetPageCacheCapacity(CachePages);
    const std::uint16_t name = table.AddStringField("Name", 24);
    const std::uint16_t code = table.AddStringField("Code", 24);
    const auto all = [](const TRecord&) { return true; };
    AddIndex(MakeIndexDefinition(table, "ByName", {name, code}, {.Compression = icFull}), all,
             KeyOf({&TRecord::Name, &TRecord::Code}));
    AddIndex(MakeIndexDefinition(table, "ByNameDown", {name}, {.Descending = true, .Compression = icDuplicateBytes}), all,
             KeyOf({&TRecord::Name}));
    Run(SanitizedBuild ? 2'000 : 6'000, 2'000,
        [](std::int32_t number, std::mt19937& random) {
            TRecord record{number, {}, {}, {}, {}};
            record.Name = LanguageNames[random() % std::size(LanguageNames)];
            record.Code = std::string(1, static_cast<char>('a' + random() % 3)) + std::to_string(random() % 50);
            return record;
        },
        77);
}

INSTANTIATE_TEST_SUITE_P(CompressionModes, TreePropertyTest, ::testing::Values(icNone, icDuplicateBytes, icTrailingBytes, icFull),
                         [](const ::testing::TestParamInfo<int>& info) { return "Mode" + std::to_string(info.param); });

}  // namespace
}  // namespace strata::index_testing
