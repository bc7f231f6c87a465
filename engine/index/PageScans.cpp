// The scans of TPage: where a key stands in one page.
#include "engine/format/KeyOrder.h"
#include "engine/index/IndexFile.h"
#include "engine/index/Page.h"
#include "support/RecordsBitmap.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>

namespace strata {

namespace {

// Record numbers outside 1 ... GetNumOfBits() count as absent, so an entry with an odd number is
// passed over and never looked up in the bitmap.
bool InBitmap(const TRecordsBitmap& bitmap, std::int32_t recordNumber) {
    return recordNumber >= 1 && recordNumber <= bitmap.GetNumOfBits() && bitmap.IsBitSet(recordNumber);
}

}  // namespace

// Raises page damage for an empty page: the searches and the first and last scans all assume
// position 1 exists.
void TPage::RequireEntries() const {
    if (KeyCount == 0) RaiseDamage("a page without entries");
}

// A binary search over positions 1 ... KeyCount that returns the position of an equal entry with
// `equal` set, or else the last position whose entry sorts before `key`, or 0 when every entry
// sorts after it. Example with entries 10, 20, 30 and key 25: middle 2 (20 < 25) makes floor 2 and
// low 3; middle 3 (30 > 25) makes high 2; the result is 2. With key 5 the result is 0. Among equal
// entries it returns whichever one a middle lands on first.
int TPage::FindFloorOrZero(const std::uint8_t* key, bool& equal) const {
    RequireEntries();
    const TKeyOrder& order = Order();
    int low = 1;
    int high = KeyCount;
    int floor = 0;
    equal = false;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        // Both halves' middles load while this one compares: the search waits for memory
        // once per two steps rather than once per step.
        __builtin_prefetch(EntryAt(low + (middle - 1 - low) / 2));
        __builtin_prefetch(EntryAt(middle + 1 + (high - middle - 1) / 2));
        const int result = order.Compare(EntryAt(middle), key, Format.KeySize);
        if (result == 0) {
            equal = true;
            return middle;
        }
        if (result < 0) {
            floor = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return floor;
}

// Raises a 0 to 1, so a key below the first entry lands on position 1: with 10, 20, 30, key 5
// gives 1.
int TPage::Floor(const std::uint8_t* key, bool& equal) const { return std::max(FindFloorOrZero(key, equal), 1); }

int TPage::Ceiling(const std::uint8_t* key, bool& equal) const {
    const int floor = FindFloorOrZero(key, equal);
    // Without a match, this is the position after the floor, held at KeyCount. With 10, 20, 30:
    // key 25 gives 3, key 5 gives 1, and key 35 also gives 3 even though 30 sorts before it.
    return equal ? floor : std::min(floor + 1, KeyCount);
}

bool TPage::SearchScan(const std::uint8_t* key, int& pos) const {
    bool equal = false;
    pos = Floor(key, equal);
    // A match counts only on a leaf; on an upper page `pos` just names the entry to descend
    // through.
    return equal && IsLeaf();
}

int TPage::InsertScan(const std::uint8_t* key) const {
    bool equal = false;
    // Unlike Floor, 0 is kept here, so the caller can tell a key that goes before every entry.
    return FindFloorOrZero(key, equal);
}

int TPage::DeleteScan(const std::uint8_t* key) const {
    bool equal = false;
    return Floor(key, equal);
}

bool TPage::FindScan(const std::uint8_t* key, bool ceiling, int& pos, std::int32_t& count) const {
    bool equal = false;
    // Only a leaf asked for the ceiling uses Ceiling; an upper page always descends through its
    // floor entry.
    pos = IsLeaf() && ceiling ? Ceiling(key, equal) : Floor(key, equal);
    // Adds this page's share for `pos` to the total the caller carries in from earlier calls.
    count += GetPageKeyCount(pos);
    return equal;
}

void TPage::BeginRangeScan(const std::uint8_t* key, int& pos, std::int32_t& count) const {
    bool equal = false;
    // The start of a range is the first entry at or after `key` on a leaf, but the floor entry on
    // an upper page.
    pos = IsLeaf() ? Ceiling(key, equal) : Floor(key, equal);
    count += GetPageKeyCount(pos);
}

void TPage::EndRangeScan(const std::uint8_t* key, int& pos, std::int32_t& count) const {
    bool equal = false;
    pos = Floor(key, equal);
    count += GetPageKeyCount(pos);
}

void TPage::FirstScan(int& pos, std::int32_t& count) const {
    RequireEntries();
    pos = 1;
    count += GetPageKeyCount(pos);
}

void TPage::LastScan(int& pos, std::int32_t& count) const {
    RequireEntries();
    pos = KeyCount;
    count += GetPageKeyCount(pos);
}

// A linear walk that stops at the first entry past `bound`. On a leaf it returns true for an equal
// entry, or for the first greater entry unless `exactOnly`; on an upper page it is always false
// and, for a greater entry, steps back one (not below 1). Example on a leaf 10, 20, 30 with key 15
// and bound 25: 10 sets pos 1; 20 is within the bound and above the key, so pos is 2. On an upper
// page pos would be 1. If the first entry already passes the bound, pos stays 1 and the result is
// false.
bool TPage::FindRangeScan(const std::uint8_t* key, bool exactOnly, const std::uint8_t* bound, int& pos,
                          std::int32_t& count) const {
    RequireEntries();
    const TKeyOrder& order = Order();
    bool found = false;
    pos = 1;
    for (int i = 1; i <= KeyCount; ++i) {
        const std::uint8_t* entry = EntryAt(i);
        if (order.Compare(entry, bound, Format.KeySize) > 0) break;
        const int result = order.Compare(entry, key, Format.KeySize);
        if (result == 0) {
            pos = i;
            found = IsLeaf();
            break;
        }
        if (result > 0) {
            pos = IsLeaf() ? i : std::max(i - 1, 1);
            found = IsLeaf() && !exactOnly;
            break;
        }
        pos = i;
    }
    count += GetPageKeyCount(pos);
    return found;
}

// True with `pos` on the first entry at or after it whose record is in the bitmap; false with
// `pos` at KeyCount + 1.
bool TPage::FilterScanForward(const TRecordsBitmap& bitmap, int& pos) const {
    for (pos = std::max(pos, 1); pos <= KeyCount; ++pos)
        if (InBitmap(bitmap, GetRecordNumber(pos))) return true;
    return false;
}

// True with `pos` on the first match going down; false with `pos` at 0.
bool TPage::FilterScanBackward(const TRecordsBitmap& bitmap, int& pos) const {
    for (pos = std::min(pos, KeyCount); pos >= 1; --pos)
        if (InBitmap(bitmap, GetRecordNumber(pos))) return true;
    return false;
}

bool TPage::FilterRangeScanForward(const TRecordsBitmap& bitmap, const std::uint8_t* bound, int& pos) const {
    const TKeyOrder& order = Order();
    for (pos = std::max(pos, 1); pos <= KeyCount; ++pos) {
        // Ends at the first entry past `bound`, leaving `pos` on it.
        if (order.Compare(EntryAt(pos), bound, Format.KeySize) > 0) return false;
        if (InBitmap(bitmap, GetRecordNumber(pos))) return true;
    }
    return false;
}

bool TPage::FilterRangeScanBackward(const TRecordsBitmap& bitmap, const std::uint8_t* bound, int& pos) const {
    const TKeyOrder& order = Order();
    for (pos = std::min(pos, KeyCount); pos >= 1; --pos) {
        // Going down, the scan ends at the first entry below `bound`.
        if (order.Compare(EntryAt(pos), bound, Format.KeySize) < 0) return false;
        if (InBitmap(bitmap, GetRecordNumber(pos))) return true;
    }
    return false;
}

// Sets the bit of every entry from `pos` up to and including entries equal to `key`, skipping
// record numbers outside the bitmap. It returns false when an entry past `key` was met in this
// page, and true when the page ran out first.
bool TPage::FilterSetIndexedBits(const std::uint8_t* key, int& pos, TRecordsBitmap& bitmap) const {
    const TKeyOrder& order = Order();
    for (pos = std::max(pos, 1); pos <= KeyCount; ++pos) {
        if (order.Compare(EntryAt(pos), key, Format.KeySize) > 0) return false;
        const std::int32_t recordNumber = GetRecordNumber(pos);
        if (recordNumber >= 1 && recordNumber <= bitmap.GetNumOfBits()) bitmap.SetBit(recordNumber);
    }
    return true;
}

// Counts from `pos` the run of entries whose record numbers step by exactly one in the direction
// of travel (+1 going up, -1 going down), up to `maximum`, the page's edge or the first gap. It is
// never less than 1. Example going forward from position 3 over record numbers 7, 8, 9, 12 with
// maximum 10: it counts 3 and leaves lastRecordNumber at 9.
int TPage::CountSequentialRecords(int maximum, int direction, int pos, std::int32_t& lastRecordNumber) const {
    CheckPosition(pos);
    const int step = direction >= 0 ? 1 : -1;
    lastRecordNumber = GetRecordNumber(pos);
    int counted = 1;
    for (int next = pos + step; counted < maximum && next >= 1 && next <= KeyCount; next += step) {
        const std::int32_t recordNumber = GetRecordNumber(next);
        // Compared in 64 bits so that lastRecordNumber + 1 cannot overflow when lastRecordNumber
        // is the largest int32.
        if (static_cast<std::int64_t>(recordNumber) != static_cast<std::int64_t>(lastRecordNumber) + step) break;
        lastRecordNumber = recordNumber;
        ++counted;
    }
    return counted;
}

}  // namespace strata
