#include "engine/index/IndexDescent.h"

#include "engine/errors/StrataErrors.h"
#include "engine/index/IndexFile.h"
#include "engine/index/IndexPath.h"
#include "engine/index/Page.h"

#include <algorithm>

namespace strata {

namespace {

enum class TDescent { Insert, Delete };

// Goes down from the root to the leaf the key belongs in, adjusting the counts on the way:
// +1 for an insert, -1 for a delete. The path records each level's entry and parent.
TPinnedPage DescendToLeaf(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, TDescent descent) {
    cursor.Clear();
    cursor.Level = 1;
    TPinnedPage page = file.FetchPage(cursor, file.GetRootPageNumber(cursor.IndexSlot));
    while (page->IsUpper()) {
        const int entry = descent == TDescent::Insert ? std::max(page->InsertScan(key), 1) : page->DeleteScan(key);
        cursor.KeyCounters[cursor.Level] = entry;
        page->SetLowerKeyEntryCount(entry, page->GetLowerKeyEntryCount(entry) + (descent == TDescent::Insert ? 1 : -1));
        const std::int32_t child = page->GetRecordNumber(entry);
        if (++cursor.Level > MaxIndexLevels) file.RaiseTableError(STRATA_INDEXCORRUPT);
        cursor.ParentPageNumbers[cursor.Level] = page->GetPageNumber();
        page = file.FetchPage(cursor, child);
    }
    cursor.KeyCounters[cursor.Level] = descent == TDescent::Insert ? page->InsertScan(key) : page->DeleteScan(key);
    return page;
}

}  // namespace

bool SearchIndexKeys(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, std::int32_t* recordNumber) {
    for (;;) {
        TPinnedPage page;
        bool changed = false;
        if (!file.GetRootPage(cursor, page, changed)) {
            if (changed) continue;
            return false;
        }
        for (int level = 1;; ++level) {
            int pos = 0;
            const bool found = page->SearchScan(key, pos);
            if (page->IsLeaf()) {
                if (found && recordNumber != nullptr) *recordNumber = page->GetRecordNumber(pos);
                return found;
            }
            if (level >= MaxIndexLevels) file.RaiseTableError(STRATA_INDEXCORRUPT);
            if (!file.GetPage(cursor, page->GetRecordNumber(pos), page)) break;
        }
    }
}

void AddIndexKey(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key, std::int32_t recordNumber) {
    if (file.GetRootPageNumber(cursor.IndexSlot) == 0) {
        TPinnedPage root = file.GetNextFreePage(cursor);
        root->SetPageType(ptRootLeaf);
        int pos = 0;
        root->InsertKeyEntry(key, pos);
        root->SetRecordNumber(pos, recordNumber);
        file.SetRootPageNumber(cursor.IndexSlot, root->GetPageNumber());
        return;
    }
    TPinnedPage leaf = DescendToLeaf(file, cursor, key, TDescent::Insert);
    leaf->InsertIndexKey(cursor, key, 1, recordNumber);
}

void RemoveIndexKey(TIndexFile& file, TIndexPath& cursor, const std::uint8_t* key) {
    if (!SearchIndexKeys(file, cursor, key)) {
        const TIndexDefinition definition = file.GetIndexDefinition(cursor.IndexSlot);
        file.RaiseTableError(STRATA_INDEXCORRUPT, {}, definition.IndexName.Get());
    }
    TPinnedPage leaf = DescendToLeaf(file, cursor, key, TDescent::Delete);
    leaf->DeleteIndexKey(cursor);
}

}  // namespace strata
