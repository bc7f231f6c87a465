// A table's three files together: creating and opening them, when appended records reach the
// data file (exclusive, shared), the chain of deleted slots, dropping the caches, and the
// files a table cannot do without.
#include "engine/format/FieldDefinitionRules.h"
#include "engine/record/RecordCursor.h"
#include "engine/table/DataTable.h"
#include "platform/FaultInjection.h"
#include "tests/engine/record/DataFileFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>

namespace strata::testing_table {
namespace {

// Each appended record adds FriendsRecordSize to this header-only size.
constexpr std::int64_t FriendsDataFileSize = FriendsFirstSlot;  // header and 13 definitions

// A small table with an integer key, optionally its primary index.
TTableDefinition KeyedDefinition(bool primaryIndex) {
    TTableDefinition definition;
    definition.FieldDefinitions = Prepared({EncodeFieldDefinition("ID", ftInteger, 0),
                                            EncodeFieldDefinition("Name", ftString, 20)});
    if (primaryIndex) {
        // The primary index uses the first field, ID, as its only key, one byte longer than that
        // field's indexed size, and unique.
        TIndexDefinition& primary = definition.IndexDefinitions[PrimaryIndexSlot];
        primary.KeyFieldCount = 1;
        primary.KeyFields[0] = 1;
        primary.KeySize = static_cast<std::uint16_t>(GetIndexedSize(definition.FieldDefinitions[0]) + 1);
        primary.Unique = 1;
    }
    return definition;
}

TTableDefinition FriendsDefinition() {
    TTableDefinition definition;
    definition.FieldDefinitions = FriendsDefinitions();
    return definition;
}

class DataTableTest : public DataFileTest {
protected:
    // Checks the table before dropping it, so a broken state fails the test that left it.
    void TearDown() override {
        if (table != nullptr) {
            EXPECT_NO_THROW(table->CheckInvariants());
        }
        table.reset();
    }

    void Create(const TTableDefinition& definition) {
        // Opened exclusively, so nothing is written until CloseTable writes all three files.
        table = std::make_unique<TDataTable>(settings, dir.Path(), "base");
        table->SetExclusive(true);
        table->CreateTable(definition);
        table->CloseTable(false);
    }

    void Open(bool exclusive) {
        // Assigning a new object destroys the previous one first.
        table = std::make_unique<TDataTable>(settings, dir.Path(), "base");
        table->SetExclusive(exclusive);
        table->OpenTable();
    }

    // Appends a record whose field bytes are all `value`, as every change ends.
    std::int32_t Append(std::uint8_t value) {
        TPinnedRecord record;
        EXPECT_TRUE(table->GetNextFreeRecord(cursor, record));
        record->Initialize(true);
        std::vector<std::uint8_t> image(record->GetRecordSize(), value);
        record->CopyRecordBuffer(image);
        // The number is read before Release gives the record back.
        const std::int32_t number = record->GetRecordNumber();
        record.Release();
        table->FlushAfterWrite(false);
        return number;
    }

    void Delete(std::int32_t recordNumber) {
        TPinnedRecord record;
        // SetNextFreeRecord puts the deleted record at the head of the free chain, linking it to
        // the previous head.
        EXPECT_TRUE(table->GetRecord(cursor, recordNumber, record, true, false, false));
        table->SetNextFreeRecord(*record);
        record.Release();
        table->FlushAfterWrite(false);
    }

    std::int64_t DiskSize(std::string_view extension) const {
        return static_cast<std::int64_t>(std::filesystem::file_size(GetTableFilePath(dir.Path(), "base", extension)));
    }

    TSessionSettings settings;
    std::unique_ptr<TDataTable> table;
    // One cursor serves every helper call.
    TRecordCursor cursor;
};

TEST_F(DataTableTest, ANewTableIsWrittenWhenItsCreationCloses) {
    Create(FriendsDefinition());
    EXPECT_EQ(DiskSize(DataFileExtension), FriendsDataFileSize);
    EXPECT_EQ(DiskSize(IndexFileExtension), IndexHeaderSize);
    EXPECT_EQ(DiskSize(BlobFileExtension), BlobHeaderSize);
    const std::string bytes = FileBytes();
    // A newly created table's data file starts with an update stamp of 1.
    EXPECT_EQ(LoadLE(bytes, 0, 4), 1u);  // LastUpdateStamp

    Open(false);
    EXPECT_EQ(table->GetDataFile().GetLastUpdateStamp(), 1);
    EXPECT_TRUE(table->GetIndexFile().GetNoPrimaryIndex());
    EXPECT_EQ(table->GetBlobFile().GetBlobBlockSize(), 512u);
    EXPECT_FALSE(table->GetReadOnly());
    EXPECT_FALSE(table->GetIndexMissing());
}

TEST_F(DataTableTest, AppendsReachTheFileAtOnceSharedAndOnlyAtCloseExclusive) {
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive);
        Create(FriendsDefinition());
        Open(exclusive);
        for (int i = 1; i <= 10; ++i) {
            Append(static_cast<std::uint8_t>(i));
            // Shared, each append extends the file at once, so after 3 appends it is
            // FriendsFirstSlot plus 3 records; exclusive, it stays header-only until the close.
            const std::int64_t expected = exclusive ? FriendsDataFileSize : FriendsDataFileSize + i * FriendsRecordSize;
            EXPECT_EQ(DiskSize(DataFileExtension), expected);
            // The header on disk counts the slots on disk.
            EXPECT_EQ(LoadLE(FileBytes(), 13, 4), exclusive ? 1u : static_cast<std::uint64_t>(i + 1));
        }
        table->CloseTable(false);
        EXPECT_EQ(DiskSize(DataFileExtension), FriendsDataFileSize + 10 * FriendsRecordSize);
        // Ten appends leave the next physical record number at 11.
        EXPECT_EQ(LoadLE(FileBytes(), 13, 4), 11u);  // NextPhysicalRecordNumber
        table.reset();
    }
}

TEST_F(DataTableTest, DeletedSlotsAreReusedOnlyWithAPrimaryIndex) {
    struct TCase {
        bool PrimaryIndex;
        std::vector<std::int32_t> Appended;
    };
    // With a primary index, deleting 5 and then 2 chains 2 to 5, so the appends reuse 2, then 5,
    // then take 7 after the six records; without one they take 7, 8 and 9.
    for (const TCase& c : {TCase{true, {2, 5, 7}}, TCase{false, {7, 8, 9}}}) {
        SCOPED_TRACE(c.PrimaryIndex);
        Create(KeyedDefinition(c.PrimaryIndex));
        Open(false);
        for (int i = 1; i <= 6; ++i) Append(static_cast<std::uint8_t>(i));
        Delete(5);
        Delete(2);
        if (c.PrimaryIndex) {
            // The chain 2 -> 5 -> 0, on disk.
            EXPECT_EQ(LoadLE(FileBytes(), 9, 4), 2u);  // NextFreeRecordNumber
            // Drops the caches and rereads the headers, so the chain checked next comes from the
            // file.
            table->FreeBuffers(true, true);
            EXPECT_EQ(table->GetNextFreeRecordNumber(), 2);
            TPinnedRecord second;
            ASSERT_TRUE(table->GetRecord(cursor, 2, second, true, false, false));
            EXPECT_TRUE(second->GetIsDeleted());
            EXPECT_EQ(second->GetNextFreeRecord(), 5);
        }
        for (const std::int32_t expected : c.Appended) EXPECT_EQ(Append(0x77), expected);
        table.reset();
    }
}

TEST_F(DataTableTest, AChainThatNamesALiveRecordIsRefused) {
    Create(KeyedDefinition(true));
    Open(false);
    for (int i = 1; i <= 3; ++i) Append(static_cast<std::uint8_t>(i));
    // The header now points at record 2, which is live.
    table->SetNextFreeRecordNumber(2);  // as a damaged header would say
    TPinnedRecord record;
    // The fetch raises, and it hands out no record and leaves the count unchanged.
    EXPECT_EQ(Raised([&] { table->GetNextFreeRecord(cursor, record); }).Code, 8962);
    EXPECT_FALSE(record);
    EXPECT_EQ(table->GetPhysicalRecordsUsed(), 3);
}

TEST_F(DataTableTest, FreeBuffersDropsUnwrittenChangesAndRereadsTheHeaders) {
    Create(FriendsDefinition());
    Open(true);
    Append(1);
    Append(2);
    // Records 1 and 2 reach the file; record 3 stays only in the cache and is lost by FreeBuffers,
    // which leaves 2 records.
    table->FlushBuffers(false, false, false, false, false);
    Append(3);
    table->FreeBuffers(true, true);
    EXPECT_EQ(table->GetPhysicalRecordsUsed(), 2);
    TPinnedRecord record;
    ASSERT_TRUE(table->GetRecord(cursor, 2, record, true, false, true));
    // The last byte is 2, the value it was appended with, read back from the file.
    EXPECT_EQ(record->GetRecordBufferPtr().back(), 2);
    record.Release();
    const TTableStatistics statistics = table->GetStatistics();
    // Fetching record 2 after the caches were dropped misses the cache once and reads the file
    // once.
    EXPECT_EQ(statistics.DataRecordCacheMisses, 1);
    EXPECT_EQ(statistics.DataRecordReads, 1);
    EXPECT_EQ(statistics.DataRecordWrites, 1);
}

TEST_F(DataTableTest, AMissingIndexFileIsMadeAnewAndAMissingBlobFileRefused) {
    Create(FriendsDefinition());
    std::filesystem::remove(GetTableFilePath(dir.Path(), "base", IndexFileExtension));
    Open(false);
    // A missing index file is made again, header-only, and the table records that it was missing.
    EXPECT_TRUE(table->GetIndexMissing());
    EXPECT_EQ(DiskSize(IndexFileExtension), IndexHeaderSize);
    table.reset();

    std::filesystem::remove(GetTableFilePath(dir.Path(), "base", BlobFileExtension));
    table = std::make_unique<TDataTable>(settings, dir.Path(), "base");
    const TRaised raised = Raised([&] { table->OpenTable(); });
    // A missing BLOB file makes the open fail; the error names the BLOB file, and the table stays
    // closed.
    EXPECT_EQ(raised.Code, 11010);
    EXPECT_NE(raised.Table.find("base.BLB"), std::string::npos);
    EXPECT_FALSE(table->GetIsOpen());
}

TEST_F(DataTableTest, FilesThatCannotBeWrittenOpenTheTableReadOnly) {
    Create(FriendsDefinition());
    const std::string before = FileBytes();
    {
        // A read-only file system refuses every open for writing.
        platform::FaultInjector faults;
        // Every open for writing fails with EROFS, with no limit on the count, until faults leaves
        // its scope.
        faults.Fail(platform::Call::Open, EROFS, {.times = -1, .writableOpensOnly = true});
        Open(true);
        EXPECT_TRUE(table->GetReadOnly());
        // Moving the stamp, flushing everything and closing would write if the files were
        // writable.
        table->GetDataFile().UpdateHeaderStamp();
        table->FlushBuffers(true, true, true, true, true);
        table->CloseTable(false);
        table.reset();
    }
    // The file is byte for byte as before, so the read-only table wrote nothing.
    EXPECT_EQ(FileBytes(), before);
}

}  // namespace
}  // namespace strata::testing_table
