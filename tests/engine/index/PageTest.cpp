// Pages: the life of a root, the first split, the scans of one page, a compressed split that
// must move entries to fit, the file's size limit, and pages damaged on disk.
#include "support/KeyEncodings.h"
#include "support/RecordsBitmap.h"
#include "tests/engine/index/IndexFileFixture.h"

#include <fstream>

namespace strata::index_testing {
namespace {

// Fixture whose table has a 24-character Name, an integer Number and two 250-character strings;
// each test adds the indexes it needs.
class PageTest : public IndexFileTest {
protected:
    // The fields are added before the base SetUp runs; LongA and LongB together give the 504-byte
    // keys of the compressed split test.
    void SetUp() override {
        name = table.AddStringField("Name", 24);
        number = table.AddIntegerField("Number");
        longA = table.AddStringField("LongA", 250);
        longB = table.AddStringField("LongB", 250);
        IndexFileTest::SetUp();
    }

    // Names the index after its position and returns the index count after adding it, which the
    // tests use as the new index's slot.
    std::uint8_t AddIndex(std::initializer_list<std::uint16_t> fields, TIndexOptions options) {
        file->AddSecondaryIndex(
            MakeIndexDefinition(table, "Index" + std::to_string(file->GetIndexCount() + 1), fields, options));
        return file->GetIndexCount();
    }

    // recordID stays 0 for the unique indexes; the non-unique packed index of DamagedPageTest
    // passes the record number too.
    std::vector<std::uint8_t> NameKey(std::uint8_t slot, const std::string& value, std::int32_t recordID = 0) {
        return MakeStringKey(table, file->GetIndexDefinition(slot), {value}, recordID);
    }

    // A key of the unique index over Number: the flag and the value's key bytes.
    static std::vector<std::uint8_t> NumberKey(std::int32_t value) {
        // The fill puts the flag 1 in byte 0; FlipIntegerBits then writes the value over bytes 1
        // to 4.
        std::vector<std::uint8_t> key(5, 1);
        FlipIntegerBits(value, key.data() + 1);
        return key;
    }

    // Zero-pads to four digits so that text order matches number order for values below 10000: 9
    // becomes "0009" and sorts before "0010".
    static std::string Numbered(int i) {
        std::string text = std::to_string(i);
        return std::string(4 - text.size(), '0') + text;
    }

    std::uint16_t name = 0, number = 0, longA = 0, longB = 0;
};

TEST_F(PageTest, FirstKeyMakesARootLeafAndTheLastFreesIt) {
    const std::uint8_t slot = AddIndex({name}, {.Unique = true});
    EXPECT_EQ(file->GetRootPageNumber(slot), 0);
    Insert(slot, NameKey(slot, "Ann"), 1);
    const std::int32_t root = file->GetRootPageNumber(slot);
    ASSERT_NE(root, 0);
    {
        TPinnedPage page = Page(slot, root);
        EXPECT_EQ(page->GetPageType(), ptRootLeaf);
        EXPECT_EQ(page->GetKeyCount(), 1);
        EXPECT_EQ(page->GetRecordNumber(1), 1);
    }
    // Removing the only key frees the root: the root number returns to 0 and the page heads the
    // index's free chain.
    Remove(slot, NameKey(slot, "Ann"));
    EXPECT_EQ(file->GetRootPageNumber(slot), 0);
    EXPECT_EQ(file->GetIndexDefinition(slot).NextFreePageNumber, root);
    EXPECT_NO_THROW(CheckIndexFilePages(*file));
    // The freed page serves the next first key.
    Insert(slot, NameKey(slot, "Bob"), 2);
    EXPECT_EQ(file->GetRootPageNumber(slot), root);
    EXPECT_EQ(file->GetIndexDefinition(slot).NextFreePageNumber, 0);
}

TEST_F(PageTest, The137thKeyOfAFullLeafMakesARootOverTwoLeaves) {
    // One 24-character string field, unique, uncompressed: 26-byte keys, 136 to a leaf.
    const std::uint8_t slot = AddIndex({name}, {.Unique = true});
    for (int i = 1; i <= 136; ++i) Insert(slot, NameKey(slot, Numbered(i)), i);
    {
        TPinnedPage root = Page(slot, file->GetRootPageNumber(slot));
        EXPECT_EQ(root->GetPageType(), ptRootLeaf);
        EXPECT_EQ(root->GetKeyCount(), 136);
        EXPECT_EQ(root->GetMaximumKeyEntries(), 136);
    }
    // The split gives the left leaf the odd key (137 = 69 + 68), and the new root's two entries
    // record those counts.
    Insert(slot, NameKey(slot, Numbered(137)), 137);
    TPinnedPage root = Page(slot, file->GetRootPageNumber(slot));
    EXPECT_EQ(root->GetPageType(), ptRootUpper);
    ASSERT_EQ(root->GetKeyCount(), 2);
    EXPECT_EQ(root->GetLowerKeyEntryCount(1), 69);
    EXPECT_EQ(root->GetLowerKeyEntryCount(2), 68);
    TPinnedPage left = Page(slot, root->GetRecordNumber(1));
    TPinnedPage right = Page(slot, root->GetRecordNumber(2));
    EXPECT_EQ(left->GetPageType(), ptLeaf);
    EXPECT_EQ(right->GetPageType(), ptLeaf);
    EXPECT_EQ(left->GetKeyCount(), 69);
    EXPECT_EQ(right->GetKeyCount(), 68);
    EXPECT_EQ(left->GetRightPageNumber(), right->GetPageNumber());
    EXPECT_EQ(right->GetLeftPageNumber(), left->GetPageNumber());
    // The root's second key is a copy of the right leaf's first key.
    EXPECT_EQ(std::memcmp(root->GetKey(2), right->GetKey(1), right->GetKeySize()), 0);
    EXPECT_NO_THROW(CheckIndexFilePages(*file));
}

// A leaf of four keys 10, 20, 30, 40 pointing to records 101 ... 104.
class PageScanTest : public PageTest {
protected:
    // Four keys fit one page, so the root stays a leaf and leaf is that root, pinned for the whole
    // test.
    void SetUp() override {
        PageTest::SetUp();
        slot = AddIndex({number}, {.Unique = true});
        for (int i = 1; i <= 4; ++i) Insert(slot, NumberKey(10 * i), 100 + i);
        leaf = Page(slot, file->GetRootPageNumber(slot));
    }

    void TearDown() override {
        leaf.Release();  // before the file goes
        PageTest::TearDown();
    }

    std::uint8_t slot = 0;
    TPinnedPage leaf;
};

struct TScanCase {
    std::int32_t Key;
    int Search;        // SearchScan position
    bool Exact;
    int Insert;        // InsertScan
    int Ceiling;       // FindScan with ceiling, BeginRangeScan
    int Floor;         // FindScan without, DeleteScan, EndRangeScan
};

// Key 25 traced: it has no exact match, so SearchScan stops at entry 2 (20) and InsertScan gives
// 2. Its ceiling is entry 3 (30) and its floor entry 2. Key 5, below every key, has floor and
// ceiling 1 and InsertScan 0. Key 45, above every key, has both clamped to entry 4.
TEST_F(PageScanTest, BinaryScansFindFloorAndCeiling) {
    const TScanCase cases[] = {
        {5, 1, false, 0, 1, 1},
        {20, 2, true, 2, 2, 2},
        {25, 2, false, 2, 3, 2},
        {45, 4, false, 4, 4, 4},
    };
    for (const TScanCase& c : cases) {
        SCOPED_TRACE(c.Key);
        const std::vector<std::uint8_t> key = NumberKey(c.Key);
        int pos = 0;
        EXPECT_EQ(leaf->SearchScan(key.data(), pos), c.Exact);
        EXPECT_EQ(pos, c.Search);
        EXPECT_EQ(leaf->InsertScan(key.data()), c.Insert);
        EXPECT_EQ(leaf->DeleteScan(key.data()), c.Floor);
        // FindScan adds the keys before the position to count rather than resetting it: for 25 the
        // ceiling is 3, so count goes from 10 to 12.
        std::int32_t count = 10;
        EXPECT_EQ(leaf->FindScan(key.data(), true, pos, count), c.Exact);
        EXPECT_EQ(pos, c.Ceiling);
        EXPECT_EQ(count, 10 + c.Ceiling - 1);
        count = 0;
        leaf->FindScan(key.data(), false, pos, count);
        EXPECT_EQ(pos, c.Floor);
        count = 0;
        leaf->BeginRangeScan(key.data(), pos, count);
        EXPECT_EQ(pos, c.Ceiling);
        leaf->EndRangeScan(key.data(), pos, count);
        EXPECT_EQ(pos, c.Floor);
    }
    int pos = 0;
    std::int32_t count = 0;
    // LastScan lands on entry 4 and counts the three keys before it.
    leaf->LastScan(pos, count);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(count, 3);
}

// The bound is 30. With the flag set, 20, which is present, is found at entry 2, while 25, which
// is absent, is refused. With the flag clear, 25 lands on entry 3 (30), still within the bound,
// and 35 lies past the bound and is refused.
TEST_F(PageScanTest, RangeFindWalksUpToItsBound) {
    const std::vector<std::uint8_t> bound = NumberKey(30);
    int pos = 0;
    std::int32_t count = 0;
    EXPECT_TRUE(leaf->FindRangeScan(NumberKey(20).data(), true, bound.data(), pos, count));
    EXPECT_EQ(pos, 2);
    EXPECT_TRUE(leaf->FindRangeScan(NumberKey(25).data(), false, bound.data(), pos, count));
    EXPECT_EQ(pos, 3);
    EXPECT_FALSE(leaf->FindRangeScan(NumberKey(25).data(), true, bound.data(), pos, count));
    EXPECT_FALSE(leaf->FindRangeScan(NumberKey(35).data(), false, bound.data(), pos, count));
    EXPECT_EQ(pos, 3);
}

// Entry n points to record 100 + n. Only 101 and 103 are set, and 104 lies past the 103-bit
// bitmap. A forward scan from entry 4 finds nothing and leaves pos one past the last entry, at 5.
TEST_F(PageScanTest, FilterScansFollowTheBitmap) {
    TRecordsBitmap visible;
    visible.SetNumOfBits(103);  // record 104 lies past the bitmap: never visible
    visible.SetBit(101);
    visible.SetBit(103);
    int pos = 2;
    EXPECT_TRUE(leaf->FilterScanForward(visible, pos));
    EXPECT_EQ(pos, 3);
    pos = 4;
    EXPECT_FALSE(leaf->FilterScanForward(visible, pos));
    EXPECT_EQ(pos, 5);
    pos = 2;
    EXPECT_TRUE(leaf->FilterScanBackward(visible, pos));
    EXPECT_EQ(pos, 1);
    pos = 2;
    // The next visible entry is 3, but its key 30 is past the bound 20, so the forward range scan
    // fails. Backward from entry 4, the bound 35 stops the scan at entry 3 (30).
    EXPECT_FALSE(leaf->FilterRangeScanForward(visible, NumberKey(20).data(), pos));
    pos = 4;
    EXPECT_FALSE(leaf->FilterRangeScanBackward(visible, NumberKey(35).data(), pos));

    TRecordsBitmap indexed;
    indexed.SetNumOfBits(200);
    pos = 1;
    // Sets the bits of records 101 to 103 for keys up to 30 and returns false on reaching entry 4,
    // past the bound. With bound 99 it runs off the end of the page, returns true and sets 104.
    EXPECT_FALSE(leaf->FilterSetIndexedBits(NumberKey(30).data(), pos, indexed));
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(indexed.GetTotalBitsSet(), 3);
    EXPECT_TRUE(leaf->FilterSetIndexedBits(NumberKey(99).data(), pos, indexed));
    EXPECT_TRUE(indexed.IsBitSet(104));

    std::int32_t last = 0;
    // The first argument caps the count. Forward from entry 2, records 102, 103 and 104 are
    // consecutive, giving 3, under the cap of 10. Backward from entry 4, the cap of 2 stops the
    // count at 103.
    EXPECT_EQ(leaf->CountSequentialRecords(10, 1, 2, last), 3);
    EXPECT_EQ(last, 104);
    EXPECT_EQ(leaf->CountSequentialRecords(2, -1, 4, last), 2);
    EXPECT_EQ(last, 103);
}

// Keys 50 to 20000 make the index several levels deep. On the way down, FindScan carries count
// from page to page, each upper page adding the keys below the entries before the one it follows.
// The leaf's final count is therefore the number of keys before 12340.
TEST_F(PageScanTest, UpperPagesCountTheKeysBeforeAnEntry) {
    for (int i = 5; i <= 2000; ++i) Insert(slot, NumberKey(10 * i), 100 + i);
    // After the splits the root is no longer this leaf, so the old pin is dropped before the
    // descent.
    leaf.Release();
    TPinnedPage page = Page(slot, file->GetRootPageNumber(slot));
    ASSERT_TRUE(page->IsUpper());
    std::int32_t count = 0;
    int level = 1;
    int pos = 0;
    const std::vector<std::uint8_t> key = NumberKey(12340);  // the 1234th key
    while (page->IsUpper()) {
        page->FindScan(key.data(), true, pos, count);
        page = Page(slot, page->GetRecordNumber(pos));
        ++level;
    }
    EXPECT_TRUE(page->FindScan(key.data(), true, pos, count));
    EXPECT_EQ(count + 1, 1234);
    EXPECT_GE(level, 2);
}

TEST_F(PageScanTest, ScanningAPageWithoutEntriesIsCorruption) {
    leaf.Release();
    TIndexPath path = PathOf(slot);
    TPinnedPage empty = file->GetNextFreePage(path);
    empty->SetPageType(ptLeaf);
    int pos = 0;
    // A page with no entries cannot be scanned; the fresh page is then handed back to the slot's
    // free chain.
    EXPECT_EQ(RaisedBy([&] { empty->SearchScan(NumberKey(1).data(), pos); }).Code, STRATA_INDEXCORRUPT);
    file->SetNextFreePage(path, *empty);
}

TEST_F(PageTest, CompressedSplitMovesEntriesUntilBothHalvesFit) {
    // Keys of 504 bytes, unique, both compressions. The 80 keys ("A", "00nn") share 254
    // bytes with the one before and end in zeros: 9 packed bytes each. The keys of letters
    // B to H padded with 'z' share one byte: 507 bytes each. The 87 entries split by count
    // into 44 and 43, and the right half (36 small keys, the first of them unshared, and 7
    // large ones) packs into 4127 bytes: five small keys must move left.
    const std::uint8_t slot = AddIndex({longA, longB}, {.Unique = true, .Compression = icFull});
    std::int32_t record = 0;
    // Numbered(i) gives "0000" to "0079" for the second field, so neighbouring keys differ only
    // near their end.
    for (int i = 0; i < 80; ++i) Insert(slot, MakeStringKey(table, file->GetIndexDefinition(slot), {"A", Numbered(i)}, 0), ++record);
    for (char first = 'B'; first <= 'G'; ++first)
        Insert(slot, MakeStringKey(table, file->GetIndexDefinition(slot), {std::string(1, first) + std::string(248, 'z'), std::string(249, 'z')}, 0),
               ++record);
    // Eighty-six entries still fit the root leaf; the H key, the 87th, forces the split.
    ASSERT_EQ(Page(slot, file->GetRootPageNumber(slot))->GetPageType(), ptRootLeaf);
    Insert(slot, MakeStringKey(table, file->GetIndexDefinition(slot), {"H" + std::string(248, 'z'), std::string(249, 'z')}, 0), ++record);
    {
        TPinnedPage root = Page(slot, file->GetRootPageNumber(slot));
        ASSERT_EQ(root->GetPageType(), ptRootUpper);
        TPinnedPage left = Page(slot, root->GetRecordNumber(1));
        TPinnedPage right = Page(slot, root->GetRecordNumber(2));
        // 49 and 38 are the count split of 44 and 43 after five small keys move left.
        EXPECT_EQ(left->GetKeyCount(), 49);
        EXPECT_EQ(right->GetKeyCount(), 38);
        EXPECT_LE(right->GetCompressedSize(), PageDataSize);
    }
    EXPECT_NO_THROW(CheckIndexFilePages(*file));
    // Reopening reads the split pages back from disk, and they must pass the check again.
    Reopen();
    EXPECT_NO_THROW(CheckIndexFilePages(*file));
}

// A data page keeps its bytes exactly as written: 0, 7, 14 and so on, taken modulo 256 by the
// cast, unchanged after Reopen.
TEST_F(PageTest, DataPagesKeepTheirRawBytes) {
    TIndexPath path = PathOf(TextIndexSlot);
    {
        TPinnedPage page = file->GetNextFreePage(path);
        page->SetPageType(ptData);
        std::uint8_t* data = page->GetData();
        for (int i = 0; i < PageDataSize; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
        file->SetDataRootPageNumber(TextIndexSlot, page->GetPageNumber());
    }
    Reopen();
    TPinnedPage root;
    bool changed = true;
    // changed starts true to show that GetDataRootPage clears it for the root it reads.
    ASSERT_TRUE(file->GetDataRootPage(path, root, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(root->GetPageType(), ptData);
    const std::uint8_t* data = root->GetData();
    for (int i = 0; i < PageDataSize; ++i) ASSERT_EQ(data[i], static_cast<std::uint8_t>(i * 7)) << i;
    root.Release();
    EXPECT_NO_THROW(CheckIndexFilePages(*file));
}

TEST_F(PageTest, FileMayNotPassFourBillionBytes) {
    const std::uint8_t slot = AddIndex({name}, {.Unique = true});
    Flush();
    // Flushed and closed so that the header can be rewritten on disk and read back by OpenFile.
    file->CloseFile();
    TIndexHeader header;
    {
        std::fstream raw(FileName(), std::ios::binary | std::ios::in | std::ios::out);
        raw.read(reinterpret_cast<char*>(&header), sizeof header);
        // Page 976562 would end at 4,000,002,048 bytes.
        header.NextPhysicalPageNumber = 976562;
        raw.seekp(0);
        raw.write(reinterpret_cast<const char*>(&header), sizeof header);
    }
    // The file does not really hold those pages (its header check would say so); only the
    // count matters here.
    file->OpenFile();
    // The first key needs a new root page, which is refused as STRATA_TABLEFULL for the table; the
    // pages-used count stays at 976561 and the index gets no root.
    const TRaised raised = RaisedBy([&] { Insert(slot, NameKey(slot, "Ann"), 1); });
    EXPECT_EQ(raised.Code, STRATA_TABLEFULL);
    EXPECT_EQ(raised.Table, "people");
    EXPECT_EQ(file->GetPhysicalPagesUsed(), 976561);
    EXPECT_EQ(file->GetRootPageNumber(slot), 0);
}

enum TDamagedPage { PlainRoot, FirstLeaf, PackedRoot };

// A file with an uncompressed index of two levels (a root over leaves) and a
// compressed root leaf, whose pages the cases damage on disk before the file is reopened.
class DamagedPageTest : public PageTest, public ::testing::WithParamInterface<int> {
protected:
    // 300 keys overflow the 136 a leaf holds, giving the plain index a root over leaves, while the
    // 50 packed keys stay in one compressed root leaf. The file is then closed so that the cases
    // can write into it directly.
    void SetUp() override {
        PageTest::SetUp();
        plain = AddIndex({name}, {.Unique = true});
        packed = AddIndex({name}, {.Compression = icFull});
        for (int i = 1; i <= 300; ++i) {
            Insert(plain, NameKey(plain, Numbered(i)), i);
            if (i <= 50) Insert(packed, NameKey(packed, "Name" + Numbered(i), i), i);
        }
        plainRoot = file->GetRootPageNumber(plain);
        // firstLeaf is the child named by the plain root's first entry.
        firstLeaf = Page(plain, plainRoot)->GetRecordNumber(1);
        packedRoot = file->GetRootPageNumber(packed);
        Flush();
        file->CloseFile();
    }

    std::int32_t PageNumber(TDamagedPage page) const {
        return page == PlainRoot ? plainRoot : page == FirstLeaf ? firstLeaf : packedRoot;
    }

    std::uint8_t plain = 0, packed = 0;
    std::int32_t plainRoot = 0, firstLeaf = 0, packedRoot = 0;
};

// A negative Offset makes the test compute the position of the second packed entry's first byte.
struct TPageDamage {
    const char* Name;
    bool InPackedIndex;
    TDamagedPage Page;
    std::int64_t Offset;
    std::vector<std::uint8_t> Bytes;
    const char* Problem;  // as the damage's Detail names it after the file and the page
};

// Offsets inside a page: header 13 bytes, then the entries. Plain keys are 26 bytes; a
// packed entry starts with d and t.
const TPageDamage PageDamages[] = {
    {"an unknown page type", false, PlainRoot, 0, {9}, "unknown page type"},
    {"a left link outside the file", false, FirstLeaf, 3, {0x10, 0x27, 0, 0}, "link to page 10000 outside the file"},
    {"a child outside the file", false, PlainRoot, 13 + 26, {0x10, 0x27, 0, 0}, "link to page 10000 outside the file"},
    {"a child numbered 0", false, PlainRoot, 13 + 26, {0, 0, 0, 0}, "link to page 0 outside the file"},
    {"upper entries past the page", false, PlainRoot, 1, {0xE8, 0x03}, "upper entries past the page"},
    {"leaf entries past the page", false, FirstLeaf, 1, {137, 0}, "leaf entries past the page"},
    {"compressed entries past the page", true, PackedRoot, 1, {0xE8, 0x03}, "leaf entries past the page"},
    {"a first entry sharing bytes", true, PackedRoot, 13, {1}, "leaf entry 1 does not unpack"},
    {"more zeros than the key has", true, PackedRoot, 14, {200}, "leaf entry 1 does not unpack"},
    {"a prefix longer than the previous key", true, PackedRoot, -1, {200}, "leaf entry 2 does not unpack"},
};

// The damage is written into the closed file. Reopening still passes CheckHeader, so the fault
// shows only when a search reads the damaged page.
TEST_P(DamagedPageTest, IsIndexCorruptionNamingTheTableFileAndPage) {
    const TPageDamage& damage = PageDamages[GetParam()];
    std::int64_t offset = damage.Offset;
    {
        std::fstream raw(FileName(), std::ios::binary | std::ios::in | std::ios::out);
        const std::int64_t page = PageOffset(PageNumber(damage.Page));
        if (offset < 0) {
            // The second entry's d: after the first entry, whose size its t gives.
            std::uint8_t t = 0;
            // Entries begin at byte 13 with d, so byte 14 holds the first entry's t. That entry
            // shares nothing (d 0), so PackedEntrySize with d 0 and this t gives its length.
            raw.seekg(page + 14);
            raw.read(reinterpret_cast<char*>(&t), 1);
            // The definition is still readable after CloseFile and supplies the key size.
            const TIndexDefinition definition = file->GetIndexDefinition(packed);
            offset = 13 + PackedEntrySize({definition.KeySize, false, icFull}, 0, t);
        }
        raw.seekp(page + offset);
        raw.write(reinterpret_cast<const char*>(damage.Bytes.data()), static_cast<std::streamsize>(damage.Bytes.size()));
    }
    file->OpenFile();
    file->CheckHeader();
    const std::uint8_t slot = damage.InPackedIndex ? packed : plain;
    const std::vector<std::uint8_t> key = damage.InPackedIndex ? NameKey(slot, "Name0001", 1) : NameKey(slot, Numbered(1));
    const TRaised raised = RaisedBy([&] {
        TIndexPath path = PathOf(slot);
        SearchIndexKeys(*file, path, key.data());
    });
    // Detail joins the file name, ", page ", the page number, ": " and the problem, for example
    // "unknown page type".
    EXPECT_EQ(raised.Code, STRATA_INDEXCORRUPT) << damage.Name;
    EXPECT_EQ(raised.Table, "people");
    EXPECT_EQ(raised.Detail, FileName() + ", page " + std::to_string(PageNumber(damage.Page)) + ": " + damage.Problem);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedPageTest, ::testing::Range(0, static_cast<int>(std::size(PageDamages))),
                         [](const auto& info) { return TestCaseName(PageDamages[info.param].Name); });

}  // namespace
}  // namespace strata::index_testing
