// The three caches of file units as one typed test sees them: an index file's pages (slot 1),
// a BLOB file's blocks and a data file's records, each in a new exclusive file of a private
// directory whose cache holds a handful of units. A unit carries one number of the test's
// (its Value), which survives a write and a read.
#pragma once

#include "engine/files/UnitCache.h"
#include "tests/engine/blob/BlobFileFixture.h"
#include "tests/engine/index/IndexFileFixture.h"
#include "tests/engine/record/DataFileFixture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace strata::unit_cache_testing {

// One of three kinds with the same members, so one typed test can drive any of them. Here the
// units are pages of the index file's slot 1.
class TPageKind {
public:
    using TPinnedUnit = TPinnedPage;

    // The file gets a primary index and then one unique secondary on Name, and its page cache a
    // capacity of 8. The path names slot 1, the slot GetCount and GetCapacity also read.
    TPageKind() {
        name = table.AddStringField("Name", 24);
        file = std::make_unique<TIndexFile>(table);
        file->SetFileName(dir / "people.IDX");
        file->SetExclusive(true);
        file->CreateFile();
        file->AddPrimaryIndex(TIndexDefinition{});
        file->AddSecondaryIndex(index_testing::MakeIndexDefinition(table, "ByName", {name}, {.Unique = true}));
        file->SetPageCacheCapacity(8);
        path.IndexSlot = 1;
    }

    // The number the next appended unit takes.
    std::int32_t GetNextNumber() const { return file->GetPhysicalPagesUsed() + 1; }
    // A new leaf at the file's end, holding one key whose record number is `value`.
    TPinnedUnit Append(std::int32_t value) {
        // The new page comes from GetNextFreePage along the same slot-1 path.
        TPinnedPage page = file->GetNextFreePage(path);
        page->SetPageType(ptLeaf);
        int pos = 0;
        // The key is value's decimal text, and its record number is value itself, stored at
        // whatever position InsertKeyEntry leaves in pos.
        page->InsertKeyEntry(
            index_testing::MakeStringKey(table, file->GetIndexDefinition(1), {std::to_string(value)}, 0).data(), pos);
        page->SetRecordNumber(pos, value);
        return page;
    }
    TPinnedUnit Get(std::int32_t number) { return file->FetchPage(path, number); }
    // Value is read and written as the record number of entry 1.
    static void SetValue(TPage& page, std::int32_t value) { page.SetRecordNumber(1, value); }
    static std::int32_t GetValue(const TPage& page) { return page.GetRecordNumber(1); }

    bool Flush() { return file->FlushPageBuffers(); }
    void Drop() { file->FreePageBuffers(); }
    void Adjust() { file->AdjustPageBuffers(); }
    // Cached pages are flushed before the forced header write and the close, and the header is
    // checked after opening. A test therefore sees only what reached the file.
    void Reopen() {
        file->FlushPageBuffers();
        file->WriteHeader(true);
        file->CloseFile();
        file->OpenFile();
        file->CheckHeader();
    }
    std::size_t GetCount() const { return file->GetCachedPageCount(1); }
    std::size_t GetCapacity() const { return file->GetSlotCacheCapacity(1); }
    const TUnitCacheStatistics& GetStatistics() const { return file->GetStatistics(); }
    void CheckInvariants() const { file->CheckInvariants(); }
    void SetInTransaction(bool value) { table.InTransaction = value; }
    bool GetWrittenSinceOpen() const { return table.WrittenSinceOpen; }
    // Runs `action` between taking the header image and putting it back.
    template <typename TAction>
    void WithHeaderPutBack(TAction&& action) {
        // The header image is copied before the action and restored after it, so header changes
        // the action makes are undone in memory.
        const TIndexHeader header = file->GetHeader();
        action();
        file->RestoreHeader(header);
    }

private:
    TSupportScope support;
    testing_files::TestDirectory dir;
    index_testing::TTestTable table{dir.Path()};
    std::uint16_t name = 0;
    TIndexPath path;
    std::unique_ptr<TIndexFile> file;
};

// Units are blocks of the BLOB file; a block's Value is its signature.
class TBlockKind {
public:
    using TPinnedUnit = TPinnedBlock;

    TBlockKind() {
        table.Directory = dir.Path();
        file = std::make_unique<TBlobFile>(table);
        file->SetFileName(dir / "people.BLB");
        file->SetExclusive(true);
        file->SetBlobBlockSize(65535);  // the largest blocks: a cache of 16
        file->CreateFile();
    }

    std::int32_t GetNextNumber() const { return file->GetPhysicalBlocksUsed() + 1; }
    // Each append asks GetBlock for the number one past the last used block, then sets Value on
    // the pinned result.
    TPinnedUnit Append(std::int32_t value) {
        TPinnedBlock block;
        file->GetBlock(cursor, GetNextNumber(), block);
        block->SetBlobSignature(value);
        return block;
    }
    TPinnedUnit Get(std::int32_t number) { return file->FetchBlock(cursor, number); }
    static void SetValue(TBlock& block, std::int32_t value) { block.SetBlobSignature(value); }
    static std::int32_t GetValue(const TBlock& block) { return block.GetBlobSignature(); }

    bool Flush() { return file->FlushBlockBuffers(); }
    void Drop() { file->FreeBlockBuffers(); }
    void Adjust() { file->AdjustBlockBuffers(); }
    void Reopen() { blob_testing::ReopenBlobFile(*file); }
    std::size_t GetCount() const { return file->GetCachedBlockCount(); }
    std::size_t GetCapacity() const { return file->GetBlockCacheCapacity(); }
    const TUnitCacheStatistics& GetStatistics() const { return file->GetBlockCacheStatistics(); }
    void CheckInvariants() const { file->CheckInvariants(); }
    void SetInTransaction(bool value) { table.InTransaction = value; }
    bool GetWrittenSinceOpen() const { return table.WrittenSinceOpen; }
    template <typename TAction>
    void WithHeaderPutBack(TAction&& action) {
        const TBlobHeader header = file->GetHeader();
        action();
        file->RestoreHeader(header);
    }

private:
    TSupportScope support;
    testing_files::TestDirectory dir;
    blob_testing::TTestTable table;
    // The one cursor passes through every GetBlock and FetchBlock call.
    blob_testing::TTestCursor cursor;
    std::unique_ptr<TBlobFile> file;
};

// Units are data file records; a record's Value is its record ID.
class TRecordKind {
public:
    using TPinnedUnit = TPinnedRecord;

    TRecordKind() {
        owner.Directory = dir.Path();
        // Eight fields of 250 bytes: records of about 2 KB, eight to the cache's 16 KB.
        std::vector<TFieldDefinition> definitions;
        for (int i = 0; i < 8; ++i)
            definitions.push_back(EncodeFieldDefinition("Data" + std::to_string(i), ftBytes, 250));
        file = std::make_unique<TDataFile>(owner);
        file->SetFileName(GetTableFilePath(dir.Path(), "base", DataFileExtension));
        file->SetExclusive(true);
        // The header is force-written and the field definitions written right after creation,
        // before any record goes through the cache.
        file->CreateDataFile(0, 0, 1, 0, false, "", "", 512, testing_table::Prepared(definitions));
        file->WriteHeader(true);
        file->WriteFields();
    }

    std::int32_t GetNextNumber() const { return file->GetPhysicalRecordsUsed() + 1; }
    TPinnedUnit Append(std::int32_t value) {
        // Append fetches the record one past the last used through Get, then sets its ID to value.
        TPinnedRecord record = Get(GetNextNumber());
        record->SetRecordID(value);
        return record;
    }
    TPinnedUnit Get(std::int32_t number) {
        TPinnedRecord record;
        file->GetRecord(cursor, number, record, true, false, false);
        return record;
    }
    static void SetValue(TRecord& record, std::int32_t value) { record.SetRecordID(value); }
    static std::int32_t GetValue(const TRecord& record) { return record.GetRecordID(); }

    bool Flush() { return file->FlushRecordBuffers(); }
    void Drop() { file->FreeRecordBuffers(); }
    void Adjust() { file->AdjustRecordBuffers(); }
    // Same order as the page kind: flush, forced header write, close, open, header check.
    void Reopen() {
        file->FlushRecordBuffers();
        file->WriteHeader(true);
        file->CloseFile();
        file->OpenFile();
        file->CheckHeader();
    }
    std::size_t GetCount() const { return file->GetCachedRecordCount(); }
    std::size_t GetCapacity() const { return file->GetRecordCacheCapacity(); }
    const TUnitCacheStatistics& GetStatistics() const { return file->GetRecordCacheStatistics(); }
    void CheckInvariants() const { file->CheckInvariants(); }
    void SetInTransaction(bool value) { owner.InTransaction = value; }
    bool GetWrittenSinceOpen() const { return owner.WrittenSinceOpen; }
    template <typename TAction>
    void WithHeaderPutBack(TAction&& action) {
        // Unlike the other two kinds, the data header is filled through an out parameter.
        TDataHeader header;
        file->GetHeader(header);
        action();
        file->RestoreHeader(header);
    }

private:
    TSupportScope support;
    testing_files::TestDirectory dir;
    // The owner's Directory is set in the constructor before the file is built on it. The file,
    // declared last, is destroyed before the owner.
    testing_table::TTestDataTable owner;
    TRecordCursor cursor;
    std::unique_ptr<TDataFile> file;
};

}  // namespace strata::unit_cache_testing
