/*
 * Walks a cursor position through the visible set in slot order, keeping PhysicalRecordNumber on a
 * visible slot and LogicalRecordNumber on its rank among the visible slots. Stepping calls hand
 * both numbers to the bitmap's GetNextBitsSet or GetPreviousBitsSet, which move them together.
 * Jumps to a given slot (bookmarks, GotoRecord, Reposition) end in GotoNearest, which snaps onto a
 * visible slot and recounts the rank. Position and Visible are borrowed, so each call sees the
 * visible set as it is at that moment.
 */
#include "engine/cursor/PhysicalOrder.h"

#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace strata {

namespace {

// Reads the slot that GetBookmark stored, in the same byte order; a span of fewer than four bytes
// throws std::invalid_argument before any read.
std::int32_t BookmarkedRecordNumber(std::span<const std::uint8_t> bookmark) {
    if (bookmark.size() < PhysicalBookmarkSize) throw std::invalid_argument("bookmark too short");
    std::int32_t recordNumber = 0;
    std::memcpy(&recordNumber, bookmark.data(), PhysicalBookmarkSize);
    return recordNumber;
}

}  // namespace

void TPhysicalOrder::Reset() { Position.Reset(); }

void TPhysicalOrder::GotoFirst() {
    if (GetRecordCount() <= 0) return Reset();
    Position.AtBOF = Position.AtEOF = false;
    Position.PhysicalRecordNumber = 0;
    Position.LogicalRecordNumber = 0;
    if (!Visible.GetVisible().GetNextBitsSet(Position.PhysicalRecordNumber, 1, Position.LogicalRecordNumber)) Reset();
}

void TPhysicalOrder::GotoLast() {
    if (GetRecordCount() <= 0) return Reset();
    Position.AtBOF = Position.AtEOF = false;
    // Starting one past both ends means one step back lands on the last visible slot, with a rank
    // equal to the count: with slots 2, 5 and 9 visible out of 10, the walk starts at 11 and 4 and
    // ends on 9 and 3.
    Position.PhysicalRecordNumber = Visible.GetVisible().GetNumOfBits() + 1;
    Position.LogicalRecordNumber = GetRecordCount() + 1;
    if (!Visible.GetVisible().GetPreviousBitsSet(Position.PhysicalRecordNumber, 1, Position.LogicalRecordNumber))
        Reset();
}

void TPhysicalOrder::Skip(std::int32_t count) {
    if (count == 0) return;
    if (GetRecordCount() <= 0) return Reset();
    if (count > 0) {
        if (!Visible.GetVisible().GetNextBitsSet(Position.PhysicalRecordNumber, count, Position.LogicalRecordNumber)) {
            Position.AtEOF = true;
            Position.AtBOF = false;
        }
    } else {
        // Negating INT32_MIN would overflow, so the step back is capped at INT32_MAX, which is
        // more than any slot count.
        const std::int32_t back = count == std::numeric_limits<std::int32_t>::min()
                                      ? std::numeric_limits<std::int32_t>::max()
                                      : -count;
        if (!Visible.GetVisible().GetPreviousBitsSet(Position.PhysicalRecordNumber, back, Position.LogicalRecordNumber)) {
            Position.AtBOF = true;
            Position.AtEOF = false;
        }
    }
}

void TPhysicalOrder::GotoLogicalRecordNumber(std::int32_t logicalNumber) {
    if (GetRecordCount() <= 0) return Reset();
    Position.AtBOF = Position.AtEOF = false;
    Position.PhysicalRecordNumber = 0;
    Position.LogicalRecordNumber = 0;
    // Fewer visible records than asked for: the walk stops on the last one.
    if (!Visible.GetVisible().GetNextBitsSet(Position.PhysicalRecordNumber, logicalNumber, Position.LogicalRecordNumber))
        Position.AtEOF = true;
    // A walk that found no visible slot leaves the slot at 0, which is no position.
    if (Position.PhysicalRecordNumber == 0) Reset();
}

// Counts the run of visible slots from the current one in the chosen direction, up to maximum:
// with slots 5, 6 and 7 visible and 8 not, going forward from 5 gives 3. The result is never below
// 1.
std::int32_t TPhysicalOrder::CountReadAhead(std::int32_t maximum, bool forward) const {
    const TRecordsBitmap& visible = Visible.GetVisible();
    const std::int32_t step = forward ? 1 : -1;
    std::int32_t count = 0;
    for (std::int32_t n = Position.PhysicalRecordNumber;
         count < maximum && n >= 1 && n <= visible.GetNumOfBits() && visible.IsBitSet(n); n += step)
        ++count;
    return std::max(count, 1);
}

std::int32_t TPhysicalOrder::GetPhysicalRecordNumber() const {
    return GetRecordCount() == 0 ? 0 : Position.PhysicalRecordNumber;
}

void TPhysicalOrder::GetBookmark(std::span<std::uint8_t> bookmark) const {
    if (bookmark.size() < PhysicalBookmarkSize) throw std::invalid_argument("bookmark buffer too short");
    std::memcpy(bookmark.data(), &Position.PhysicalRecordNumber, PhysicalBookmarkSize);
}

int TPhysicalOrder::CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
    const std::int32_t left = BookmarkedRecordNumber(a);
    const std::int32_t right = BookmarkedRecordNumber(b);
    return left < right ? -1 : (left > right ? 1 : 0);
}

void TPhysicalOrder::GotoBookmark(std::span<const std::uint8_t> bookmark) {
    GotoSlot(BookmarkedRecordNumber(bookmark));
}

bool TPhysicalOrder::GotoRecord(std::int32_t recordNumber, std::span<const std::uint8_t> /*record*/) {
    GotoSlot(recordNumber);
    // True only when the cursor lands on the very slot asked for. A hidden slot moves the cursor
    // to a neighbour and gives false, as does slot 0, which moves nothing.
    return recordNumber != 0 && Position.PhysicalRecordNumber == recordNumber;
}

void TPhysicalOrder::Reposition(std::int32_t recordNumber, std::span<const std::uint8_t> /*record*/) {
    // Without a record to keep the cursor goes before the first one.
    if (recordNumber == 0) {
        Position.AtBOF = true;
        Position.AtEOF = false;
    }
    // For slot 0, GotoNearest clamps to slot 1 and settles on the first visible record with AtBOF
    // still set; any other slot keeps the flags as they were.
    Position.PhysicalRecordNumber = recordNumber;
    GotoNearest();
}

void TPhysicalOrder::GotoSlot(std::int32_t recordNumber) {
    if (recordNumber == 0) return;
    Position.AtBOF = Position.AtEOF = false;
    Position.PhysicalRecordNumber = recordNumber;
    GotoNearest();
}

void TPhysicalOrder::GotoNearest() {
    const TRecordsBitmap& visible = Visible.GetVisible();
    if (GetRecordCount() <= 0 || visible.GetNumOfBits() == 0) return Reset();
    // Slots past the end clamp to the last slot and slots below 1 clamp to slot 1; the searches
    // move position, and passed only takes their count.
    std::int32_t position = std::clamp(Position.PhysicalRecordNumber, 1, visible.GetNumOfBits());
    std::int32_t passed = 0;
    if (!visible.IsBitSet(position) && !visible.GetNextBitsSet(position, 1, passed) &&
        !visible.GetPreviousBitsSet(position, 1, passed))
        return Reset();
    // With slots 2, 5 and 9 visible out of 10 and a count of 3, slot 9 lies past the middle, so 3
    // minus the 0 set bits after it gives 3. Slot 2 takes the 0 set bits before it, plus 1. The
    // upper branch needs Count to equal the visible bitmap's set bits.
    Position.PhysicalRecordNumber = position;
    // Counted from the nearer end: a write leaves the cursor on the record it wrote, most
    // often the last one, and counting from the first each time would make a run of appends
    // cost the square of their number.
    Position.LogicalRecordNumber = position > visible.GetNumOfBits() / 2
                                       ? Visible.GetCount() - visible.GetFollowingTotalBitsSet(position + 1)
                                       : visible.GetPreviousTotalBitsSet(position) + 1;
}

void TPhysicalOrder::CheckInvariants() const {
    const TRecordsBitmap& visible = Visible.GetVisible();
    const std::int32_t slot = Position.PhysicalRecordNumber;
    // Both flags set means no position, and both numbers must be 0; one flag alone still leaves
    // the cursor on a visible record with its rank.
    if (Position.AtBOF && Position.AtEOF) {
        STRATA_ASSERT(slot == 0 && Position.LogicalRecordNumber == 0, "TPhysicalOrder: no position, but a record");
        return;
    }
    STRATA_ASSERT(slot >= 1 && slot <= visible.GetNumOfBits() && visible.IsBitSet(slot),
                  "TPhysicalOrder: the cursor stands on a record it cannot see");
    STRATA_ASSERT(Position.LogicalRecordNumber == visible.GetPreviousTotalBitsSet(slot) + 1,
                  "TPhysicalOrder: LogicalRecordNumber does not count the visible records up to the current one");
}

}  // namespace strata
