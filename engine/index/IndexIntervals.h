// Key intervals of one index: the ordinals of the keys that bound an interval, the number of
// keys in it and the records they point to. Counting costs two descents and visits no key;
// the records are collected leaf by leaf along the sibling links.
//
// Every function reports through `changed` that a page fetch found the table changed; its
// result is then meaningless and the caller starts again.
#pragma once

#include <cstdint>

namespace strata {

class TIndexFile;
class TIndexPath;
class TRecordsBitmap;

// The ordinals of the first and the last key of an interval; 0 when there is none.
struct TKeyOrdinals {
    std::int32_t First = 0;
    std::int32_t Last = 0;
};

// The ordinal of the first key >= `key`; 0 when every key is smaller or the index is empty.
std::int32_t GetFirstKeyOrdinal(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, bool& changed);
// The ordinal of the last key <= `key`; 0 when every key is greater or the index is empty.
std::int32_t GetLastKeyOrdinal(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, bool& changed);

// The first key >= low and the last key <= high; both 0 when low > high. Without a key in
// between, First is Last + 1 (or one of them 0).
TKeyOrdinals GetKeyIntervalOrdinals(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* low,
                                    const std::uint8_t* high, bool& changed);

// The number of keys from low to high, both included; 0 when low > high.
std::int32_t CountIndexedRecords(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* low,
                                 const std::uint8_t* high, bool& changed);

// Clears the bitmap, then sets the bit of every record whose key lies from low to high, both
// included (records beyond the bitmap's size are left out); nothing when low > high.
void NavigateIndexedRecords(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* low,
                            const std::uint8_t* high, bool& changed, TRecordsBitmap& bitmap);

}  // namespace strata
