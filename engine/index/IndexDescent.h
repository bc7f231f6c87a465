// The cursor's walk from the root of an index to a leaf, the one every search, navigation and
// key maintenance goes through, and the key maintenance built on it. The cursor's path
// (TIndexPath) names the index slot and records the way down for the page operations.
//
// A descent picks one entry on each page by its scan (TDescentScan), adds the keys left of
// that entry (the lower-key counts) to the ordinal, and goes down into the entry's child.
// At the leaf it stands on one entry, or, for an insert, on the entry the new key follows.
//
// Inserting and removing run under the table's write lock, where no page fetch can report a
// change of the table; one that does is corruption (8965). A search restarts from the root
// when a fetch reports a change.
#pragma once

#include "engine/index/IndexFile.h"

#include <cstdint>

namespace strata {

class TIndexPath;

enum class TDescentScan : std::uint8_t {
    Search,   // floor on every page (TPage::SearchScan)
    Insert,   // the entry the key goes after (TPage::InsertScan; at least 1 above the leaf)
    Delete,   // floor, or the equal entry (TPage::DeleteScan)
    Ceiling,  // upper pages floor, the leaf ceiling: the first key >= the key (FindScan, BeginRangeScan)
    Floor,    // floor: the last key <= the key (EndRangeScan)
    First,    // entry 1 of every page
    Last,     // the last entry of every page
    Ordinal,  // the entry whose subtree holds the key with ordinal Target
};

struct TDescentTarget {
    TDescentScan Scan = TDescentScan::Search;
    const std::uint8_t* Key = nullptr;  // the scans that search a key
    std::int32_t Ordinal = 0;           // Ordinal: the key's ordinal, clamped into the index
    int CountDelta = 0;                 // added to the lower-key count of each upper entry taken
};

// Where a descent ends: a pinned leaf, the entry on it and, for the scans that count (Ceiling,
// Floor, First, Last, Ordinal), that entry's ordinal in the index (1 = the first key). Exact:
// the entry's key equals the searched key (Search, Ceiling, Floor).
struct TLeafPlace {
    TPinnedPage Leaf;
    int Entry = 0;
    std::int32_t Ordinal = 0;
    bool Exact = false;
};

// Descends the path's index and records the way in the path (its level ends at the leaf).
// False with no leaf when the index is empty, or when a page fetch found the table changed
// (`changed` true; start again). 8965 for a tree deeper than MaxIndexLevels or a page without
// entries.
bool DescendToLeaf(TIndexFile& file, TIndexPath& cursor, const TDescentTarget& target, TLeafPlace& place,
                   bool& changed);

// Descends with the page search; true when the leaf holds the key exactly, with its record
// number in `recordNumber` when given. An empty index: false.
bool SearchIndexKeys(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key,
                     std::int32_t* recordNumber = nullptr);

// Inserts the key pointing to the record. An empty index gets a root leaf holding it;
// otherwise the descent adds 1 to the lower-key count of each entry it passes and the leaf
// takes the key (splitting as needed). More than 64 levels: 8965.
void AddIndexKey(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, std::int32_t recordNumber);

// Removes the key: 8965 (naming the index) when it is not there. The descent subtracts 1 from
// each count it passes and the leaf gives up the key (merging or rebalancing as needed).
void RemoveIndexKey(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key);

}  // namespace strata
