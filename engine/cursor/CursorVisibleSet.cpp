// Filling the cursor's visible set (TVisibleSet) from the indexes: the live slots (from the
// record-status index), the range (CursorRanges.cpp) and each active filter's records
// (CursorFilters.cpp), then the set rebuilt. A page or record read that finds the table changed
// underneath restarts the rebuild from the beginning: the lock that found the change is held
// from then on, so the second pass reads a settled table.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/index/IndexIntervals.h"
#include "engine/table/DataTable.h"

namespace strata {

void TDataCursor::RefreshRangeAndFilters() {
    UpdateRange();
    UpdateAllFilters();
    RebuildFilterBitmap();
}

void TDataCursor::UpdateAllFilters() {
    if (UpdatingFilters) return;
    UpdatingFilters = true;
    TRunAtExit done([this] { UpdatingFilters = false; });
    for (bool restarted = false;; restarted = true) {
        Visible.Resize(Table->GetPhysicalRecordsUsed());
        if (UpdateRangeBitmap() && UpdateDeletedBitmap() && UpdateActiveFilters()) {
            // The range's ordinals were counted before the change came to light.
            if (restarted) IndexOrder.UpdateRangeOrdinals(GetActualRecordCount());
            return;
        }
    }
}

bool TDataCursor::UpdateDeletedBitmap() {
    const std::int32_t slots = Table->GetPhysicalRecordsUsed();
    TRecordsBitmap& live = Visible.LiveToFill();
    live.SetNumOfBits(slots);
    if (GetActualRecordCount() == slots) {
        live.SetBits();
        return true;
    }
    // The deleted slots are the keys [1, any record ID]; the live ones are the rest.
    TKeyBuffer low{};
    low[0] = 1;
    TKeyBuffer high = low;
    RecordStatusKeys.SetHighBytes(high, 1);
    TCursorIndexPath path(FileReads, RecordStatusIndexSlot);
    bool changed = false;
    NavigateIndexedRecords(Table->GetIndexFile(), path, low.data(), high.data(), changed, live);
    if (changed) return false;
    live.NotBits();
    return true;
}

}  // namespace strata
