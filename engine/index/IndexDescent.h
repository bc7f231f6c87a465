// The cursor's index maintenance: the descent from the root that finds a key, and the
// descents that insert and remove one, calling the page operations at the leaf. The cursor's
// path (TIndexPath) names the index slot and records the way down for the page operations.
//
// Inserting and removing run under the table's write lock, where no page fetch can report a
// change of the table; one that does is corruption (8965). A search restarts from the root
// when a fetch reports a change.
#pragma once

#include <cstdint>

namespace strata {

class TIndexFile;
class TIndexPath;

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
