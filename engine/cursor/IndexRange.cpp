// The index order's key range: its bounds, the ordinals of its first and last keys (its
// record count and numbers come from them; counting costs two descents), and its records as
// a bitmap for the visible set.
#include "engine/cursor/IndexOrder.h"

#include "engine/cursor/KeyIntervalBitmap.h"
#include "engine/index/IndexIntervals.h"

#include <algorithm>
#include <stdexcept>

namespace strata {

namespace {

// Exactly keySize bytes are copied and the rest of the buffer is zeroed. A span that is too short
// throws before the bound is touched.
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
    // The ordinals are not copied, so `other` keeps its old RangeFirst and RangeLast until its
    // UpdateRangeOrdinals runs.
    other.RangeActive = true;
}

void TIndexOrder::CancelRange(std::int32_t liveCount) {
    // Bounds of all 0x00 and all 0xFF span every key byte pattern, and ordinals 1 to liveCount
    // make the count equal liveCount.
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
    // The count is repeated until no page read finds the table changed, so both ordinals come from
    // one consistent state.
    do {
        ordinals = GetKeyIntervalOrdinals(*File, path, RangeBegin.data(), RangeEnd.data(), changed);
    } while (changed);
    RangeFirst = ordinals.First;
    RangeLast = ordinals.Last;
}

std::int32_t TIndexOrder::GetRangeCount() const {
    // A non-positive ordinal gives 0. An empty interval, for example First 8 and Last 7, gives 7 -
    // 8 + 1 = 0 through the max.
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

bool TIndexOrder::FillRangeBitmap(TRecordsBitmap& bitmap, std::int32_t liveCount, bool byteSteppable) {
    // The in-range count comes from the ordinals, which must therefore be current. For example,
    // with 100 live records and 70 in range, 30 < 70, so the complement is walked when
    // byteSteppable.
    const std::int32_t inRange = GetRangeCount();
    TCursorIndexPath path(Reads, Keys.GetSlot());
    return CollectCheaperKeyInterval(*File, path, Keys, RangeBegin, RangeEnd, inRange, liveCount, byteSteppable, bitmap);
}

}  // namespace strata
