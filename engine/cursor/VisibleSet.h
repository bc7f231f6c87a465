// TVisibleSet: the records one cursor can see, as bitmaps over the table's record slots
// (bit n <=> slot n): the live slots, the slots inside the key range, and their
// intersection, the visible set, with its count. A further condition on visibility arrives
// as one more bitmap intersected in Rebuild and patched in PatchVisibleBit.
//
// Filling the live and range bitmaps from the indexes is the cursor's (it knows the index
// walks and how a page read finds the table changed); this class keeps the intersection
// right: rebuilt whole after the cursor refilled them, patched one bit at a time after the
// cursor's own writes (a rebuild per write would copy the whole set every time).
//
// `ranged` is given by the owner on every call: whether a key range limits the set.
// Invariants (CheckInvariants), between operations:
//   - the visible and live bitmaps have the same size; the range bitmap has that size while
//     ranged and 0 bits otherwise;
//   - visible bit n == live bit n && (!ranged || range bit n), for every n;
//   - the count is the visible bitmap's set bits. Without a range it is the table's live
//     count (the index header's), which is the live bitmap's set bits as well.
// States: empty (0 bits, count 0: a closed cursor) or sized to the table.
#pragma once

#include "support/RecordsBitmapStack.h"

#include <cstdint>

namespace strata {

class TVisibleSet {
public:
    TVisibleSet() = default;
    TVisibleSet(const TVisibleSet&) = delete;
    TVisibleSet& operator=(const TVisibleSet&) = delete;

    const TRecordsBitmap& GetVisible() const { return *Visible; }
    const TRecordsBitmap& GetLive() const { return *Live; }
    const TRecordsBitmap& GetRange() const { return *Range; }
    std::int32_t GetCount() const { return Count; }
    std::int32_t GetSize() const { return Visible->GetNumOfBits(); }

    // The bitmaps the owner refills before Rebuild.
    TRecordsBitmap& LiveToFill() { return *Live; }
    TRecordsBitmap& RangeToFill() { return *Range; }
    // The size of the set about to be refilled.
    void Resize(std::int32_t slots) { Visible->SetNumOfBits(slots); }

    // The visible set again from the live and range bitmaps; `liveCount` is the table's count
    // of live records.
    void Rebuild(bool ranged, std::int32_t liveCount);
    // Record n written (appended or modified): live now, inside the range when `inRange`; the
    // set grows to `slots` first.
    void PatchWritten(std::int32_t recordNumber, std::int32_t slots, bool ranged, bool inRange, std::int32_t liveCount);
    // Record n deleted.
    void PatchDeleted(std::int32_t recordNumber, bool ranged, std::int32_t liveCount);
    // Back to empty.
    void Clear();

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants(bool ranged) const;

private:
    // Visible bit n, and the count with it, after its live and range bits changed.
    void PatchVisibleBit(std::int32_t recordNumber, bool ranged, std::int32_t liveCount);

    TPooledRecordsBitmap Visible;
    TPooledRecordsBitmap Live;
    TPooledRecordsBitmap Range;
    std::int32_t Count = 0;
};

}  // namespace strata
