/*
 * Finds, in one index, the keys that bound a key interval, the number of keys inside it and the
 * records those keys point to. WalkToBound descends to a leaf with a Ceiling or Floor scan and,
 * when the descent lands one key short, takes a single step onto the bound. The ordinal functions
 * read the ordinal of that walk. The interval and count functions chain two such lookups.
 * NavigateIndexedRecords starts a walk at low and lets each leaf set bitmap bits up to high before
 * moving on through NextLeaf.
 */
#include "engine/index/IndexIntervals.h"

#include "engine/index/IndexFile.h"
#include "engine/index/IndexPath.h"
#include "engine/index/LeafWalk.h"
#include "engine/index/Page.h"
#include "support/RecordsBitmap.h"

#include <optional>

namespace strata {

namespace {

// True when a orders after b under the index's key order and key size; callers use it to reject
// low > high before any descent.
bool IsAbove(TIndexFile& file, const TIndexPath& cursor, const std::uint8_t* a, const std::uint8_t* b) {
    const std::uint16_t keySize = file.GetIndexDefinition(cursor.IndexSlot).KeySize;
    return file.GetKeyOrder(cursor.IndexSlot).Compare(a, b, keySize) > 0;
}

// A walk on the first key >= key (ascending) or the last key <= key; none when there is no
// such key or the table changed. A descent lands one key short at a leaf's edge when the key
// falls between two leaves; the walk then takes the neighbouring leaf's key.
std::optional<TLeafWalk> WalkToBound(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, bool ascending,
                                     bool& changed) {
    // Cleared first so the flag reports only this call's page fetches.
    changed = false;
    TLeafPlace place;
    const TDescentScan scan = ascending ? TDescentScan::Ceiling : TDescentScan::Floor;
    if (!DescendToLeaf(file, cursor, {.Scan = scan, .Key = key}, place, changed)) return std::nullopt;
    TLeafWalk walk(file, cursor, std::move(place));
    const int side = walk.CompareKey(key);
    // The landed key already meets the bound, so no step is needed.
    if (ascending ? side >= 0 : side <= 0) return walk;
    // Otherwise one step in the scan direction, onto the neighbouring leaf's key.
    switch (walk.Step(ascending)) {
        case TWalkStep::Moved: break;
        case TWalkStep::Ended: return std::nullopt;
        case TWalkStep::Changed: changed = true; return std::nullopt;
    }
    const int again = walk.CompareKey(key);
    // Still on the wrong side after that one step: no key meets the bound.
    if (ascending ? again < 0 : again > 0) return std::nullopt;
    return walk;
}

}  // namespace

std::int32_t GetFirstKeyOrdinal(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, bool& changed) {
    const std::optional<TLeafWalk> walk = WalkToBound(file, cursor, key, true, changed);
    // 0 covers both "no such key" and a changed table; callers tell them apart through `changed`.
    return walk ? walk->Ordinal() : 0;
}

std::int32_t GetLastKeyOrdinal(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, bool& changed) {
    const std::optional<TLeafWalk> walk = WalkToBound(file, cursor, key, false, changed);
    return walk ? walk->Ordinal() : 0;
}

TKeyOrdinals GetKeyIntervalOrdinals(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* low,
                                    const std::uint8_t* high, bool& changed) {
    changed = false;
    // low above high gives both ordinals 0 without any descent.
    if (IsAbove(file, cursor, low, high)) return {};
    TKeyOrdinals ordinals;
    ordinals.First = GetFirstKeyOrdinal(file, cursor, low, changed);
    // A changed table on the first lookup skips the second and returns a zeroed result.
    if (changed) return {};
    ordinals.Last = GetLastKeyOrdinal(file, cursor, high, changed);
    if (changed) return {};
    return ordinals;
}

std::int32_t CountIndexedRecords(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* low,
                                 const std::uint8_t* high, bool& changed) {
    const TKeyOrdinals ordinals = GetKeyIntervalOrdinals(file, cursor, low, high, changed);
    // Example: First 5 and Last 8 give 4; First 6 and Last 5 (no key between) give 0, as does
    // First 0.
    if (ordinals.First <= 0 || ordinals.Last < ordinals.First) return 0;
    return ordinals.Last - ordinals.First + 1;
}

void NavigateIndexedRecords(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* low,
                            const std::uint8_t* high, bool& changed, TRecordsBitmap& bitmap) {
    changed = false;
    bitmap.ClearBits();
    if (IsAbove(file, cursor, low, high)) return;
    std::optional<TLeafWalk> walk = WalkToBound(file, cursor, low, true, changed);
    if (!walk) return;
    for (;;) {
        // The first leaf is filtered from the bound's entry, and every later leaf from the entry
        // NextLeaf leaves the walk on.
        int pos = walk->Entry();
        // When the leaf's filter returns false, collection stops; otherwise it goes on with the
        // next leaf.
        if (!walk->Leaf().FilterSetIndexedBits(high, pos, bitmap)) return;
        switch (walk->NextLeaf()) {
            case TWalkStep::Moved: break;
            case TWalkStep::Ended: return;
            // Bits already set stay set; the caller must treat them as meaningless and start
            // again.
            case TWalkStep::Changed: changed = true; return;
        }
    }
}

}  // namespace strata
