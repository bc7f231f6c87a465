// The set of records a cursor can see: the live slots (from the record-status index), within
// the range, as FilterBitmap, and its count. A page read that finds the table changed
// underneath restarts the rebuild from the beginning: the lock that found the change is held
// from then on, so the second pass reads a settled table.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/index/IndexFile.h"
#include "engine/index/Page.h"
#include "engine/table/DataTable.h"

namespace strata {

void TDataCursor::RefreshRangeAndFilters() {
    UpdateAllFilters();
    RebuildFilterBitmap();
}

void TDataCursor::UpdateAllFilters() {
    if (UpdatingFilters) return;
    UpdatingFilters = true;
    TRunAtExit done([this] { UpdatingFilters = false; });
    do {
        FilterBitmap->SetNumOfBits(Table->GetPhysicalRecordsUsed());
        RangeBitmap->SetNumOfBits(0);
    } while (!UpdateDeletedBitmap());
}

bool TDataCursor::UpdateDeletedBitmap() {
    const std::int32_t slots = Table->GetPhysicalRecordsUsed();
    DeletedBitmap->SetNumOfBits(slots);
    if (GetActualRecordCount() == slots) {
        DeletedBitmap->SetBits();
        return true;
    }
    // The deleted slots are the keys [1, any record ID]; the live ones are the rest.
    TKeyBuffer low{};
    low[0] = 1;
    TKeyBuffer high = low;
    RecordStatusKeys.SetHighBytes(high, 1);
    bool changed = false;
    NavigateIndexedRecords(RecordStatusKeys, low, high, changed, *DeletedBitmap);
    if (changed) return false;
    DeletedBitmap->NotBits();
    return true;
}

void TDataCursor::RebuildFilterBitmap() {
    FilterBitmap->Assign(*DeletedBitmap);
    // Without range or filter every live record is visible: the header counts them.
    VisibleCount = GetActualRecordCount();
}

void TDataCursor::NavigateIndexedRecords(const TIndexKeys& keys, const TKeyBuffer& low, const TKeyBuffer& high,
                                         bool& changed, TRecordsBitmap& bitmap) {
    bitmap.ClearBits();
    changed = false;
    const std::uint16_t keySize = keys.GetKeySize();
    if (keys.CompareKeys(low.data(), high.data(), keySize) > 0) return;
    TIndexFile& indexFile = Table->GetIndexFile();
    TCursorIndexPath path(*this, keys.GetSlot());
    TPinnedPage page;
    if (!indexFile.GetRootPage(path, page, changed) || page->GetKeyCount() == 0) return;
    int pos = 0;
    std::int32_t ordinal = 0;
    for (int level = 1;; ++level) {
        page->BeginRangeScan(low.data(), pos, ordinal);
        if (page->IsLeaf()) break;
        if (level >= MaxIndexLevels) indexFile.RaiseTableError(STRATA_INDEXCORRUPT);
        const std::int32_t child = page->GetRecordNumber(pos);
        if (!indexFile.GetPage(path, child, page)) {
            changed = true;
            return;
        }
    }
    // The leaf's keys may all lie below low: the first key at or above it is on the right.
    if (keys.CompareKeys(page->GetKey(pos), low.data(), keySize) < 0) {
        const std::int32_t right = page->GetRightPageNumber();
        if (right == 0) return;
        if (!indexFile.GetPage(path, right, page)) {
            changed = true;
            return;
        }
        pos = 1;
        if (page->GetKeyCount() == 0 || keys.CompareKeys(page->GetKey(pos), low.data(), keySize) < 0) return;
    }
    while (page->FilterSetIndexedBits(high.data(), pos, bitmap)) {
        const std::int32_t right = page->GetRightPageNumber();
        if (right == 0) return;
        if (!indexFile.GetPage(path, right, page)) {
            changed = true;
            bitmap.ClearBits();
            return;
        }
        pos = 1;
    }
}

}  // namespace strata
