// What only the record cache does (the rest: tests/engine/files/UnitCacheTest.cpp): its sizes,
// appended slots, records that exist only in the cache, read-ahead, and growth by records; and
// the scans that read past it.
#include "engine/record/DataFile.h"
#include "engine/record/RecordCursor.h"
#include "support/RecordsBitmap.h"
#include "tests/engine/record/DataFileFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace strata::testing_table {
namespace {

// Records of 9045 bytes, above the cache's 8192-byte read-ahead and half its 16384 bytes.
std::vector<TFieldDefinition> LargeRecordDefinitions() {
    std::vector<TFieldDefinition> definitions;
    for (int i = 0; i < 36; ++i) definitions.push_back(EncodeFieldDefinition("Data" + std::to_string(i), ftBytes, 250));
    return Prepared(definitions);
}

class RecordCacheTest : public DataFileTest {
protected:
    void TearDown() override {
        if (file != nullptr && file->GetIsOpen()) {
            EXPECT_NO_THROW(file->CheckInvariants());
        }
        file.reset();
    }

    // A new file with its header and definitions on disk, as table creation leaves it.
    void Create(const std::vector<TFieldDefinition>& definitions = FriendsDefinitions(), bool exclusive = true,
                bool encrypted = false) {
        file = NewDataFile();
        file->SetExclusive(exclusive);
        file->CreateDataFile(0, 0, 1, 0, encrypted, encrypted ? "secret" : "", "", 512, definitions);
        file->WriteHeader(true);
        file->WriteFields();
    }

    void Reopen(bool exclusive = true) {
        file->FlushRecordBuffers();
        file->WriteHeader(true);
        file->CloseFile();
        file->SetExclusive(exclusive);
        file->OpenFile();
        file->CheckHeader();
    }

    TPinnedRecord Get(std::int32_t recordNumber, bool readAhead = false) {
        TPinnedRecord record;
        EXPECT_TRUE(file->GetRecord(cursor, recordNumber, record, true, false, readAhead));
        return record;
    }

    // Every field byte of the record := `value`.
    void Fill(TRecord& record, std::uint8_t value) {
        std::vector<std::uint8_t> image(record.GetRecordSize(), value);
        record.CopyRecordBuffer(image);
    }

    static std::uint8_t FieldByte(const TRecord& record) { return record.GetRecordBufferPtr().back(); }

    // Appends records first ... first + count - 1, each filled with its own number, modified.
    void Append(std::int32_t count) {
        for (int i = 0; i < count; ++i) {
            const std::int32_t number = file->GetPhysicalRecordsUsed() + 1;
            TPinnedRecord record = Get(number);
            record->SetRecordID(number);
            Fill(*record, static_cast<std::uint8_t>(number));
        }
    }

    std::unique_ptr<TDataFile> file;
    TRecordCursor cursor;
};

TEST_F(RecordCacheTest, SizesFollowTheRecordSize) {
    Create();
    EXPECT_EQ(file->GetRecordCacheCapacity(), 42u);
    EXPECT_EQ(file->GetRecordReadAheadUnit(), 21);
    file.reset();
    Create(LargeRecordDefinitions());
    ASSERT_EQ(file->GetRecordSize(), 9045);
    EXPECT_EQ(file->GetRecordCacheCapacity(), 1u);
    EXPECT_EQ(file->GetRecordReadAheadUnit(), 1);
}

TEST_F(RecordCacheTest, AppendsAreZeroedNumberedAndCountedInTheHeader) {
    Create();
    {
        TPinnedRecord record = Get(1);
        EXPECT_EQ(record->GetRecordNumber(), 1);
        EXPECT_EQ(record->GetUseCount(), 1);
        EXPECT_FALSE(record->GetIsDeleted());
        EXPECT_TRUE(record->GetModified());  // a new slot must reach the file
        EXPECT_EQ(record->GetRecordID(), 0);
    }
    EXPECT_EQ(file->GetPhysicalRecordsUsed(), 1);
    EXPECT_TRUE(file->GetHeaderModified());
    EXPECT_EQ(file->GetRecordCacheStatistics().Hits, 1);
    EXPECT_EQ(file->GetRecordCacheStatistics().Reads, 0);
    EXPECT_EQ(Get(1)->GetUseCount(), 1);  // the first holder let go
}

TEST_F(RecordCacheTest, RecordZeroOrBeyondTheLastSlotIsCorrupt) {
    Create();
    Append(2);
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "slot 0: no such slot"}, {-1, "slot -1: no such slot"}, {4, "slot 4: past the last slot"}};
    for (const auto& [number, detail] : cases) {
        SCOPED_TRACE(number);
        TPinnedRecord record;
        const TRaised raised = Raised([&] { file->GetRecord(cursor, number, record, true, false, false); });
        EXPECT_EQ(raised.Code, 8962);
        EXPECT_EQ(raised.Message, "Data record buffers corrupt in the table 'base'");
        EXPECT_EQ(raised.Detail, DataPath() + ", " + detail);
        EXPECT_FALSE(record);
    }
    EXPECT_EQ(file->GetPhysicalRecordsUsed(), 2);
}

// The chain of deleted slots is read from the file: a head naming a live record or a slot
// past the file is refused as damage naming the slot, and the chain is left as it was.
TEST_F(RecordCacheTest, FreeChainIntoALiveOrMissingSlotIsCorrupt) {
    owner.HasPrimaryIndex = true;
    Create();
    Append(2);
    {
        TPinnedRecord deleted = Get(1);
        deleted->SetIsDeleted(true);
        deleted->SetNextFreeRecord(9);
    }
    // Slot 2 is live; slot 1 is deleted but links past the last slot.
    for (const std::int32_t head : {2, 1}) {
        SCOPED_TRACE(head);
        file->SetNextFreeRecordNumber(head);
        TPinnedRecord record;
        const TRaised raised = Raised([&] { file->GetNextFreeRecord(cursor, record); });
        EXPECT_EQ(raised.Code, 8962);
        EXPECT_EQ(raised.Detail,
                  DataPath() + ", slot " + std::to_string(head) + ": free chain leads into a live slot or out of the file");
        EXPECT_FALSE(record);
        EXPECT_EQ(file->GetNextFreeRecordNumber(), head);
    }
    file->SetNextFreeRecordNumber(0);
}





TEST_F(RecordCacheTest, RecordsOnlyInTheCacheReadBackWhenTheTableWroteExclusively) {
    struct TCase {
        bool Exclusive;
        int Code;
    };
    for (const TCase c : {TCase{true, 0}, TCase{false, 9217}}) {
        SCOPED_TRACE(c.Exclusive);
        Create(FriendsDefinitions(), c.Exclusive);
        Append(5);
        file->FlushRecordBuffers();
        file->FreeRecordBuffers();  // slot 5 must come from the file again
        Append(3);                  // slots 6 ... 8 exist only in the cache
        TPinnedRecord record;
        // Read-ahead from slot 5 runs past the file's end.
        const TRaised raised = Raised([&] { file->GetRecord(cursor, 5, record, true, false, true); });
        EXPECT_EQ(raised.Code, c.Code);
        if (c.Code == 0) {
            EXPECT_EQ(FieldByte(*record), 5);
            EXPECT_EQ(file->GetCachedRecordCount(), 4u);
            for (std::int32_t number = 6; number <= 8; ++number) EXPECT_EQ(FieldByte(*Get(number)), number);
        }
        record.Release();
        file.reset();
    }
}

TEST_F(RecordCacheTest, FreeDropsUnwrittenChangesAndReadAheadRefillsFromTheFile) {
    Create();
    Append(4);
    file->FlushRecordBuffers();
    Fill(*Get(3), 30);
    {
        TPinnedRecord held = Get(4);
        Fill(*held, 40);
        file->FlushRecordBuffers();  // writes 3; 4 is held
    }
    Fill(*Get(3), 33);  // modified again, not written
    file->FreeRecordBuffers();
    EXPECT_EQ(FieldByte(*Get(1, true)), 1);
    EXPECT_EQ(file->GetCachedRecordCount(), 4u);  // read ahead 1 ... 4
    EXPECT_EQ(FieldByte(*Get(3)), 30);             // the written bytes; the dropped change is gone
}

TEST_F(RecordCacheTest, FullCacheOfModifiedRecordsFlushesOrGrows) {
    struct TCase {
        bool InTransaction;
        std::size_t Capacity;
        int Writes;
    };
    for (const TCase c : {TCase{false, 1, 1}, TCase{true, 65, 0}}) {
        SCOPED_TRACE(c.InTransaction);
        Create(LargeRecordDefinitions());
        owner.InTransaction = c.InTransaction;
        Append(2);
        EXPECT_EQ(file->GetRecordCacheCapacity(), c.Capacity);
        EXPECT_EQ(file->GetRecordCacheStatistics().Writes, c.Writes);
        owner.InTransaction = false;
        file->AdjustRecordBuffers();
        EXPECT_EQ(file->GetRecordCacheCapacity(), 1u);
        EXPECT_EQ(file->GetCachedRecordCount(), 1u);
        Reopen();
        EXPECT_EQ(FieldByte(*Get(1)), 1);
        EXPECT_EQ(FieldByte(*Get(2)), 2);
        file.reset();
    }
}

TEST_F(RecordCacheTest, ReopenReadsBackEveryRecordWithReadAhead) {
    Create();
    Append(100);  // more than twice the capacity: appends flush the cache to make room
    EXPECT_GT(file->GetRecordCacheStatistics().Writes, 0);
    Reopen();
    const TRecordCacheStatistics before = file->GetRecordCacheStatistics();
    EXPECT_EQ(file->GetPhysicalRecordsUsed(), 100);
    for (std::int32_t number = 1; number <= 100; ++number) {
        TPinnedRecord record = Get(number, true);
        EXPECT_EQ(record->GetRecordNumber(), number);
        EXPECT_EQ(record->GetRecordID(), number);
        EXPECT_EQ(FieldByte(*record), number);
        EXPECT_FALSE(record->GetModified());
    }
    const TRecordCacheStatistics& after = file->GetRecordCacheStatistics();
    EXPECT_EQ(after.Reads - before.Reads, 5);  // 21 records a transfer
    EXPECT_EQ(after.Misses - before.Misses, 5);
    EXPECT_EQ(after.Hits - before.Hits, 95);
}

// What a scan saw of one slot.
struct TScanned {
    std::int32_t Number = 0;
    std::uint8_t FieldByte = 0;
    bool Deleted = false;
    std::int32_t StampedNumber = 0;  // bytes 1-4
    bool operator==(const TScanned&) const = default;
};

// Every visit of a scan, in order.
std::vector<TScanned> Scan(TDataFile& file, TRecordCursor& cursor, const TRecordsBitmap* wanted) {
    std::vector<TScanned> seen;
    EXPECT_TRUE(file.ScanRecords(cursor, wanted, [&](std::int32_t number, std::span<const std::uint8_t> image) {
        const TRecordHeader header = ReadRecordHeader(image);
        const bool deleted = header.Deleted != 0;
        seen.push_back({number, image.back(), deleted, deleted ? 0 : static_cast<std::int32_t>(header.RecordNumber)});
        return false;
    }));
    return seen;
}

TEST_F(RecordCacheTest, ScanGivesTheWantedSlotsInOrderWithTheCachesNewerImagesAndAddsNothingToIt) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted);
        Create(FriendsDefinitions(), true, encrypted);
        Append(400);
        file->FlushRecordBuffers();
        file->FreeRecordBuffers();
        Fill(*Get(3), 33);           // changed in the cache only
        Get(5)->SetIsDeleted(true);  // deleted in the cache only
        Append(2);                   // slots 401 and 402 exist only in the cache
        const std::size_t cached = file->GetCachedRecordCount();

        TRecordsBitmap wanted;
        wanted.SetNumOfBits(402);
        wanted.SetBits();
        for (std::int32_t number = 10; number <= 390; ++number) wanted.ClearBit(number);
        const std::int64_t readsBefore = file->GetRecordCacheStatistics().Reads;
        const std::vector<TScanned> seen = Scan(*file, cursor, &wanted);

        std::vector<TScanned> expected;
        for (std::int32_t number = 1; number <= 402; ++number) {
            if (number >= 10 && number <= 390) continue;
            const auto byte = static_cast<std::uint8_t>(number == 3 ? 33 : number);
            expected.push_back({number, byte, number == 5, number == 5 ? 0 : number});
        }
        EXPECT_EQ(seen, expected);
        // The table whole into its scan image, and one transfer for the slots from 391 on, which
        // the file ends before.
        EXPECT_EQ(file->GetRecordCacheStatistics().Reads - readsBefore, 2);
        EXPECT_EQ(file->GetCachedRecordCount(), cached);
        file.reset();
    }
}

TEST_F(RecordCacheTest, AScanImageTakesInWrittenRecordsAndGoesWithTheCache) {
    Create();
    Append(100);
    file->FlushRecordBuffers();
    file->FreeRecordBuffers();
    Scan(*file, cursor, nullptr);  // reads the image
    Fill(*Get(1), 11);
    file->FlushRecordBuffers();
    for (std::int32_t number = 50; number <= 99; ++number) Get(number);  // record 1 leaves the cache
    ASSERT_EQ(file->GetCachedRecordCount(), file->GetRecordCacheCapacity());

    for (const int reads : {0, 1}) {  // from the image held, then from one read after the free
        SCOPED_TRACE(reads);
        const std::int64_t readsBefore = file->GetRecordCacheStatistics().Reads;
        const std::vector<TScanned> seen = Scan(*file, cursor, nullptr);
        ASSERT_EQ(seen.size(), 100u);
        EXPECT_EQ(seen[0].FieldByte, 11);
        EXPECT_EQ(seen[1].FieldByte, 2);
        EXPECT_EQ(file->GetRecordCacheStatistics().Reads - readsBefore, reads);
        file->FreeRecordBuffers();
    }
}

TEST_F(RecordCacheTest, ALargeTableIsScannedInGrowingTransfers) {
    Create(LargeRecordDefinitions());
    // One record more than a scan image holds.
    const auto count = static_cast<std::int32_t>(TDataFile::ScanImageBytes / file->GetRecordSize()) + 1;
    Append(count);
    file->FlushRecordBuffers();
    file->FreeRecordBuffers();
    const std::int64_t readsBefore = file->GetRecordCacheStatistics().Reads;
    const std::vector<TScanned> seen = Scan(*file, cursor, nullptr);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(count));
    for (std::int32_t number = 1; number <= count; ++number)
        ASSERT_EQ(seen[static_cast<std::size_t>(number - 1)],
                  (TScanned{number, static_cast<std::uint8_t>(number), false, number}));
    // Transfers of 1, 2 and 4 records, then 7 (64 KB) at a time.
    EXPECT_EQ(file->GetRecordCacheStatistics().Reads - readsBefore, 3 + (count - 7 + 6) / 7);
}

TEST_F(RecordCacheTest, ScanStopsWhereTheVisitSaysOrWhenTheLockFindsTheTableChanged) {
    Create();
    Append(50);
    file->FlushRecordBuffers();
    std::vector<std::int32_t> seen;
    EXPECT_TRUE(file->ScanRecords(cursor, nullptr, [&](std::int32_t number, std::span<const std::uint8_t>) {
        seen.push_back(number);
        return number == 7;
    }));
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));

    struct TChangedTable : TRecordCursor {
        bool ReadLockForRecordRead() override { return true; }
    } changed;
    seen.clear();
    EXPECT_FALSE(file->ScanRecords(changed, nullptr, [&](std::int32_t number, std::span<const std::uint8_t>) {
        seen.push_back(number);
        return false;
    }));
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace strata::testing_table
