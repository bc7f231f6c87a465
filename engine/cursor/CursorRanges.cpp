// Key ranges: limiting an index-order cursor to the keys between two bounds (the range itself
// is the index order's), and the range's share of the visible set.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <stdexcept>

namespace strata {

void TDataCursor::SetRange(bool isKey, std::span<const std::uint8_t> low, std::uint8_t lowFieldCount,
                           std::span<const std::uint8_t> high, std::uint8_t highFieldCount) {
    TCursorReadScope scope(*this);
    ReadLockTable();
    if (GetIsPhysicalNavigation()) return;
    // A bound of fewer fields than the key (and every bound of a non-unique index, whose keys
    // end in the record ID) stands for all keys that begin with it.
    const auto bound = [this, isKey](std::span<const std::uint8_t> data, std::uint8_t fieldCount, bool lowest) {
        TKeyBuffer key{};
        if (isKey) {
            if (data.size() < Keys.GetKeySize()) throw std::invalid_argument("range bound shorter than a key");
            std::copy_n(data.begin(), Keys.GetKeySize(), key.begin());
        } else {
            if (data.size() < Format.GetRecordSize()) throw std::invalid_argument("range bound shorter than a record");
            Keys.GetKeyValues(data, key);
        }
        const std::uint8_t keyFields = Keys.GetKeyFieldCount();
        if ((fieldCount > 0 && fieldCount < keyFields) || !Keys.GetUnique()) {
            const std::uint16_t length = Keys.GetFieldsLength(fieldCount == 0 ? keyFields : fieldCount);
            if (lowest != Keys.GetDescending())
                Keys.SetLowBytes(key, length);
            else
                Keys.SetHighBytes(key, length);
        }
        return key;
    };
    const TKeyBuffer begin = bound(low, lowFieldCount, true);
    const TKeyBuffer end = bound(high, highFieldCount, false);
    IndexOrder.SetRangeBegin(begin);
    IndexOrder.SetRangeEnd(end);
    IndexOrder.ActivateRange();
    RefreshRangeAndFilters();
    InternalReposition();
}

void TDataCursor::ResetRange() {
    TCursorReadScope scope(*this);
    ReadLockTable();
    if (GetIsPhysicalNavigation()) return;
    IndexOrder.CancelRange(GetActualRecordCount());
    RefreshRangeAndFilters();
    InternalReposition();
}

void TDataCursor::UpdateRange() {
    if (UpdatingFilters || UpdatingRange) return;
    UpdatingRange = true;
    TRunAtExit done([this] { UpdatingRange = false; });
    IndexOrder.UpdateRangeOrdinals(GetActualRecordCount());
}

bool TDataCursor::UpdateRangeBitmap() {
    TRecordsBitmap& rangeBitmap = Visible.RangeToFill();
    if (!IndexOrder.GetRangeActive()) {
        rangeBitmap.SetNumOfBits(0);
        return true;
    }
    rangeBitmap.SetNumOfBits(Visible.GetSize());
    return IndexOrder.FillRangeBitmap(rangeBitmap, GetActualRecordCount(), Format.GetLanguageID() == 0);
}

}  // namespace strata
