// Physical order on its own, over a visible set with gaps: every step lands on a visible slot
// with the right ordinal, running out leaves the crack flag of that end, and a record that is
// not visible gives way to the next visible one, else the previous one.
#include "engine/cursor/PhysicalOrder.h"
#include "support/SupportFunctions.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <stdexcept>

namespace strata {
namespace {

// Slots 1 ... 12; visible: 2 3 4 7 8 11 (ordinals 1 ... 6).
class PhysicalOrderTest : public ::testing::Test {
protected:
    // Writes slots 1 to 12, then deletes six of them; the last argument follows the running count,
    // so slot n is written with n and each delete passes the count after it, from 11 down to 6.
    PhysicalOrderTest() {
        for (std::int32_t slot = 1; slot <= Slots; ++slot) Visible.PatchWritten(slot, slot, false, false, slot);
        std::int32_t live = Slots;
        for (std::int32_t slot : {1, 5, 6, 9, 10, 12}) Visible.PatchDeleted(slot, false, --live);
    }

    // Uses non-fatal checks, so one wrong step reports every field that differs, and the order's
    // own invariants are checked after each step.
    void ExpectOn(std::int32_t slot, std::int32_t ordinal, bool atBOF, bool atEOF) const {
        EXPECT_EQ(Position.PhysicalRecordNumber, slot);
        EXPECT_EQ(Position.LogicalRecordNumber, ordinal);
        EXPECT_EQ(Position.AtBOF, atBOF);
        EXPECT_EQ(Position.AtEOF, atEOF);
        EXPECT_NO_THROW(Order.CheckInvariants());
    }

    static constexpr std::int32_t Slots = 12;
    // Members are built in declaration order, so the support scope exists before Visible takes its
    // bitmaps, and it is destroyed after them.
    TSupportScope Support;  // the bitmaps come from the process pool
    TVisibleSet Visible;
    TCursorPosition Position;
    // Declared last because it keeps references to Position and Visible, which must already be
    // built.
    TPhysicalOrder Order{Position, Visible};
};

TEST_F(PhysicalOrderTest, StepsLandOnVisibleSlotsAndRunningOutLeavesTheCrackFlag) {
    struct TCase {
        const char* Name;
        std::function<void(TPhysicalOrder&)> Steps;
        std::int32_t Slot, Ordinal;
        bool AtBOF, AtEOF;
    };
    // Example: GotoFirst lands on slot 2 (ordinal 1), and Skip(3) passes 3 and 4, then jumps the
    // hidden 5 and 6 to reach slot 7 (ordinal 4).
    const TCase cases[] = {
        {"first", [](TPhysicalOrder& o) { o.GotoFirst(); }, 2, 1, false, false},
        {"last", [](TPhysicalOrder& o) { o.GotoLast(); }, 11, 6, false, false},
        {"first, 3 on over a gap", [](TPhysicalOrder& o) { o.GotoFirst(); o.Skip(3); }, 7, 4, false, false},
        {"last, 2 back over a gap", [](TPhysicalOrder& o) { o.GotoLast(); o.Skip(-2); }, 7, 4, false, false},
        {"past the end", [](TPhysicalOrder& o) { o.GotoFirst(); o.Skip(100); }, 11, 6, false, true},
        {"before the start, the largest step",
         [](TPhysicalOrder& o) { o.GotoLast(); o.Skip(std::numeric_limits<std::int32_t>::min()); }, 2, 1, true, false},
        {"the 5th record", [](TPhysicalOrder& o) { o.GotoLogicalRecordNumber(5); }, 8, 5, false, false},
        {"beyond the count", [](TPhysicalOrder& o) { o.GotoLogicalRecordNumber(99); }, 11, 6, false, true},
        {"bookmark of a visible slot",
         [](TPhysicalOrder& o) { const std::array<std::uint8_t, 4> b{8, 0, 0, 0}; o.GotoBookmark(b); }, 8, 5, false, false},
        {"bookmark of a hidden slot: the next visible",
         [](TPhysicalOrder& o) { const std::array<std::uint8_t, 4> b{9, 0, 0, 0}; o.GotoBookmark(b); }, 11, 6, false, false},
        {"reposition past the last slot: the previous visible",
         [](TPhysicalOrder& o) { o.GotoFirst(); o.Reposition(12, {}); }, 11, 6, false, false},
        {"reposition without a record: before the first",
         [](TPhysicalOrder& o) { o.GotoLast(); o.Reposition(0, {}); }, 2, 1, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a reset position, so no case depends on where the previous one
        // left the cursor.
        Position.Reset();
        c.Steps(Order);
        ExpectOn(c.Slot, c.Ordinal, c.AtBOF, c.AtEOF);
    }
}

TEST_F(PhysicalOrderTest, RecordsOfAnotherCursorBookmarksAndReadAhead) {
    // GotoRecord answers true when the slot is visible. Hidden slot 5 answers false and lands on
    // slot 7, the next visible one.
    EXPECT_TRUE(Order.GotoRecord(8, {}));
    ExpectOn(8, 5, false, false);
    EXPECT_FALSE(Order.GotoRecord(5, {}));  // hidden here: the cursor goes on to the next
    ExpectOn(7, 4, false, false);

    std::array<std::uint8_t, PhysicalBookmarkSize> at7{};
    Order.GetBookmark(at7);
    Order.GotoLast();
    std::array<std::uint8_t, PhysicalBookmarkSize> at11{};
    Order.GetBookmark(at11);
    // Bookmarks compare in slot order, so slot 7's comes before slot 11's. A 3-byte bookmark is
    // shorter than PhysicalBookmarkSize and throws.
    EXPECT_LT(Order.CompareBookmarks(at7, at11), 0);
    EXPECT_EQ(Order.CompareBookmarks(at11, at11), 0);
    EXPECT_THROW(Order.CompareBookmarks(std::span(at7).first(3), at11), std::invalid_argument);

    // Consecutive visible slots from the current one in the direction of travel, at least 1.
    Order.GotoFirst();
    // From slot 2 going forward, slots 2, 3 and 4 are consecutive; hidden slot 5 ends the run at
    // 3, and a limit of 2 caps it at 2.
    EXPECT_EQ(Order.CountReadAhead(10, true), 3);   // 2 3 4
    EXPECT_EQ(Order.CountReadAhead(2, true), 2);
    EXPECT_EQ(Order.CountReadAhead(10, false), 1);  // slot 1 is hidden
    Order.Skip(2);
    // After Skip(2) the cursor is on slot 4, and going back it counts 4, 3 and 2. Slot 1 is
    // hidden, so the run stops at 3.
    EXPECT_EQ(Order.CountReadAhead(10, false), 3);  // 4 3 2
}

TEST(PhysicalOrderEmptyTest, NothingVisibleLeavesNoPosition) {
    TSupportScope support;
    TVisibleSet visible;
    TCursorPosition position;
    TPhysicalOrder order(position, visible);
    for (const auto& step : std::initializer_list<std::function<void()>>{
             [&] { order.GotoFirst(); }, [&] { order.GotoLast(); }, [&] { order.Skip(1); },
             [&] { order.GotoLogicalRecordNumber(1); }, [&] { order.Reposition(3, {}); }}) {
        // Each step starts from a made-up position on slot 3, so a step that never touched the
        // position would fail the checks below.
        position = TCursorPosition{.LogicalRecordNumber = 2, .PhysicalRecordNumber = 3};
        step();
        // With nothing visible, both crack flags are set together and no slot is current.
        EXPECT_TRUE(position.AtBOF && position.AtEOF);
        EXPECT_EQ(position.PhysicalRecordNumber, 0);
        EXPECT_EQ(order.GetPhysicalRecordNumber(), 0);
        EXPECT_NO_THROW(order.CheckInvariants());
    }
}

}  // namespace
}  // namespace strata
