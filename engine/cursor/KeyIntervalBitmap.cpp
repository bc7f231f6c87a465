#include "engine/cursor/KeyIntervalBitmap.h"

#include "engine/index/IndexIntervals.h"
#include "support/RecordsBitmapStack.h"

namespace strata {

bool CollectKeyInterval(TIndexFile& file, TIndexPath& path, const TKeyBuffer& low, const TKeyBuffer& high,
                        TRecordsBitmap& bitmap) {
    bool changed = false;
    NavigateIndexedRecords(file, path, low.data(), high.data(), changed, bitmap);
    return !changed;
}

bool CollectKeyIntervalFromComplement(TIndexFile& file, TIndexPath& path, const TIndexKeys& keys,
                                      const TKeyBuffer& low, const TKeyBuffer& high, TRecordsBitmap& bitmap) {
    // The keys below low and above high, in the index's order: for a descending index the
    // smallest key is the one of the highest bytes.
    const std::uint16_t keySize = keys.GetKeySize();
    const bool descending = keys.GetDescending();
    TKeyBuffer smallest{};
    TKeyBuffer largest{};
    keys.FillAllLowBytes(descending ? largest : smallest);
    keys.FillAllHighBytes(descending ? smallest : largest);
    TKeyBuffer belowLow = low;
    TKeyBuffer aboveHigh = high;
    if (descending) {
        keys.IncLastByte(belowLow, keySize);
        keys.DecLastByte(aboveHigh, keySize);
    } else {
        keys.DecLastByte(belowLow, keySize);
        keys.IncLastByte(aboveHigh, keySize);
    }
    bitmap.ClearBits();
    TPooledRecordsBitmap outside;
    outside->SetNumOfBits(bitmap.GetNumOfBits());
    // A bound at the very end of the key space has nothing beyond it; stepping it only wraps.
    if (keys.CompareKeys(belowLow.data(), low.data(), keySize) < 0) {
        if (!CollectKeyInterval(file, path, smallest, belowLow, *outside)) return false;
        bitmap.OrBits(*outside);
    }
    if (keys.CompareKeys(aboveHigh.data(), high.data(), keySize) > 0) {
        if (!CollectKeyInterval(file, path, aboveHigh, largest, *outside)) return false;
        bitmap.OrBits(*outside);
    }
    bitmap.NotBits();
    return true;
}

bool CollectCheaperKeyInterval(TIndexFile& file, TIndexPath& path, const TIndexKeys& keys, const TKeyBuffer& low,
                               const TKeyBuffer& high, std::int32_t inInterval, std::int32_t liveCount,
                               bool byteSteppable, TRecordsBitmap& bitmap) {
    if (byteSteppable && liveCount - inInterval < inInterval)
        return CollectKeyIntervalFromComplement(file, path, keys, low, high, bitmap);
    return CollectKeyInterval(file, path, low, high, bitmap);
}

}  // namespace strata
