// The cursor's BLOB buffers: opening a record buffer's BLOB, reading and changing it in memory,
// freeing it, and storing it with a record write.
#include "engine/blob/Block.h"
#include "engine/format/FieldTypeMap.h"
#include "engine/format/FieldValues.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/table/DataTable.h"
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/engine/table/FriendsTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace strata::testing_cursor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The address book's fields, and a memo the text index takes words from.
constexpr std::uint16_t NickField = 1;
constexpr std::uint16_t PhotoField = 8;
constexpr std::uint16_t NotesField = 14;
// With 512-byte blocks each block carries 494 bytes of a BLOB: this one takes three.
constexpr std::size_t PhotoSize = 1000;

TTableDefinition BlobTableDefinition() {
    std::vector<TFieldDefinition> fields = testing_table::FriendsDefinitions();
    fields.push_back(EncodeFieldDefinition("Notes", ftMemo, 0));
    TTableDefinition definition;
    definition.FieldDefinitions = testing_table::Prepared(fields);
    definition.IndexDefinitions[TextIndexSlot].KeyFields[0] = NotesField;
    definition.IndexDefinitions[TextIndexSlot].KeyFieldCount = 1;
    CheckNewTableDefinition(definition, {"", "base"});
    return definition;
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

void SetRecordNumber(Bytes& record, std::int32_t number) { std::memcpy(record.data() + 1, &number, sizeof number); }

class CursorBlobsTest : public CursorTest {
protected:
    CursorBlobsTest() : CursorTest(BlobTableDefinition()) {}

    Bytes NewRecord() const { return Bytes(cursor.GetRecordSize()); }
    const TFieldDefinition& Field(std::uint16_t number) const { return cursor.GetFieldDefinitions()[number - 1u]; }
    TBlobReference Slot(const Bytes& record, std::uint16_t field) const { return GetBlobReference(record, Field(field)); }
    bool HasValue(const Bytes& record, std::uint16_t field) const { return GetFieldHasValue(record, Field(field)); }

    // Opens the field for writing and makes `contents` its whole contents.
    void Fill(TDataCursor& on, Bytes& record, std::uint16_t field, const Bytes& contents) {
        ASSERT_EQ(on.OpenBlob(field, record, false, bmReadWrite, false), STRATA_NONE);
        ASSERT_EQ(on.TruncateBlob(field, record, false, 0), STRATA_NONE);
        ASSERT_EQ(on.PutBlob(field, record, false, contents, 0), STRATA_NONE);
    }
    // The whole contents of an open BLOB.
    static Bytes Contents(TDataCursor& on, const Bytes& record, std::uint16_t field) {
        std::uint32_t size = 0;
        EXPECT_EQ(on.GetBlobSize(field, record, false, size), STRATA_NONE);
        Bytes contents(size);
        std::uint32_t read = 0;
        EXPECT_EQ(on.GetBlob(field, record, false, read, contents, 0), STRATA_NONE);
        EXPECT_EQ(read, size);
        return contents;
    }
    // Opens the stored BLOB of the field for reading and returns its contents.
    static Bytes Stored(TDataCursor& on, Bytes record, std::uint16_t field) {
        EXPECT_EQ(on.OpenBlob(field, record, false, bmRead, true), STRATA_NONE);
        Bytes contents = Contents(on, record, field);
        on.FreeAllBlobs(false);
        return contents;
    }

    // Appends `record` as a new record, its BLOBs written as a record write writes them; the
    // record as stored.
    Bytes Append(Bytes& record) {
        Bytes stored;
        AppendRecordWith(*cursor.GetTable(), [&](std::span<std::uint8_t> image) {
            std::copy(record.begin() + RecordHeaderSize, record.end(), image.begin() + RecordHeaderSize);
            cursor.WriteRecordBlobs(image);
            stored.assign(image.begin(), image.end());
        });
        return stored;
    }
    // Writes the BLOBs of `record` as a change of the record would, under the write lock.
    void Rewrite(Bytes& record) {
        cursor.WriteLockTable();
        try {
            cursor.WriteRecordBlobs(record);
            cursor.GetTable()->FlushAfterWrite(true);
        } catch (...) {
            cursor.WriteUnlockTable();
            throw;
        }
        cursor.WriteUnlockTable();
    }

    // The blocks of the chain from `first`, as the BLOB file holds them, and its first
    // block's length.
    std::vector<std::int32_t> Chain(std::int32_t first, std::int32_t signature, std::int32_t* length = nullptr) {
        TBlobFile& file = cursor.GetTable()->GetBlobFile();
        TBlobCursor reads;
        TPinnedBlock block;
        EXPECT_TRUE(file.GetBlock(reads, first, block));
        if (length != nullptr) *length = block->GetBlobLength();
        return file.CollectChain(reads, *block, signature);
    }
    std::int32_t FreeBlockHead() { return cursor.GetTable()->GetBlobFile().GetHeader().NextFreeBlockNumber; }

    TDataCursor& cursor = OpenCursor();
};

TEST_F(CursorBlobsTest, ContentsChangeInMemoryUntilFreed) {
    Bytes record = NewRecord();
    ASSERT_EQ(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, false), STRATA_NONE);
    EXPECT_TRUE(cursor.ValidBlobHandle(PhotoField, record, false));
    EXPECT_LT(Slot(record, PhotoField).FirstBlockNumber, 0);
    EXPECT_FALSE(HasValue(record, PhotoField)) << "an empty open BLOB is null";

    const Bytes photo = Pattern(PhotoSize, 1);
    ASSERT_EQ(cursor.PutBlob(PhotoField, record, false, photo, 0), STRATA_NONE);
    EXPECT_TRUE(HasValue(record, PhotoField));
    EXPECT_EQ(Contents(cursor, record, PhotoField), photo);

    // Writing past the end grows the BLOB with zeros in between.
    const Bytes tail{7, 8};
    ASSERT_EQ(cursor.PutBlob(PhotoField, record, true, tail, 1200), STRATA_NONE);
    Bytes expected = photo;
    expected.resize(1200);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Contents(cursor, record, PhotoField), expected);

    ASSERT_EQ(cursor.TruncateBlob(PhotoField, record, false, 500), STRATA_NONE);
    expected.resize(500);
    EXPECT_EQ(Contents(cursor, record, PhotoField), expected);

    // Reads that run past the end deliver what there is.
    struct ShortRead {
        std::uint32_t Offset;
        std::uint32_t Count;
        std::uint32_t Read;
        TErrorCode Code;
    };
    for (const ShortRead& c : {ShortRead{499, 10, 1, STRATA_ENDOFBLOB}, ShortRead{490, 10, 10, STRATA_NONE},
                               ShortRead{500, 1, 0, STRATA_ENDOFBLOB}, ShortRead{4000, 1, 0, STRATA_ENDOFBLOB}}) {
        Bytes destination(c.Count, 0xEE);
        std::uint32_t read = 99;
        EXPECT_EQ(cursor.GetBlob(PhotoField, record, false, read, destination, c.Offset), c.Code) << c.Offset;
        EXPECT_EQ(read, c.Read) << c.Offset;
        EXPECT_TRUE(std::equal(destination.begin(), destination.begin() + c.Read, expected.begin() + c.Offset));
    }

    ASSERT_EQ(cursor.TruncateBlob(PhotoField, record, false, 0), STRATA_NONE);
    EXPECT_FALSE(HasValue(record, PhotoField));
    // Nothing was stored: freeing puts the empty reference back.
    ASSERT_EQ(cursor.FreeBlob(PhotoField, record, false, false), STRATA_NONE);
    EXPECT_EQ(Slot(record, PhotoField).FirstBlockNumber, 0);
    EXPECT_FALSE(cursor.ValidBlobHandle(PhotoField, record, false));
}

TEST_F(CursorBlobsTest, RefusedOperationsAnswerWithTheirCodes) {
    Bytes record = NewRecord();
    Bytes bytes(4);
    std::uint32_t count = 0;
    // Each operation on the record's photo; the code it returns.
    const std::vector<std::pair<const char*, std::function<TErrorCode(std::uint16_t, Bytes&)>>> operations{
        {"GetBlob", [&](std::uint16_t f, Bytes& r) { return cursor.GetBlob(f, r, false, count, bytes, 0); }},
        {"PutBlob", [&](std::uint16_t f, Bytes& r) { return cursor.PutBlob(f, r, false, bytes, 0); }},
        {"TruncateBlob", [&](std::uint16_t f, Bytes& r) { return cursor.TruncateBlob(f, r, false, 1); }},
        {"GetBlobSize", [&](std::uint16_t f, Bytes& r) { return cursor.GetBlobSize(f, r, false, count); }},
        {"FreeBlob", [&](std::uint16_t f, Bytes& r) { return cursor.FreeBlob(f, r, false, false); }},
    };

    // A handle freed and one opened after it: the old one stays dead in a copy of the record.
    ASSERT_EQ(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, false), STRATA_NONE);
    Bytes stale = record;
    ASSERT_EQ(cursor.FreeBlob(PhotoField, record, false, false), STRATA_NONE);
    ASSERT_EQ(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, false), STRATA_NONE);
    EXPECT_EQ(Slot(record, PhotoField).BlobSignature, Slot(stale, PhotoField).BlobSignature);
    EXPECT_NE(Slot(record, PhotoField).FirstBlockNumber, Slot(stale, PhotoField).FirstBlockNumber);
    EXPECT_FALSE(cursor.ValidBlobHandle(PhotoField, stale, false));
    EXPECT_EQ(cursor.OpenBlob(PhotoField, stale, false, bmRead, false), STRATA_INVALIDBLOBOFFSET);

    Bytes closed = NewRecord();  // no BLOB open in it
    // The notes' slot of `record` holds nothing, and a handle is good only in its own field.
    Bytes moved = record;
    std::memcpy(moved.data() + Field(NotesField).Offset + 1, record.data() + Field(PhotoField).Offset + 1, 4);
    for (const auto& [name, operation] : operations) {
        EXPECT_EQ(operation(NickField, record), STRATA_NOTABLOB) << name;
        EXPECT_EQ(operation(PhotoField, closed), STRATA_INVALIDBLOBHANDLE) << name;
        EXPECT_EQ(operation(PhotoField, stale), STRATA_INVALIDBLOBHANDLE) << name;
        EXPECT_EQ(operation(NotesField, moved), STRATA_INVALIDBLOBHANDLE) << name;
    }
    EXPECT_EQ(cursor.OpenBlob(NickField, record, false, bmRead, false), STRATA_NOTABLOB);
    // Sizes past what a BLOB's stored length can say are refused before anything is allocated.
    EXPECT_EQ(cursor.PutBlob(PhotoField, record, false, bytes, 0x7FFFFFFE), STRATA_INVALIDBLOBLEN);
    EXPECT_EQ(cursor.TruncateBlob(PhotoField, record, false, 0x80000000u), STRATA_INVALIDBLOBLEN);
    EXPECT_TRUE(cursor.ValidBlobHandle(PhotoField, record, false)) << "the live handle survived it all";
    EXPECT_EQ(cursor.GetBlobSize(PhotoField, record, false, count), STRATA_NONE);
    EXPECT_EQ(count, 0u);

    // A number that names no field is the caller's fault.
    for (std::uint16_t field : {0, 15, 999})
        EXPECT_EQ(RaisedCode([&] { cursor.OpenBlob(field, record, false, bmRead, false); }), STRATA_OUTOFRANGE);
    EXPECT_EQ(RaisedCode([&] { cursor.GetBlobSize(0, record, true, count); }), STRATA_OUTOFRANGE);
}

TEST_F(CursorBlobsTest, AtMost128BuffersAreOpen) {
    std::vector<Bytes> records(129, NewRecord());
    for (std::size_t i = 0; i < 128; ++i)
        ASSERT_EQ(cursor.OpenBlob(PhotoField, records[i], false, bmRead, false), STRATA_NONE) << i;
    // The same slot again is the same buffer, not a new one.
    EXPECT_EQ(cursor.OpenBlob(PhotoField, records[0], false, bmRead, false), STRATA_NONE);
    EXPECT_EQ(cursor.OpenBlob(PhotoField, records[128], false, bmRead, false), STRATA_OPENBLOBLIMIT);
    EXPECT_EQ(Slot(records[128], PhotoField).FirstBlockNumber, 0) << "the refused slot is left alone";
    ASSERT_EQ(cursor.FreeBlob(PhotoField, records[5], false, false), STRATA_NONE);
    EXPECT_EQ(cursor.OpenBlob(PhotoField, records[128], false, bmRead, false), STRATA_NONE);
}

TEST_F(CursorBlobsTest, EngineOwnedBuffersGoWithEveryWriteTheOthersStay) {
    Bytes record = NewRecord();
    ASSERT_EQ(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, true), STRATA_NONE);
    ASSERT_EQ(cursor.OpenBlob(NotesField, record, false, bmReadWrite, false), STRATA_NONE);
    Bytes other = NewRecord();
    ASSERT_EQ(cursor.OpenBlob(NotesField, other, false, bmRead, false), STRATA_NONE);

    // Freeing with the other owner's flag leaves the buffer open.
    EXPECT_EQ(cursor.FreeBlob(PhotoField, record, false, false), STRATA_NONE);
    EXPECT_EQ(cursor.FreeBlob(NotesField, record, false, true), STRATA_NONE);
    EXPECT_TRUE(cursor.ValidBlobHandle(PhotoField, record, false));
    EXPECT_TRUE(cursor.ValidBlobHandle(NotesField, record, false));

    // Opened again by the engine, the notes are the engine's for good.
    ASSERT_EQ(cursor.OpenBlob(NotesField, record, false, bmRead, true), STRATA_NONE);
    ASSERT_EQ(cursor.OpenBlob(NotesField, record, false, bmRead, false), STRATA_NONE);
    cursor.FreeAllBlobs(false);
    EXPECT_FALSE(cursor.ValidBlobHandle(PhotoField, record, false));
    EXPECT_FALSE(cursor.ValidBlobHandle(NotesField, record, false));
    EXPECT_TRUE(cursor.ValidBlobHandle(NotesField, other, false));

    // Closing the cursor frees every buffer.
    cursor.CloseCursor(false);
    cursor.OpenCursor();
    EXPECT_FALSE(cursor.ValidBlobHandle(NotesField, other, false));
}

TEST_F(CursorBlobsTest, RecordWriteStoresTheBlobsAndLeavesOnlyReferences) {
    Bytes record = NewRecord();
    const Bytes photo = Pattern(PhotoSize, 3);
    const Bytes notes{'h', 'e', 'l', 'l', 'o'};
    Fill(cursor, record, PhotoField, photo);
    Fill(cursor, record, NotesField, notes);
    ASSERT_EQ(cursor.OpenBlob(NotesField, record, false, bmRead, true), STRATA_NONE);  // now the engine's
    const Bytes stored = Append(record);

    for (std::uint16_t field : {PhotoField, NotesField}) {
        EXPECT_GT(Slot(stored, field).FirstBlockNumber, 0) << field;
        EXPECT_NE(Slot(stored, field).BlobSignature, 0) << field;
        EXPECT_TRUE(HasValue(stored, field)) << field;
    }
    EXPECT_NE(Slot(stored, PhotoField).BlobSignature, Slot(stored, NotesField).BlobSignature);
    std::int32_t length = 0;
    EXPECT_EQ(Chain(Slot(stored, PhotoField).FirstBlockNumber, Slot(stored, PhotoField).BlobSignature, &length).size(), 3u);
    EXPECT_EQ(length, static_cast<std::int32_t>(PhotoSize));

    // Both buffers went with the write: the stored image names neither any more.
    EXPECT_FALSE(cursor.ValidBlobHandle(NotesField, record, false));
    EXPECT_FALSE(cursor.ValidBlobHandle(PhotoField, record, false));

    // Another session reads the record from the files.
    TDataCursor reader(*writerDirectory);
    reader.SetTableName("base");
    reader.OpenCursor();
    Bytes read = NewRecord();
    ASSERT_EQ(reader.GetNextRecord(read), STRATA_NONE);
    EXPECT_EQ(Stored(reader, read, PhotoField), photo);
    EXPECT_EQ(Stored(reader, read, NotesField), notes);
}

TEST_F(CursorBlobsTest, RewrittenBlobsReplaceTheirChains) {
    Bytes record = NewRecord();
    Fill(cursor, record, PhotoField, Pattern(PhotoSize, 5));
    Fill(cursor, record, NotesField, Pattern(10, 50));
    Bytes stored = Append(record);
    const TBlobReference oldPhoto = Slot(stored, PhotoField);
    const TBlobReference oldNotes = Slot(stored, NotesField);

    // A change: the notes emptied, three bytes of the photo rewritten in place.
    Bytes changed = stored;
    ASSERT_EQ(cursor.OpenBlob(NotesField, changed, false, bmReadWrite, true), STRATA_NONE);
    ASSERT_EQ(cursor.TruncateBlob(NotesField, changed, false, 0), STRATA_NONE);
    ASSERT_EQ(cursor.OpenBlob(PhotoField, changed, false, bmReadWrite, true), STRATA_NONE);
    const Bytes patch{9, 9, 9};
    ASSERT_EQ(cursor.PutBlob(PhotoField, changed, false, patch, 100), STRATA_NONE);
    Rewrite(changed);

    EXPECT_EQ(Slot(changed, NotesField).FirstBlockNumber, 0);
    EXPECT_FALSE(HasValue(changed, NotesField));
    EXPECT_EQ(FreeBlockHead(), oldNotes.FirstBlockNumber) << "the emptied BLOB's block is free";
    Bytes photo = Pattern(PhotoSize, 5);
    std::copy(patch.begin(), patch.end(), photo.begin() + 100);
    EXPECT_EQ(Slot(changed, PhotoField).FirstBlockNumber, oldPhoto.FirstBlockNumber) << "rewritten in place";
    EXPECT_NE(Slot(changed, PhotoField).BlobSignature, oldPhoto.BlobSignature);
    EXPECT_EQ(Stored(cursor, changed, PhotoField), photo);

    // A reader still holding the old reference finds the blocks belong to another BLOB now;
    // nothing is left open for it.
    EXPECT_EQ(RaisedCode([&] { cursor.OpenBlob(PhotoField, stored, false, bmRead, false); }), STRATA_KEYORRECDELETED);
    EXPECT_EQ(Slot(stored, PhotoField), oldPhoto);
    EXPECT_FALSE(cursor.ValidBlobHandle(PhotoField, stored, false));
}

TEST_F(CursorBlobsTest, DeletedRecordsBlobsAreFreed) {
    Bytes record = NewRecord();
    Fill(cursor, record, PhotoField, Pattern(PhotoSize, 7));
    Fill(cursor, record, NotesField, Pattern(10, 70));
    Bytes stored = Append(record);
    const std::int32_t blocksUsed = cursor.GetTable()->GetBlobFile().GetPhysicalBlocksUsed();

    cursor.WriteLockTable();
    cursor.DeleteAllBlobs(stored);
    cursor.WriteUnlockTable();
    for (std::uint16_t field : {PhotoField, NotesField}) {
        std::uint32_t size = 1;
        EXPECT_EQ(cursor.GetBlobSize(field, stored, false, size), STRATA_NONE);
        EXPECT_EQ(size, 0u);
    }
    Rewrite(stored);
    for (std::uint16_t field : {PhotoField, NotesField}) {
        EXPECT_EQ(Slot(stored, field).FirstBlockNumber, 0) << field;
        EXPECT_FALSE(cursor.ValidBlobHandle(field, stored, false)) << field;
    }
    // All four blocks are free: a new BLOB of that size takes no block from the file's end.
    Bytes next = NewRecord();
    Fill(cursor, next, PhotoField, Pattern(4 * 494, 1));
    Append(next);
    EXPECT_EQ(cursor.GetTable()->GetBlobFile().GetPhysicalBlocksUsed(), blocksUsed);
}

TEST_F(CursorBlobsTest, RecordWriteRefusesBeforeChangingAnything) {
    // Changed BLOBs of two records at once.
    Bytes first = NewRecord();
    SetRecordNumber(first, 1);
    Bytes second = NewRecord();
    SetRecordNumber(second, 2);
    Fill(cursor, first, PhotoField, Pattern(10, 1));
    Fill(cursor, second, PhotoField, Pattern(10, 2));
    const std::int32_t blocksUsed = cursor.GetTable()->GetBlobFile().GetPhysicalBlocksUsed();
    EXPECT_EQ(RaisedCode([&] { Rewrite(first); }), STRATA_MEMOCORRUPT);
    EXPECT_TRUE(cursor.ValidBlobHandle(PhotoField, first, false));
    EXPECT_EQ(cursor.GetTable()->GetBlobFile().GetPhysicalBlocksUsed(), blocksUsed);

    // A handle in the image that is open no more.
    cursor.FreeAllBlobs(true);
    Bytes record = NewRecord();
    Fill(cursor, record, PhotoField, Pattern(10, 3));
    Fill(cursor, record, NotesField, Pattern(10, 4));
    Bytes stale = record;
    ASSERT_EQ(cursor.FreeBlob(NotesField, record, false, false), STRATA_NONE);
    EXPECT_EQ(RaisedCode([&] { Rewrite(stale); }), STRATA_INVALIDBLOBHANDLE);
    EXPECT_LT(Slot(stale, PhotoField).FirstBlockNumber, 0) << "the image is left as it was";
    EXPECT_EQ(cursor.GetTable()->GetBlobFile().GetPhysicalBlocksUsed(), blocksUsed);
}

TEST_F(CursorBlobsTest, RecordWriteTakesOnlyTheBlobsItsImageHolds) {
    // A photo open on the current record's buffer, and a new record without one.
    Bytes current = NewRecord();
    Fill(cursor, current, PhotoField, Pattern(PhotoSize, 9));
    Bytes stored = Append(current);
    ASSERT_EQ(cursor.OpenBlob(PhotoField, stored, false, bmRead, false), STRATA_NONE);

    Bytes fresh = NewRecord();
    Fill(cursor, fresh, NotesField, Pattern(5, 1));
    const Bytes appended = Append(fresh);
    EXPECT_EQ(Slot(appended, PhotoField).FirstBlockNumber, 0) << "the other record's photo is not this one's";
    EXPECT_GT(Slot(appended, NotesField).FirstBlockNumber, 0);
    EXPECT_TRUE(cursor.ValidBlobHandle(PhotoField, stored, false));
}

}  // namespace
}  // namespace strata::testing_cursor
