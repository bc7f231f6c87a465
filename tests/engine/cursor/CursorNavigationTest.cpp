// Moving through a table in physical order and reading its records: the edges (an empty
// table, the ends, deleted records, numbers beyond the count, bookmarks of deleted records),
// a walk checked against a model of the table, and the read-ahead of consecutive records.
#include "engine/record/Record.h"
#include "tests/engine/cursor/CursorFixture.h"

#include <algorithm>
#include <random>

namespace strata::testing_cursor {
namespace {

using CursorNavigationTest = CursorTest;

// An empty table: after SetToBegin the cursor is at both BOF and EOF. Each failed read must
// overwrite the caller's buffer with zeros; the 0xAB fill before every call makes a read that left
// the buffer alone fail the comparison.
TEST_F(CursorNavigationTest, AnEmptyTableHasNoPositionAndZeroesTheBuffer) {
    TDataCursor& cursor = OpenCursor();
    EXPECT_TRUE(cursor.GetIsPhysicalNavigation());
    cursor.SetToBegin();
    EXPECT_TRUE(cursor.GetAtBOF() && cursor.GetAtEOF());
    EXPECT_EQ(cursor.GetRecordCount(), 0);
    std::vector<std::uint8_t> buffer(cursor.GetRecordSize(), 0xAB);
    const std::vector<std::uint8_t> zeros(cursor.GetRecordSize(), 0);
    EXPECT_EQ(cursor.GetNextRecord(buffer), STRATA_EOF);
    EXPECT_EQ(buffer, zeros);
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    EXPECT_EQ(cursor.GetPriorRecord(buffer), STRATA_BOF);
    EXPECT_EQ(buffer, zeros);
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    EXPECT_EQ(cursor.GetCurrentRecord(buffer), STRATA_NOCURRREC);
    EXPECT_EQ(buffer, zeros);
    cursor.SetToEnd();
    // Even at the end of an empty table, the physical and logical numbers are both 0.
    EXPECT_EQ(cursor.GetPhysicalRecordNumber(), 0);
    EXPECT_EQ(cursor.GetRecordNumber(), 0);
}

// Records 10, 20 and 30 fill slots 1 to 3. After a forward walk the cursor stands after the end,
// so GetCurrentRecord reports EOF rather than no current record.
TEST_F(CursorNavigationTest, BothEndsReadTheRecordsInSlotOrder) {
    Append({10, 20, 30});
    TDataCursor& cursor = OpenCursor();
    EXPECT_TRUE(cursor.GetAtBOF());
    EXPECT_EQ(cursor.GetCurrentRecord(), STRATA_BOF);
    EXPECT_EQ(Walk(cursor, true), (std::vector<std::int32_t>{10, 20, 30}));
    EXPECT_EQ(cursor.GetCurrentRecord(), STRATA_EOF);
    EXPECT_EQ(Walk(cursor, false), (std::vector<std::int32_t>{30, 20, 10}));

    cursor.SetToEnd();
    // From after the end, the prior record is the last one, and its logical number equals the
    // count, 3.
    EXPECT_EQ(cursor.GetPriorRecord(), STRATA_NONE);
    EXPECT_EQ(Current(cursor), 30);
    EXPECT_EQ(cursor.GetRecordNumber(), 3);
    cursor.SetToBegin();
    EXPECT_EQ(cursor.GetNextRecord(), STRATA_NONE);
    EXPECT_EQ(Current(cursor), 10);
    EXPECT_EQ(cursor.GetCurrentRecord(), STRATA_NONE);

    // count goes in as the block's capacity (5 records) and comes back as the number read (3),
    // with EOF because the table ran out first.
    std::int32_t count = 5;
    std::vector<std::uint8_t> block(std::size_t{5} * cursor.GetRecordSize(), 0xAB);
    cursor.SetToBegin();
    EXPECT_EQ(cursor.ReadRecordBlock(count, block), STRATA_EOF);
    EXPECT_EQ(count, 3);
    for (std::size_t slot = 0; slot < 5; ++slot) {
        const std::span<const std::uint8_t> record(block.data() + slot * cursor.GetRecordSize(), cursor.GetRecordSize());
        // Slot 0 holds 10 * 1, slot 2 holds 30. Slots 3 and 4, which no record reached, must be
        // zeroed, not left at 0xAB.
        if (slot < 3)
            EXPECT_EQ(AmountOf(*cursor.GetTable(), record), 10 * static_cast<int>(slot + 1));
        else
            EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

TEST_F(CursorNavigationTest, ADeletedRecordIsPassedOverAndKeepsItsNeighboursBookmarks) {
    Append({10, 20, 30});
    DeleteRecord(Writer(), 2);
    TDataCursor& cursor = OpenCursor();
    EXPECT_EQ(Walk(cursor, true), (std::vector<std::int32_t>{10, 30}));
    EXPECT_EQ(Walk(cursor, false), (std::vector<std::int32_t>{30, 10}));
    cursor.SetToEnd();
    ASSERT_EQ(cursor.GetPriorRecord(), STRATA_NONE);
    // Logical numbers count only live records, so the record in slot 3 is number 2. Its physical
    // number and its bookmark stay 3, unaffected by the deletion before it.
    EXPECT_EQ(cursor.GetRecordNumber(), 2);
    EXPECT_EQ(cursor.GetPhysicalRecordNumber(), 3);
    EXPECT_EQ(Bookmark(cursor), 3);
    EXPECT_EQ(cursor.GetActualRecordCount(), 2);
    EXPECT_EQ(cursor.GetRecordCount(), 2);
}

// Slot 3 is deleted, so live numbers 1 to 3 hold 10, 20 and 40. Numbers below 1 land on the first
// record. Numbers past the live count of 3 stand on the last record with AtEOF set:
// GetCurrentRecord then reports EOF, but Current still gives 40.
TEST_F(CursorNavigationTest, RecordNumbersBeyondTheEndsLandOnTheFirstOrLastRecord) {
    Append({10, 20, 30, 40});
    DeleteRecord(Writer(), 3);
    TDataCursor& cursor = OpenCursor();
    struct TCase {
        std::int32_t Number;
        std::int32_t Amount;
        bool AtEOF;
        TErrorCode Code;
    };
    for (const TCase& c : {TCase{-5, 10, false, STRATA_NONE}, TCase{0, 10, false, STRATA_NONE},
                           TCase{2, 20, false, STRATA_NONE}, TCase{3, 40, false, STRATA_NONE},
                           TCase{4, 40, true, STRATA_EOF}, TCase{1000, 40, true, STRATA_EOF}}) {
        SCOPED_TRACE(c.Number);
        cursor.SetToRecordNumber(c.Number);
        EXPECT_EQ(Current(cursor), c.Amount);
        EXPECT_EQ(cursor.GetAtEOF(), c.AtEOF);
        EXPECT_EQ(cursor.GetCurrentRecord(), c.Code);
        EXPECT_NO_THROW(cursor.CheckInvariants());
    }
    // From after the end, the prior record is the last one.
    EXPECT_EQ(cursor.GetPriorRecord(), STRATA_NONE);
    EXPECT_EQ(Current(cursor), 40);
}

TEST_F(CursorNavigationTest, ABookmarkOfADeletedRecordLandsOnTheNextLiveOneOrTheLast) {
    Append({10, 20, 30});
    TDataCursor& cursor = OpenCursor();
    cursor.SetToRecordNumber(2);
    const std::int32_t second = Bookmark(cursor);
    cursor.SetToRecordNumber(3);
    const std::int32_t third = Bookmark(cursor);
    DeleteRecord(Writer(), 2);
    DeleteRecord(Writer(), 3);
    // Refresh makes the cursor see the deletions made through the writer.
    cursor.Refresh();

    // Both records after slot 2 are gone, so the bookmark falls back to the last live record, 10,
    // and GoToBookmark reports false.
    EXPECT_FALSE(GoToBookmark(cursor, second));
    EXPECT_EQ(Current(cursor), 10);
    Append({40});
    cursor.Refresh();
    EXPECT_FALSE(GoToBookmark(cursor, third));
    EXPECT_EQ(Current(cursor), 40);
    EXPECT_TRUE(GoToBookmark(cursor, 1));
    EXPECT_EQ(Current(cursor), 10);
    // Bookmarks compare as their raw 4 bytes even after both records were deleted: slot 2 orders
    // before slot 3.
    EXPECT_EQ(cursor.CompareBookmarks({reinterpret_cast<const std::uint8_t*>(&second), 4},
                                      {reinterpret_cast<const std::uint8_t*>(&third), 4}),
              -1);
}

// Random tables with deleted records, walked by random steps, against a model: the live
// record numbers in slot order and the place the cursor stands at in them.
TEST_F(CursorNavigationTest, RandomWalksAgreeWithAModelOfTheTable) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<std::int32_t> live;  // record numbers; record n has Amount n
        // Between 40 and 239 slots, about a third of them deleted. Since record n has Amount n,
        // reading live[i] back checks both position and content.
        const int slots = 40 + static_cast<int>(random() % 200);
        const std::string name = "walk" + std::to_string(seed);
        CreateTable(name, CursorTableDefinition());
        TDataTable* table = nullptr;
        ASSERT_EQ(writerDirectory->OpenDataTable(name, table, false, false, false, false, false, false), 0);
        for (int n = 1; n <= slots; ++n) ASSERT_EQ(AppendRecord(*table, n), n);
        for (int n = 1; n <= slots; ++n) {
            if (random() % 3 == 0)
                DeleteRecord(*table, n);
            else
                live.push_back(n);
        }
        TDataCursor& cursor = NewCursor();
        cursor.SetTableName(name);
        cursor.OpenCursor();
        const int count = static_cast<int>(live.size());
        // Model position: -1 before the first, count after the last, else an index into live.
        int at = -1;
        for (int step = 0; step < 400; ++step) {
            const int what = static_cast<int>(random() % 6);
            TErrorCode code = STRATA_NONE;
            if (what <= 1) {
                code = cursor.GetNextRecord();
                // A step past the end keeps the model at count, and a step that reaches count must
                // report EOF.
                at = std::min(at + 1, count);
                EXPECT_EQ(code, at == count ? STRATA_EOF : STRATA_NONE);
            } else if (what <= 3) {
                code = cursor.GetPriorRecord();
                at = std::max(at - 1, -1);
                EXPECT_EQ(code, at == -1 ? STRATA_BOF : STRATA_NONE);
            } else if (what == 4) {
                // n runs from -2 to count + 1. For example, with count 25, n = -2 gives index 0,
                // and n = 26 gives 25 (after the last) with AtEOF.
                const int n = static_cast<int>(random() % (count + 4)) - 2;
                cursor.SetToRecordNumber(n);
                at = n > count ? count : std::max(n, 1) - 1;
                ASSERT_EQ(cursor.GetAtEOF(), n > count);
            } else {
                // Round trip through a bookmark of a random live record.
                const std::int32_t target = live[random() % live.size()];
                EXPECT_TRUE(GoToBookmark(cursor, target));
                at = static_cast<int>(std::find(live.begin(), live.end(), target) - live.begin());
                EXPECT_EQ(Bookmark(cursor), target);
            }
            ASSERT_EQ(cursor.GetRecordCount(), count);
            // Before the first or after the last, the cursor's numbers still name the first or
            // last live record. The model clamps to match: at = -1 stands on live[0] with record
            // number 1.
            const int standing = std::clamp(at, 0, count - 1);
            ASSERT_EQ(cursor.GetPhysicalRecordNumber(), live[standing]) << "step " << step;
            ASSERT_EQ(cursor.GetRecordNumber(), standing + 1);
            // Jumps leave code at NONE, so contents are checked after them too, including a jump
            // past the end.
            if (code == STRATA_NONE) {
                ASSERT_EQ(Current(cursor), live[standing]);
            }
            ASSERT_NO_THROW(cursor.CheckInvariants());
        }
    }
}

// A forward or backward walk reads each run of consecutive live slots with one transfer.
TEST_F(CursorNavigationTest, ReadAheadReadsEachRunOfLiveRecordsAtOnce) {
    // Deleting every third of 60 slots leaves 20 runs of two, or 40 live records.
    constexpr int Slots = 60;
    for (int n = 1; n <= Slots; ++n) AppendRecord(Writer(), n);
    int runs = 0;
    for (int n = 3; n <= Slots; n += 3) {
        DeleteRecord(Writer(), n);  // runs of two: 1-2, 4-5, ...
        ++runs;
    }
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        TDataCursor& cursor = OpenCursor();  // reads the first run, standing before it
        // The count is taken after the open, which already made its own read. Both directions
        // therefore expect one read fewer than runs: 19 for 20.
        const std::int64_t before = cursor.GetTable()->GetStatistics().DataRecordReads;
        if (!forward) cursor.SetToEnd();
        EXPECT_EQ(Walk(cursor, forward).size(), static_cast<std::size_t>(Slots - runs));
        EXPECT_EQ(cursor.GetTable()->GetStatistics().DataRecordReads - before, runs - 1);
        // The cursor is closed and dropped so that the backward pass opens a fresh one.
        cursor.CloseCursor(false);
        cursors.pop_back();
    }
}

}  // namespace
}  // namespace strata::testing_cursor
