// The visible set after the cursor's own write: the written record's bits are patched in
// place instead of rebuilding the set from the indexes (another cursor's writes are absorbed
// by a rebuild, CursorChangeDetection.cpp). Both orders keep their bitmaps, and index order
// the range's ordinals, which a write moves.
#include "engine/cursor/DataCursor.h"
#include "engine/table/DataTable.h"

namespace strata {

void TDataCursor::RefreshRangeAndFilterUpdate(std::int32_t recordNumber, std::span<const std::uint8_t> record) {
    bool inside = false;
    if (RangeActive) {
        TKeyBuffer key;
        Keys.GetKeyValues(record, key);
        const std::uint16_t size = Keys.GetKeySize();
        inside = Keys.CompareKeys(key.data(), RangeBegin.data(), size) >= 0 &&
                 Keys.CompareKeys(key.data(), RangeEnd.data(), size) <= 0;
    }
    UpdateRangeOrdinals();
    Visible.PatchWritten(recordNumber, Table->GetPhysicalRecordsUsed(), RangeActive, inside, GetActualRecordCount());
}

void TDataCursor::RefreshRangeAndFilterDelete(std::int32_t recordNumber) {
    UpdateRangeOrdinals();
    Visible.PatchDeleted(recordNumber, RangeActive, GetActualRecordCount());
}

}  // namespace strata
