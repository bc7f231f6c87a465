// The visible set after the cursor's own write: the written record's bits are patched in
// place instead of rebuilding the set from the indexes (another cursor's writes are absorbed
// by a rebuild, CursorChangeDetection.cpp). Both orders keep their bitmaps, and index order
// the range's ordinals, which a write moves.
//
// Invariant kept: FilterBitmap is DeletedBitmap (the live slots), and RangeBitmap with it
// while a range is active, bit for bit; so one record's write changes one bit of it, and the
// visible count by at most one, instead of a copy of the whole set per write.
#include "engine/cursor/DataCursor.h"
#include "engine/table/DataTable.h"

namespace strata {

void TDataCursor::RefreshRangeAndFilterUpdate(std::int32_t recordNumber, std::span<const std::uint8_t> record) {
    const std::int32_t slots = Table->GetPhysicalRecordsUsed();
    FilterBitmap->SetNumOfBits(slots);
    DeletedBitmap->SetNumOfBits(slots);
    DeletedBitmap->SetBit(recordNumber);
    if (RangeActive) {
        RangeBitmap->SetNumOfBits(slots);
        TKeyBuffer key;
        Keys.GetKeyValues(record, key);
        const std::uint16_t size = Keys.GetKeySize();
        const bool inside = Keys.CompareKeys(key.data(), RangeBegin.data(), size) >= 0 &&
                            Keys.CompareKeys(key.data(), RangeEnd.data(), size) <= 0;
        if (inside)
            RangeBitmap->SetBit(recordNumber);
        else
            RangeBitmap->ClearBit(recordNumber);
    }
    UpdateRangeOrdinals();
    PatchFilterBit(recordNumber);
}

void TDataCursor::RefreshRangeAndFilterDelete(std::int32_t recordNumber) {
    if (recordNumber <= DeletedBitmap->GetNumOfBits()) DeletedBitmap->ClearBit(recordNumber);
    if (RangeActive && recordNumber <= RangeBitmap->GetNumOfBits()) RangeBitmap->ClearBit(recordNumber);
    UpdateRangeOrdinals();
    PatchFilterBit(recordNumber);
}

void TDataCursor::PatchFilterBit(std::int32_t recordNumber) {
    FilterBitmap->SetNumOfBits(DeletedBitmap->GetNumOfBits());
    if (recordNumber <= FilterBitmap->GetNumOfBits()) {
        const bool visible = DeletedBitmap->IsBitSet(recordNumber) &&
                             (!RangeActive || (recordNumber <= RangeBitmap->GetNumOfBits() &&
                                               RangeBitmap->IsBitSet(recordNumber)));
        const bool wasVisible = FilterBitmap->IsBitSet(recordNumber);
        if (visible)
            FilterBitmap->SetBit(recordNumber);
        else
            FilterBitmap->ClearBit(recordNumber);
        if (RangeActive) VisibleCount += static_cast<std::int32_t>(visible) - static_cast<std::int32_t>(wasVisible);
    }
    // Without a range every live record is visible: the header counts them.
    if (!RangeActive) VisibleCount = GetActualRecordCount();
}

}  // namespace strata
