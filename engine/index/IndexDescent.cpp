/*
 * Walks an index's tree from the root to a leaf, and the key search, insert and remove are built
 * on that walk. ChooseEntry picks one entry on each page according to the scan kind and adds the
 * keys left of it to a running count. DescendToLeaf follows each chosen entry's child page,
 * recording the entry and parent page numbers in the cursor's path for the leaf operations. A
 * search restarts from the root when a page fetch reports the table changed. Insert and remove go
 * through DescendForUpdate, where a failed descent is corruption, and adjust the upper entries'
 * lower-key counts on the way down, before the leaf changes.
 */
#include "engine/index/IndexDescent.h"

#include "engine/index/IndexPath.h"
#include "engine/index/Page.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <string>

namespace strata {

namespace {

// The entry of an upper page whose subtree holds the key with ordinal `target`, counting the
// keys left of it into `count`; the last entry when the target lies beyond the page.
int OrdinalScan(const TPage& page, std::int32_t target, std::int32_t& count) {
    // Example: counts 5 and 7 under entries 1 and 2 of a three-entry page, target 9. Entry 1 adds
    // 5; at entry 2, 5 + 7 >= 9 stops the scan at entry 2 with count 5. For target 20 the scan
    // ends on entry 3, whose own count is never read.
    int pos = 1;
    for (; pos < page.GetKeyCount(); ++pos) {
        const std::int32_t below = page.GetLowerKeyEntryCount(pos);
        if (count + below >= target) break;
        count += below;
    }
    return pos;
}

// The entry the descent takes on `page`, with the keys left of it added to `count`; `exact`
// when the scan met the key itself.
int ChooseEntry(const TPage& page, const TDescentTarget& target, std::int32_t& count, bool& exact) {
    if (page.GetKeyCount() == 0) page.RaiseDamage("a page without entries");
    int pos = 0;
    exact = false;
    switch (target.Scan) {
        case TDescentScan::Search:
            exact = page.SearchScan(target.Key, pos);
            return pos;
        case TDescentScan::Insert:
            pos = page.InsertScan(target.Key);
            // On an upper page a position of 0 becomes 1, so the descent always follows an
            // existing child. A leaf keeps the position InsertScan returned.
            return page.IsLeaf() ? pos : std::max(pos, 1);
        case TDescentScan::Delete:
            return page.DeleteScan(target.Key);
        case TDescentScan::Ceiling:
            exact = page.FindScan(target.Key, true, pos, count);
            return pos;
        case TDescentScan::Floor:
            exact = page.FindScan(target.Key, false, pos, count);
            return pos;
        case TDescentScan::First:
            page.FirstScan(pos, count);
            return pos;
        case TDescentScan::Last:
            page.LastScan(pos, count);
            return pos;
        case TDescentScan::Ordinal:
            if (page.IsLeaf()) {
                // Example: target 9 with 5 keys already counted gives entry 4, count 8 and ordinal
                // 9. A target past the leaf clamps to its last entry.
                pos = std::clamp<std::int32_t>(target.Ordinal - count, 1, page.GetKeyCount());
                count += pos - 1;
                return pos;
            }
            return OrdinalScan(page, target.Ordinal, count);
    }
    return pos;
}

}  // namespace

bool DescendToLeaf(TIndexFile& file, TIndexPath& cursor, const TDescentTarget& target, TLeafPlace& place,
                   bool& changed) {
    // Place and path are reset first, so a false return leaves no stale leaf or levels behind.
    place = TLeafPlace{};
    cursor.Clear();
    cursor.Level = 1;
    TPinnedPage page;
    if (!file.GetRootPage(cursor, page, changed)) return false;
    std::int32_t count = 0;
    for (;;) {
        bool exact = false;
        const int entry = ChooseEntry(*page, target, count, exact);
        cursor.KeyCounters[cursor.Level] = entry;
        if (page->IsLeaf()) {
            place.Leaf = std::move(page);
            place.Entry = entry;
            // Count holds the keys before the entry, so the entry's own ordinal is one more.
            place.Ordinal = count + 1;
            place.Exact = exact;
            return true;
        }
        // Each upper page on the path gets its count adjusted before the leaf changes. A tree that
        // is only a root leaf has no counts to adjust.
        if (target.CountDelta != 0)
            page->SetLowerKeyEntryCount(entry, page->GetLowerKeyEntryCount(entry) + target.CountDelta);
        const std::int32_t child = page->GetRecordNumber(entry);
        // The level is raised before the check, so the path arrays are written at most up to
        // MaxIndexLevels.
        if (++cursor.Level > MaxIndexLevels) page->RaiseDamage("tree deeper than any index");
        cursor.ParentPageNumbers[cursor.Level] = page->GetPageNumber();
        if (!file.GetPage(cursor, child, page)) {
            changed = true;
            return false;
        }
    }
}

namespace {

std::string SlotUnit(std::uint8_t slot) { return "index slot " + std::to_string(slot); }

// A descent under the write lock: the tree is not empty and cannot change underneath.
TLeafPlace DescendForUpdate(TIndexFile& file, TIndexPath& cursor, const TDescentTarget& target) {
    TLeafPlace place;
    bool changed = false;
    if (!DescendToLeaf(file, cursor, target, place, changed))
        file.RaiseFileCorruption(STRATA_INDEXCORRUPT, SlotUnit(cursor.IndexSlot), "no tree to descend");
    return place;
}

}  // namespace

bool SearchIndexKeys(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, std::int32_t* recordNumber) {
    // Loops only while a fetch reports a change. An empty index returns false at once.
    for (;;) {
        TLeafPlace place;
        bool changed = false;
        if (!DescendToLeaf(file, cursor, {.Scan = TDescentScan::Search, .Key = key}, place, changed)) {
            if (changed) continue;
            return false;
        }
        // RecordNumber is written only on an exact match; otherwise it keeps its old value.
        if (place.Exact && recordNumber != nullptr) *recordNumber = place.Leaf->GetRecordNumber(place.Entry);
        return place.Exact;
    }
}

void AddIndexKey(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, std::int32_t recordNumber) {
    // An empty tree gets a root leaf from the slot's free chain or the file's end. There is no
    // descent, so no counts are touched.
    if (file.GetRootPageNumber(cursor.IndexSlot) == 0) {
        TPinnedPage root = file.GetNextFreePage(cursor);
        root->SetPageType(ptRootLeaf);
        int pos = 0;
        root->InsertKeyEntry(key, pos);
        root->SetRecordNumber(pos, recordNumber);
        file.SetRootPageNumber(cursor.IndexSlot, root->GetPageNumber());
        return;
    }
    TLeafPlace place = DescendForUpdate(file, cursor, {.Scan = TDescentScan::Insert, .Key = key, .CountDelta = 1});
    place.Leaf->InsertIndexKey(cursor, key, 1, recordNumber);
}

void RemoveIndexKey(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key) {
    // Presence is checked first because the Delete descent subtracts from counts. Descending for a
    // missing key would leave those counts one short.
    if (!SearchIndexKeys(file, cursor, key)) {
        const TIndexDefinition definition = file.GetIndexDefinition(cursor.IndexSlot);
        const TTableFileOwner& owner = file.GetOwner();
        RaiseCorruption(STRATA_INDEXCORRUPT,
                        {.Database = owner.GetDirectoryPath(), .Table = owner.GetTableName(),
                         .Index = definition.IndexName.Get()},
                        file.GetFileName(), SlotUnit(cursor.IndexSlot), "the key to remove is missing");
    }
    TLeafPlace place = DescendForUpdate(file, cursor, {.Scan = TDescentScan::Delete, .Key = key, .CountDelta = -1});
    place.Leaf->DeleteIndexKey(cursor);
}

}  // namespace strata
