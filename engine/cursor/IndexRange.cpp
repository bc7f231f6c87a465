// The index order's key range: its bounds, the ordinals of its first and last keys (its
// record count and numbers come from them; counting costs two descents), and its records as
// a bitmap for the visible set.
#include "engine/cursor/IndexOrder.h"

#include "engine/index/IndexIntervals.h"
#include "support/RecordsBitmapStack.h"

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

void TIndexOrder::SetRangeBegin(std::span<const std::uint8_t> key) { CopyBound(key, Keys.GetKeySize(), RangeBegin); }

void TIndexOrder::SetRangeEnd(std::span<const std::uint8_t> key) { CopyBound(key, Keys.GetKeySize(), RangeEnd); }

void TIndexOrder::CopyRangeTo(TIndexOrder& other) const {
    other.RangeBegin = RangeBegin;
    other.RangeEnd = RangeEnd;
    other.RangeActive = true;
}

void TIndexOrder::CancelRange(std::int32_t liveCount) {
    RangeBegin.fill(0x00);
    RangeEnd.fill(0xFF);
    RangeFirst = 1;
    RangeLast = liveCount;
    RangeActive = false;
}

void TIndexOrder::UpdateRangeOrdinals(std::int32_t liveCount) {
    if (!RangeActive) {
        RangeFirst = 1;
        RangeLast = liveCount;
        return;
    }
    TCursorIndexPath path(Reads, Keys.GetSlot());
    TKeyOrdinals ordinals;
    bool changed = false;
    do {
        ordinals = GetKeyIntervalOrdinals(*File, path, RangeBegin.data(), RangeEnd.data(), changed);
    } while (changed);
    RangeFirst = ordinals.First;
    RangeLast = ordinals.Last;
}

std::int32_t TIndexOrder::GetRangeCount() const {
    if (RangeFirst <= 0 || RangeLast <= 0) return 0;
    return std::max(RangeLast - RangeFirst + 1, 0);
}

bool TIndexOrder::RangeHolds(const TKeyBuffer& key) const {
    if (!RangeActive) return true;
    const std::uint16_t size = Keys.GetKeySize();
    return Keys.CompareKeys(key.data(), RangeBegin.data(), size) >= 0 &&
           Keys.CompareKeys(key.data(), RangeEnd.data(), size) <= 0;
}

std::int32_t TIndexOrder::CountKeys(const TKeyBuffer& low, const TKeyBuffer& high, bool& changed) {
    TCursorIndexPath path(Reads, Keys.GetSlot());
    return CountIndexedRecords(*File, path, low.data(), high.data(), changed);
}

bool TIndexOrder::CollectRecords(const TKeyBuffer& low, const TKeyBuffer& high, TRecordsBitmap& bitmap) {
    TCursorIndexPath path(Reads, Keys.GetSlot());
    bool changed = false;
    NavigateIndexedRecords(*File, path, low.data(), high.data(), changed, bitmap);
    return !changed;
}

bool TIndexOrder::FillRangeBitmap(TRecordsBitmap& bitmap, std::int32_t liveCount, bool byteSteppable) {
    const std::int32_t inRange = GetRangeCount();
    if (!byteSteppable || liveCount - inRange >= inRange) return CollectRecords(RangeBegin, RangeEnd, bitmap);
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
    bitmap.ClearBits();
    TPooledRecordsBitmap outside;
    outside->SetNumOfBits(bitmap.GetNumOfBits());
    // A bound at the very end of the key space has nothing beyond it; stepping it only wraps.
    if (Keys.CompareKeys(belowBegin.data(), RangeBegin.data(), keySize) < 0) {
        if (!CollectRecords(smallest, belowBegin, *outside)) return false;
        bitmap.OrBits(*outside);
    }
    if (Keys.CompareKeys(aboveEnd.data(), RangeEnd.data(), keySize) > 0) {
        if (!CollectRecords(aboveEnd, largest, *outside)) return false;
        bitmap.OrBits(*outside);
    }
    bitmap.NotBits();
    return true;
}

}  // namespace strata
