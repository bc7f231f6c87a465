// Key ranges: limiting an index-order cursor to the keys between two bounds, the ordinals of
// the range's first and last keys (its record count and numbers come from them), and the
// range's records as the visible set's range bitmap. Counting costs two descents; the bitmap
// of a range that holds most of the table is built from the smaller complement where key
// bounds can be stepped by byte arithmetic (tables without a language).
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/index/IndexIntervals.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <stdexcept>

namespace strata {

namespace {

void CopyBound(std::span<const std::uint8_t> key, std::uint16_t keySize, TKeyBuffer& bound) {
    if (key.size() < keySize) throw std::invalid_argument("range bound shorter than a key");
    bound.fill(0);
    std::copy_n(key.begin(), keySize, bound.begin());
}

}  // namespace

void TDataCursor::SetBeginIndexRange(std::span<const std::uint8_t> key) {
    CopyBound(key, Keys.GetKeySize(), RangeBegin);
}

void TDataCursor::SetEndIndexRange(std::span<const std::uint8_t> key) {
    CopyBound(key, Keys.GetKeySize(), RangeEnd);
}

void TDataCursor::ActivateRange() { RangeActive = !GetIsPhysicalNavigation(); }

void TDataCursor::CancelRange() {
    RangeBegin.fill(0x00);
    RangeEnd.fill(0xFF);
    RangeFirst = 1;
    RangeLast = GetActualRecordCount();
    RangeActive = false;
}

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
            CopyBound(data, Keys.GetKeySize(), key);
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
    SetBeginIndexRange(begin);
    SetEndIndexRange(end);
    ActivateRange();
    RefreshRangeAndFilters();
    InternalReposition();
}

void TDataCursor::ResetRange() {
    TCursorReadScope scope(*this);
    ReadLockTable();
    if (GetIsPhysicalNavigation()) return;
    CancelRange();
    RefreshRangeAndFilters();
    InternalReposition();
}

void TDataCursor::UpdateRange() {
    if (UpdatingFilters || UpdatingRange) return;
    UpdatingRange = true;
    TRunAtExit done([this] { UpdatingRange = false; });
    UpdateRangeOrdinals();
}

void TDataCursor::UpdateRangeOrdinals() {
    if (GetIsPhysicalNavigation() || !RangeActive) {
        RangeFirst = 1;
        RangeLast = GetActualRecordCount();
        return;
    }
    TCursorIndexPath path(*this, IndexPos);
    TKeyOrdinals ordinals;
    bool changed = false;
    do {
        ordinals = GetKeyIntervalOrdinals(Table->GetIndexFile(), path, RangeBegin.data(), RangeEnd.data(), changed);
    } while (changed);
    RangeFirst = ordinals.First;
    RangeLast = ordinals.Last;
}

// An empty interval between two neighbouring keys has RangeLast = RangeFirst - 1.
std::int32_t TDataCursor::GetRangeCount() const {
    if (RangeFirst <= 0 || RangeLast <= 0) return 0;
    return std::max(RangeLast - RangeFirst + 1, 0);
}

std::int32_t TDataCursor::CountIndexedRecords(const TKeyBuffer& low, const TKeyBuffer& high, bool& changed) {
    TCursorIndexPath path(*this, IndexPos);
    return strata::CountIndexedRecords(Table->GetIndexFile(), path, low.data(), high.data(), changed);
}

bool TDataCursor::UpdateRangeBitmap() {
    TRecordsBitmap& rangeBitmap = Visible.RangeToFill();
    if (!RangeActive) {
        rangeBitmap.SetNumOfBits(0);
        return true;
    }
    rangeBitmap.SetNumOfBits(Visible.GetSize());
    bool changed = false;
    const std::int32_t inRange = GetRangeCount();
    if (Format.GetLanguageID() != 0 || GetActualRecordCount() - inRange >= inRange) {
        NavigateIndexedRecords(Keys, RangeBegin, RangeEnd, changed, rangeBitmap);
        return !changed;
    }
    // The keys below RangeBegin and above RangeEnd, in the index's order: for a descending
    // index the smallest key is the one of the highest bytes.
    const std::uint16_t keySize = Keys.GetKeySize();
    const bool descending = Keys.GetDescending();
    TKeyBuffer smallest{};
    TKeyBuffer largest{};
    Keys.FillAllLowBytes(descending ? largest : smallest);
    Keys.FillAllHighBytes(descending ? smallest : largest);
    TKeyBuffer belowBegin = RangeBegin;
    TKeyBuffer aboveEnd = RangeEnd;
    if (descending) {
        Keys.IncLastByte(belowBegin, keySize);
        Keys.DecLastByte(aboveEnd, keySize);
    } else {
        Keys.DecLastByte(belowBegin, keySize);
        Keys.IncLastByte(aboveEnd, keySize);
    }
    rangeBitmap.ClearBits();
    TPooledRecordsBitmap outside;
    outside->SetNumOfBits(rangeBitmap.GetNumOfBits());
    // A bound at the very end of the key space has nothing beyond it; stepping it only wraps.
    if (Keys.CompareKeys(belowBegin.data(), RangeBegin.data(), keySize) < 0) {
        NavigateIndexedRecords(Keys, smallest, belowBegin, changed, *outside);
        if (changed) return false;
        rangeBitmap.OrBits(*outside);
    }
    if (Keys.CompareKeys(aboveEnd.data(), RangeEnd.data(), keySize) > 0) {
        NavigateIndexedRecords(Keys, aboveEnd, largest, changed, *outside);
        if (changed) return false;
        rangeBitmap.OrBits(*outside);
    }
    rangeBitmap.NotBits();
    return true;
}

}  // namespace strata
