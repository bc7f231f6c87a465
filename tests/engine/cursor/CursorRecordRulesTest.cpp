// What a record write decides beside the keys: record IDs from the auto-increment counter (or
// kept as given), validation that refuses a record before anything is written, and a copy of
// the current record whose photo becomes a BLOB of its own.
#include "tests/engine/blob/BlobBlockAudit.h"
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/engine/table/FriendsTable.h"

#include "engine/format/FieldValues.h"

#include <string>
#include <vector>

namespace strata::testing_cursor {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Field numbers are 1-based and follow the definition order, so fields[number - 1] is that field.
constexpr std::uint16_t IDField = 1;
constexpr std::uint16_t NameField = 2;
constexpr std::uint16_t AgeField = 3;
constexpr std::uint16_t PhotoField = 4;

// ID (auto-increment), Name (required string), Age (integer, at least 5), Photo.
TTableDefinition MembersDefinition() {
    std::vector<TFieldDefinition> fields = testing_table::Prepared({
        EncodeFieldDefinition("ID", ftAutoInc, 0),
        EncodeFieldDefinition("Name", ftString, 20),
        EncodeFieldDefinition("Age", ftInteger, 0),
        EncodeFieldDefinition("Photo", ftGraphic, 0),
    });
    // These two settings drive the refusals: an empty Name raises STRATA_REQDERR, and an Age below
    // 5 raises STRATA_MINVALERR.
    fields[NameField - 1].Required = 1;
    fields[AgeField - 1].MinValue.Set("5");
    TTableDefinition definition;
    definition.FieldDefinitions = fields;
    return definition;
}

class RecordRulesTest : public CursorTest {
protected:
    RecordRulesTest() : CursorTest(MembersDefinition()) {}

    // An initialized image with only Name and Age set. ID and Photo stay as InitRecord left them,
    // so ID comes from the auto-increment counter on append.
    static TBytes Member(TDataCursor& cursor, const std::string& name, std::int32_t age) {
        TBytes record(cursor.GetRecordSize());
        cursor.InitRecord(record);
        cursor.PutField(NameField, record, false, false, {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
        cursor.PutField(AgeField, record, false, false, {reinterpret_cast<const std::uint8_t*>(&age), 4});
        return record;
    }
    // Reads ID from the cursor's current record buffer, which an append leaves on the new record;
    // a null ID fails the test.
    static std::int32_t ID(TDataCursor& cursor) {
        std::int32_t id = 0;
        bool isNull = true;
        cursor.GetField(IDField, cursor.GetCurrentRecordBuffer(), isNull, {reinterpret_cast<std::uint8_t*>(&id), 4});
        EXPECT_FALSE(isNull);
        return id;
    }
};

TEST_F(RecordRulesTest, AppendsNumberRecordsAndRefusedOnesTakeNoNumber) {
    TDataCursor& cursor = OpenCursor();
    for (const char* name : {"ann", "bob"}) {
        TBytes record = Member(cursor, name, 30);
        cursor.AppendRecord(record, true);
    }
    EXPECT_EQ(ID(cursor), 2);

    struct Refused {
        const char* what;
        std::string name;
        std::int32_t age;
        TErrorCode code;
    };
    for (const Refused& c : {Refused{"no name", "", 30, STRATA_REQDERR},
                             Refused{"too young", "cid", 4, STRATA_MINVALERR}}) {
        TBytes record = Member(cursor, c.name, c.age);
        // Each refusal is raised before anything is written: the live count and the physical
        // records used both stay 2, and the next accepted append gets ID 3. A refused record takes
        // neither a counter value nor a slot.
        EXPECT_EQ(RaisedCode([&] { cursor.AppendRecord(record, true); }), c.code) << c.what;
    }
    EXPECT_EQ(cursor.GetActualRecordCount(), 2);
    EXPECT_EQ(cursor.GetTable()->GetPhysicalRecordsUsed(), 2);
    // Age 5 equals MinValue, so it passes.
    TBytes record = Member(cursor, "dan", 5);  // the minimum itself passes
    cursor.AppendRecord(record, true);
    EXPECT_EQ(ID(cursor), 3);
}

TEST_F(RecordRulesTest, GivenRecordIDsAreKeptOnceEach) {
    TDataCursor& cursor = OpenCursor();
    // With auto-increment suppressed, PutRecordID's 70 is kept. A second 70 is refused with
    // STRATA_KEYVIOL and leaves the count at 1.
    cursor.SetSuppressAutoIncValues(true);
    TBytes record = Member(cursor, "eve", 40);
    cursor.PutRecordID(record, 70);
    cursor.AppendRecord(record, true);
    EXPECT_EQ(ID(cursor), 70);
    TBytes again = Member(cursor, "fay", 40);
    cursor.PutRecordID(again, 70);
    EXPECT_EQ(RaisedCode([&] { cursor.AppendRecord(again, true); }), STRATA_KEYVIOL);
    EXPECT_EQ(cursor.GetActualRecordCount(), 1);

    // Once the counter runs again it continues after the given ID: 70 gives 71.
    cursor.SetSuppressAutoIncValues(false);
    TBytes next = Member(cursor, "gus", 40);
    cursor.AppendRecord(next, true);
    EXPECT_EQ(ID(cursor), 71) << "the counter was raised to the given ID";
}

// Other processes learn of a change of the BLOB file from its stamp: only a write that stored
// or freed a BLOB moves it.
TEST_F(RecordRulesTest, OnlyWritesThatChangeABlobMoveTheBlobFileStamp) {
    TDataCursor& cursor = OpenCursor();
    TBlobFile& blobs = cursor.GetTable()->GetBlobFile();
    const std::int32_t start = blobs.GetLastUpdateStamp();
    TBytes record = Member(cursor, "ida", 20);
    cursor.AppendRecord(record, true);
    EXPECT_EQ(blobs.GetLastUpdateStamp(), start) << "an append without a photo";

    ASSERT_EQ(cursor.GetCurrentRecord(record), STRATA_NONE);
    ASSERT_EQ(cursor.GetCurrentRecord(record, true), STRATA_NONE);
    ASSERT_EQ(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, false), STRATA_NONE);
    // The stamp must stay put until ModifyRecord writes the photo; staging it in the record image
    // alone is not a BLOB write.
    ASSERT_EQ(cursor.PutBlob(PhotoField, record, false, TBytes(100, 1), 0), STRATA_NONE);
    cursor.ModifyRecord(record, true, true);
    EXPECT_GT(blobs.GetLastUpdateStamp(), start) << "a photo stored";

    const std::int32_t stored = blobs.GetLastUpdateStamp();
    ASSERT_EQ(cursor.GetCurrentRecord(record), STRATA_NONE);
    ASSERT_EQ(cursor.GetCurrentRecord(record, true), STRATA_NONE);
    const std::int32_t age = 21;
    cursor.PutField(AgeField, record, false, false, {reinterpret_cast<const std::uint8_t*>(&age), 4});
    // Age alone changes, and the photo's reference is untouched, so the stamp must not move.
    cursor.ModifyRecord(record, true, true);
    EXPECT_EQ(blobs.GetLastUpdateStamp(), stored) << "a change beside the photo";

    // Deleting the record frees its photo, which does move the stamp.
    cursor.DeleteRecord(record, true);
    EXPECT_GT(blobs.GetLastUpdateStamp(), stored) << "the photo freed with its record";
}

TEST_F(RecordRulesTest, ACopyOfTheCurrentRecordGetsAPhotoOfItsOwn) {
    TDataCursor& cursor = OpenCursor();
    TBytes copy(cursor.GetRecordSize());
    // With no current record, the clone is refused with STRATA_NOCURRREC.
    EXPECT_EQ(cursor.CloneCurrentRecord(copy), STRATA_NOCURRREC);

    TBytes record = Member(cursor, "hal", 50);
    const TBytes photo(3000, 0x5A);
    ASSERT_EQ(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, false), STRATA_NONE);
    ASSERT_EQ(cursor.PutBlob(PhotoField, record, false, photo, 0), STRATA_NONE);
    cursor.AppendRecord(record, true);

    // The clone is appended as a new record and takes the next counter value, 2.
    ASSERT_EQ(cursor.CloneCurrentRecord(copy), STRATA_NONE);
    cursor.AppendRecord(copy, true);
    EXPECT_EQ(ID(cursor), 2) << "the copy is a record of its own";

    // Both records hold the photo, each in a chain of its own.
    TDataTable& table = *cursor.GetTable();
    const TFieldDefinition& photoField = cursor.GetFieldDefinition(PhotoField);
    std::vector<testing_blob::TLiveBlob> photos;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == STRATA_NONE) {
        bool isNull = true;
        cursor.GetField(NameField, record, isNull);
        EXPECT_FALSE(isNull);
        ASSERT_EQ(cursor.OpenBlob(PhotoField, record, false, bmRead, false), STRATA_NONE);
        TBytes read(photo.size());
        std::uint32_t count = 0;
        EXPECT_EQ(cursor.GetBlob(PhotoField, record, false, count, read, 0), STRATA_NONE);
        EXPECT_EQ(read, photo);
        // The BLOB handle is freed before the reference is taken; each record's first block number
        // and signature describe the chain that the audit checks.
        ASSERT_EQ(cursor.FreeBlob(PhotoField, record, false, false), STRATA_NONE);
        const TBlobReference stored = GetBlobReference(record, photoField);
        photos.push_back({stored.FirstBlockNumber, stored.BlobSignature, static_cast<std::int64_t>(photo.size())});
    }
    ASSERT_EQ(photos.size(), 2u);
    // Distinct first blocks mean that the copy got a chain of its own rather than sharing the
    // original's. The audit then checks the BLOB file's blocks against exactly these two photos.
    EXPECT_NE(photos[0].FirstBlockNumber, photos[1].FirstBlockNumber);
    ASSERT_NO_FATAL_FAILURE(testing_blob::AuditBlobBlocks(table.GetBlobFile(), cursor.GetFileReads(), photos, "copy"));
}

}  // namespace
}  // namespace strata::testing_cursor
