// Record slots and buffers: where slots lie and when an append is refused, the record header
// a buffer keeps, the Modified flag, encipherment and the pool of spare buffers.
#include "engine/format/RecordLayout.h"
#include "engine/record/Record.h"
#include "engine/record/RecordStack.h"

#include "support/Scrambler.h"
#include "support/SupportSettings.h"
#include "tests/engine/record/DataFileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace strata::testing_table {
namespace {

// Fixture whose helper gives each test a newly created friends data file.
class RecordTest : public DataFileTest {
protected:
    // Creates the file from the friends definitions. An encrypted file gets the password "secret"
    // and a plain one an empty password, so Created(true) gives the enciphered case.
    std::unique_ptr<TDataFile> Created(bool encrypted = false) {
        auto file = NewDataFile();
        file->CreateDataFile(0, 0, 1, 0, encrypted, encrypted ? "secret" : "", "", 512, FriendsDefinitions());
        return file;
    }
};

TEST(RecordLayoutTest, SlotsFollowTheDefinitions) {
    // Slot 1 starts right after the file header, which is where the fixture's first slot lies.
    EXPECT_EQ(GetRecordSlotOffset(13, FriendsRecordSize, 1), FriendsFirstSlot);
    // With 13 fields the header is 127 + 13 × 768 = 10111 bytes, and slot n starts n − 1 slot
    // sizes later: slot 3 lies at 10111 + 2 × 385 = 10881.
    EXPECT_EQ(GetRecordSlotOffset(13, FriendsRecordSize, 3), 10881);
}

TEST(RecordLayoutTest, AppendsBeyondTheLimitsRaiseTableFull) {
    struct TCase {
        std::uint16_t FieldCount;
        std::uint16_t RecordSize;
        std::int32_t RecordNumber;
        bool Refused;
    };
    // Each case sits at the last accepted value or one past it. One limit is 200000000 records;
    // the other is 4000000000 bytes, checked against the end of the last slot, that is the header
    // plus RecordNumber × RecordSize.
    const TCase cases[] = {
        // 127 + 768 + 200000000 x 10 bytes is well inside the file limit: the number refuses.
        {1, 10, 200000000, false},
        {1, 10, 200000001, true},
        {13, 385, 10389584, false},  // 3999999951 bytes
        {13, 385, 10389585, true},   // 4000000336 bytes: the friends table hits the file limit first
        // 127 + 768 + 61036 x 65535 = 3999995155 bytes; one slot more passes 4000000000.
        {1, 65535, 61036, false},
        {1, 65535, 61037, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.RecordNumber);
        const TRaised raised = Raised([&] {
            CheckAppendLimits(c.FieldCount, c.RecordSize, c.RecordNumber, {.Database = "/data", .Table = "base"});
        });
        // A refusal raises a fixed code and names the table given in the context. An accepted
        // append raises nothing, so the helper reports code 0 and an empty table.
        EXPECT_EQ(raised.Code, c.Refused ? 9479 : 0);
        EXPECT_EQ(raised.Table, c.Refused ? "base" : "");
    }
}

// Initialize(true) draws the next ID from the file's counter, so two calls give 1 then 2 and leave
// the file's last ID at 2. Initialize(false) sets ID 0 instead.
TEST_F(RecordTest, InitializeNumbersTheBufferAndTakesANewIDOnlyWhenAsked) {
    auto file = Created();
    TRecord record(*file);
    record.SetRecordNumber(3);
    record.GetRecordBufferPtr()[100] = 0xAB;
    record.Initialize(true);
    EXPECT_EQ(record.GetRecordID(), 1);
    record.Initialize(true);
    EXPECT_EQ(record.GetRecordID(), 2);
    EXPECT_EQ(file->GetLastRecordID(), 2);

    record.Initialize(false);
    EXPECT_EQ(record.GetRecordID(), 0);
    EXPECT_FALSE(record.GetIsDeleted());
    // Bytes 1 to 4 of the header hold the record number in little-endian order, and the field byte
    // written before the first Initialize has been cleared.
    EXPECT_EQ(LoadLE(std::string(record.GetRecordBufferPtr().begin(), record.GetRecordBufferPtr().end()), 1, 4), 3u);
    EXPECT_EQ(record.GetRecordBufferPtr()[100], 0);
    EXPECT_FALSE(record.GetModified());
    record.CheckInvariants();
}

// Bytes 1 to 4 of a stored slot are kept only for a deleted slot, where they link to the next free
// slot. For a live slot, Read reports the buffer's own number instead.
TEST_F(RecordTest, ReadTakesItsOwnNumberForALiveRecordAndKeepsADeletedSlotsLink) {
    auto file = Created();
    std::vector<std::uint8_t> slot(FriendsRecordSize, 0);
    slot[1] = 99;  // a stale number on the disk
    slot[5] = 7;
    TRecord record(*file);
    record.SetRecordNumber(4);
    record.SetRecordID(1);  // Modified, until Read
    // Read takes ID 7 from byte 5 onward and clears the Modified mark that SetRecordID set.
    record.Read(slot.data());
    EXPECT_EQ(record.GetNextFreeRecord(), 4);
    EXPECT_EQ(record.GetRecordID(), 7);
    EXPECT_FALSE(record.GetModified());
    record.CheckInvariants();

    slot[0] = 1;  // deleted, linked to slot 99
    record.Read(slot.data());
    EXPECT_TRUE(record.GetIsDeleted());
    EXPECT_EQ(record.GetNextFreeRecord(), 99);
    record.CheckInvariants();
}

// Setters mark the buffer only when they change a stored value. SetRecordNumber never marks, and
// writing a value already held (false, ID 0, the same link twice) leaves the mark clear.
TEST_F(RecordTest, OnlyChangesMarkTheBufferModifiedAndWriteClearsTheMark) {
    auto file = Created();
    TRecord record(*file);
    record.SetRecordNumber(2);
    record.Initialize(false);
    record.SetRecordNumber(5);  // renumbering is not a change of the record
    record.SetIsDeleted(false);
    record.SetRecordID(0);
    EXPECT_FALSE(record.GetModified());

    // Clears the mark, runs one change and reports whether that change alone set it.
    const auto markedBy = [&](const std::function<void()>& change) {
        record.SetModified(false);
        change();
        return record.GetModified();
    };
    EXPECT_TRUE(markedBy([&] { record.SetRecordID(8); }));
    EXPECT_TRUE(markedBy([&] { record.SetIsDeleted(true); }));
    EXPECT_TRUE(markedBy([&] { record.SetNextFreeRecord(2); }));
    EXPECT_FALSE(markedBy([&] { record.SetNextFreeRecord(2); }));
    EXPECT_EQ(record.GetNextFreeRecord(), 2);
    EXPECT_EQ(record.GetRecordID(), 8);  // a deleted slot keeps its ID

    // The field bytes of an image come over; the header stays the buffer's own.
    std::vector<std::uint8_t> image(FriendsRecordSize, 0x11);
    // IsEqualToRecordBuffer compares the field bytes only. It turns true after the copy even
    // though the buffer's header (ID 8, deleted) still differs from the image's 0x11 bytes.
    EXPECT_FALSE(record.IsEqualToRecordBuffer(image));
    EXPECT_TRUE(markedBy([&] { record.CopyRecordBuffer(image); }));
    EXPECT_TRUE(record.IsEqualToRecordBuffer(image));
    EXPECT_FALSE(markedBy([&] { record.CopyRecordBuffer(image); }));
    EXPECT_EQ(record.GetRecordID(), 8);
    EXPECT_TRUE(record.GetIsDeleted());
    // An image of 10 bytes, which is not the record size, is rejected with invalid_argument.
    EXPECT_THROW(record.CopyRecordBuffer(std::vector<std::uint8_t>(10, 0)), std::invalid_argument);
}

TEST_F(RecordTest, AnEncryptedSlotIsEncipheredOnItsOwnAndReadsBackInClear) {
    auto file = Created(true);
    TRecord record(*file);
    record.SetRecordNumber(1);
    record.Initialize(true);
    std::vector<std::uint8_t> image(FriendsRecordSize, 0);
    image[9] = 1;
    image[10] = 'A';
    record.CopyRecordBuffer(image);

    std::vector<std::uint8_t> slot(FriendsRecordSize);
    // Write enciphers the whole buffer, header included, into the slot with the settings' data key
    // and leaves the buffer itself in clear. Read on the second buffer deciphers, so the two
    // compare equal.
    record.Write(slot.data());
    EXPECT_TRUE(record.GetModified());  // cleared by the flush once the slot reached the file
    std::vector<std::uint8_t> expected(record.GetRecordBufferPtr().begin(), record.GetRecordBufferPtr().end());
    EncryptBuffer(expected.data(), FriendsRecordSize, SupportSettings().DataKey);
    EXPECT_EQ(slot, expected);

    TRecord reread(*file);
    reread.SetRecordNumber(1);
    reread.Read(slot.data());
    EXPECT_TRUE(reread.IsEqualTo(record));
}

// Copy takes the header, the field bytes, the Modified mark and the use count. So a copy of a
// freshly initialized record is marked and counts one use.
TEST_F(RecordTest, CopyTakesEverythingAndTheUseCountNeverFallsBelowZero) {
    auto file = Created();
    TRecord record(*file);
    record.SetRecordNumber(6);
    record.Initialize(true);
    record.SetIsDeleted(true);
    record.IncUseCount();
    TRecord copy(*file);
    copy.Copy(record);
    EXPECT_TRUE(copy.IsEqualTo(record));
    EXPECT_TRUE(copy.GetModified());
    EXPECT_EQ(copy.GetUseCount(), 1);

    // The second DecUseCount finds zero and leaves it at zero rather than going negative.
    copy.DecUseCount();
    copy.DecUseCount();
    EXPECT_EQ(copy.GetUseCount(), 0);
    copy.IncUseCount();
    copy.ClearUseCount();
    EXPECT_EQ(copy.GetUseCount(), 0);
    copy.CheckInvariants();
}

// A buffer taken from the stack comes back as number 0, with no uses, not deleted, unmarked and
// all bytes zero, whatever state it was returned in.
TEST_F(RecordTest, ASpareBufferComesBackZeroedIdleAndClean) {
    auto file = Created();
    TRecordStack stack(*file);
    std::unique_ptr<TRecord> record = stack.GetNewInstance();
    record->SetRecordNumber(9);
    record->Initialize(true);
    record->CopyRecordBuffer(std::vector<std::uint8_t>(FriendsRecordSize, 0x55));
    record->SetIsDeleted(true);
    record->IncUseCount();
    stack.ReturnInstance(std::move(record));

    std::unique_ptr<TRecord> spare = stack.GetNewInstance();
    EXPECT_EQ(stack.GetCount(), 0u);
    EXPECT_EQ(spare->GetRecordNumber(), 0);
    EXPECT_EQ(spare->GetUseCount(), 0);
    EXPECT_FALSE(spare->GetModified());
    EXPECT_FALSE(spare->GetIsDeleted());
    EXPECT_TRUE(std::all_of(spare->GetRecordBufferPtr().begin(), spare->GetRecordBufferPtr().end(),
                            [](std::uint8_t byte) { return byte == 0; }));
    spare->CheckInvariants();
}

// A record needs a buffer at least as large as its header. A data file that was never created is
// refused at construction, and a size one byte short of RecordHeaderSize is refused by
// SetRecordSize.
TEST_F(RecordTest, ABufferNeedsRoomForTheRecordHeader) {
    TDataFile closed(owner);
    EXPECT_THROW(TRecord{closed}, std::invalid_argument);
    auto file = Created();
    TRecord record(*file);
    EXPECT_THROW(record.SetRecordSize(RecordHeaderSize - 1), std::invalid_argument);
}

}  // namespace
}  // namespace strata::testing_table
