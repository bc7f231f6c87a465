// TVisibleSet: the records one cursor can see, as bitmaps over the table's record slots
// (bit n <=> slot n): the live slots, the slots inside the key range, the slots every active
// filter accepts, and their intersection, the visible set, with its count.
//
// Filling the live, range and accepted bitmaps is the cursor's (it knows the index walks,
// the filters and how a read finds the table changed); this class keeps the intersection
// right: rebuilt whole after the cursor refilled them, patched one bit at a time after the
// cursor's own writes (a rebuild per write would copy the whole set every time).
//
// `ranged` is given by the owner on every call: whether a key range limits the set.
// `Filtered` is the set's own state (SetFiltered): whether active filters limit it.
// Invariants (CheckInvariants), between operations:
//   - the visible and live bitmaps have the same size; the range bitmap has that size while
//     ranged and 0 bits otherwise; the accepted bitmap that size while filtered and 0 bits
//     otherwise;
//   - visible bit n == live bit n && (!ranged || range bit n) && (!filtered || accepted bit
//     n), for every n;
//   - the count is the visible bitmap's set bits. Without a range and a filter it is the
//     table's live count (the index header's), which is the live bitmap's set bits as well.
// States: empty (0 bits, count 0, not filtered: a closed cursor) or sized to the table.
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
    const TRecordsBitmap& GetAccepted() const { return *Accepted; }
    bool GetFiltered() const { return Filtered; }
    std::int32_t GetCount() const { return Count; }
    std::int32_t GetSize() const { return Visible->GetNumOfBits(); }

    // The bitmaps the owner refills before Rebuild.
    TRecordsBitmap& LiveToFill() { return *Live; }
    TRecordsBitmap& RangeToFill() { return *Range; }
    // Whether filters limit the set; without, the accepted bitmap goes to 0 bits. With, the
    // owner fills it (AcceptedToFill) before the next Rebuild.
    void SetFiltered(bool filtered);
    TRecordsBitmap& AcceptedToFill() { return *Accepted; }
    // The size of the set about to be refilled.
    void Resize(std::int32_t slots) { Visible->SetNumOfBits(slots); }

    // The visible set again from the live and range bitmaps; `liveCount` is the table's count
    // of live records.
    void Rebuild(bool ranged, std::int32_t liveCount);
    // Record n written (appended or modified): live now, inside the range when `inRange`; the
    // set grows to `slots` first.
    void PatchWritten(std::int32_t recordNumber, std::int32_t slots, bool ranged, bool inRange, std::int32_t liveCount);
    // Record n's acceptance by the filters after the cursor wrote it, patched before the
    // write itself (PatchWritten) and grown to `slots` with it; nothing when not filtered.
    void PatchAccepted(std::int32_t recordNumber, std::int32_t slots, bool accepted);
    // Record n deleted.
    void PatchDeleted(std::int32_t recordNumber, bool ranged, std::int32_t liveCount);
    // Back to empty.
    void Clear();

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants(bool ranged) const;

private:
    // Visible bit n, and the count with it, after its live, range or accepted bits changed.
    void PatchVisibleBit(std::int32_t recordNumber, bool ranged, std::int32_t liveCount);
    // Whether the count is counted, not the table's live count.
    bool Counted(bool ranged) const { return ranged || Filtered; }

    TPooledRecordsBitmap Visible;
    TPooledRecordsBitmap Live;
    TPooledRecordsBitmap Range;
    TPooledRecordsBitmap Accepted;
    bool Filtered = false;
    std::int32_t Count = 0;
};

}  // namespace strata
