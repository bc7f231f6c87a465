// The visible set after the cursor's own write: the written record's bits are patched in
// place instead of rebuilding the set from the indexes (another cursor's writes are absorbed
// by a rebuild, CursorChangeDetection.cpp): one bit of each active filter (the filter asked
// about the new image), of the live and range bitmaps, and of the set. Both orders keep their
// bitmaps, and index order the range's ordinals, which a write moves.
#include "engine/cursor/DataCursor.h"
#include "engine/table/DataTable.h"

namespace strata {

void TDataCursor::RefreshRangeAndFilterUpdate(std::int32_t recordNumber, std::span<const std::uint8_t> record) {
    const bool ranged = IndexOrder.GetRangeActive();
    bool inside = false;
    if (ranged) {
        TKeyBuffer key;
        Keys.GetKeyValues(record, key);
        inside = IndexOrder.RangeHolds(key);
    }
    IndexOrder.UpdateRangeOrdinals(GetActualRecordCount());
    const std::int32_t slots = Table->GetPhysicalRecordsUsed();
    Visible.PatchAccepted(recordNumber, slots, PatchFiltersWritten(recordNumber, slots, record));
    Visible.PatchWritten(recordNumber, slots, ranged, inside, GetActualRecordCount());
}

void TDataCursor::RefreshRangeAndFilterDelete(std::int32_t recordNumber) {
    IndexOrder.UpdateRangeOrdinals(GetActualRecordCount());
    PatchFiltersDeleted(recordNumber);
    Visible.PatchAccepted(recordNumber, Visible.GetSize(), false);
    Visible.PatchDeleted(recordNumber, IndexOrder.GetRangeActive(), GetActualRecordCount());
}

}  // namespace strata
