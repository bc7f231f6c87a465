// The tree operations of TPage: insert with split, delete with merge and rebalance, and the
// upkeep of the upper entries' first keys. Every page touched besides this one is pinned
// through TPinnedPage; this page is pinned by the caller.
#include "engine/index/IndexFile.h"
#include "engine/index/IndexPath.h"
#include "engine/index/Page.h"
#include "support/errors/StrataErrors.h"

#include <array>
#include <cstring>

namespace strata {

namespace {

// A key kept aside while the page it came from changes.
struct TKeyCopy {
    // keySize must not exceed MaxKeySize; the bytes past keySize are left unset.
    TKeyCopy(const std::uint8_t* key, std::uint16_t keySize) { std::memcpy(Bytes.data(), key, keySize); }
    std::array<std::uint8_t, MaxKeySize> Bytes;
};

}  // namespace

// The cursor's Level selects this page's counter and parent in KeyCounters and ParentPageNumbers,
// so it must lie within 1 ... MaxIndexLevels.
void TPage::InsertIndexKey(TIndexPath& cursor, const std::uint8_t* key, std::int32_t count, std::int32_t pointer) {
    if (cursor.Level < 1 || cursor.Level > MaxIndexLevels) RaiseDamage("tree deeper than any index");
    int& pos = cursor.KeyCounters[cursor.Level];
    InsertKeyEntry(key, pos);
    SetRecordNumber(pos, pointer);
    SetLowerKeyEntryCount(pos, count);
    // The parent's entry for this page carries the page's first key, so only an insert at position
    // 1 below the root changes the levels above. This is done before any split, while this page
    // still holds that first key.
    if (pos == 1 && cursor.Level > 1) UpdateUpperIndexKeys(cursor);
    if (PageDataOverflowed()) SplitPage(cursor);
}

// Walks up from this page, writing its first key into each parent entry named by KeyCounters[level
// - 1]. Only a change to a parent's first entry changes the key above that parent, so the walk
// stops after writing at any other position. Example at level 3 with counters 4 at level 1 and 1
// at level 2: the entry at position 1 of level 2 is written and the walk goes on; the entry at
// position 4 of level 1 is written and the walk stops.
void TPage::UpdateUpperIndexKeys(TIndexPath& cursor) {
    const TKeyCopy firstKey(GetKey(1), Format.KeySize);
    for (int level = cursor.Level; level > 1; --level) {
        TPinnedPage parent = File.FetchPage(cursor, cursor.ParentPageNumbers[level]);
        const int parentPos = cursor.KeyCounters[level - 1];
        parent->UpdateKeyEntry(firstKey.Bytes.data(), parentPos);
        if (parentPos != 1) break;
    }
}

void TPage::SplitPage(TIndexPath& cursor) {
    // Taken before SetPageType turns both halves into plain leaf or upper pages.
    const bool wasRoot = IsRoot();
    // A root is only ever split by a cursor standing on it.
    if (wasRoot && cursor.Level != 1) File.RaiseTableError(STRATA_TABLEFULL);
    if (!wasRoot && cursor.Level <= 1) RaiseDamage("a page below the root without a parent");
    TPinnedPage newPage = File.GetNextFreePage(cursor);
    const TPageType type = IsLeaf() ? ptLeaf : ptUpper;
    SetPageType(type);
    newPage->SetPageType(type);
    SplitIntoPage(*newPage);

    // The new page goes into the sibling chain between this page and its old right neighbour. That
    // neighbour's left link is set before RightPageNumber is overwritten, because it is read
    // through it.
    newPage->SetLeftPageNumber(PageNumber);
    newPage->SetRightPageNumber(RightPageNumber);
    if (RightPageNumber != 0) File.FetchPage(cursor, RightPageNumber)->SetLeftPageNumber(newPage->GetPageNumber());
    SetRightPageNumber(newPage->GetPageNumber());

    if (wasRoot) {
        MakeNewRoot(cursor, *newPage);
        return;
    }
    TPinnedPage parent = File.FetchPage(cursor, cursor.ParentPageNumbers[cursor.Level]);
    // This page's entry in the parent now counts only what stayed here.
    parent->SetLowerKeyEntryCount(cursor.KeyCounters[cursor.Level - 1], GetTotalLowerKeyEntryCount());
    const TKeyCopy newFirstKey(newPage->GetKey(1), Format.KeySize);
    TIndexLevelGuard level(cursor);
    --cursor.Level;
    // The parent inserts at its own level and may split in turn, so splits can climb to the root.
    parent->InsertIndexKey(cursor, newFirstKey.Bytes.data(), newPage->GetTotalLowerKeyEntryCount(),
                           newPage->GetPageNumber());
}

// The last KeyCount / 2 entries move to the new page: from 9 entries, 4 move and 5 stay. For a
// compressed leaf, single entries then move toward whichever side is under PageDataSize. It raises
// damage when both sides are over, when the side that is over has only one entry, or after more
// moves than there are entries.
void TPage::SplitIntoPage(TPage& newPage) {
    GiveEntriesToRight(newPage, KeyCount / 2);
    if (!IsCompressedLeaf()) return;
    // Halves by count may still not pack into a page each: move single entries across.
    const int limit = KeyCount + newPage.KeyCount;
    for (int moves = 0; CompressedSize > PageDataSize || newPage.CompressedSize > PageDataSize; ++moves) {
        const bool leftOver = CompressedSize > PageDataSize;
        if (moves > limit || (leftOver && newPage.CompressedSize > PageDataSize)) RaiseDamage("split halves that do not fit");
        if (leftOver ? KeyCount <= 1 : newPage.KeyCount <= 1) RaiseDamage("split halves that do not fit");
        if (leftOver)
            GiveEntriesToRight(newPage, 1);
        else
            TakeEntriesFromRight(newPage, 1);
    }
}

// The new root is an upper page with two entries, one for each half, each holding that half's
// first key, its page number and its lower count. It then becomes this index slot's root.
void TPage::MakeNewRoot(TIndexPath& cursor, TPage& newPage) {
    TPinnedPage root = File.GetNextFreePage(cursor);
    root->SetPageType(ptRootUpper);
    int pos = 0;
    for (TPage* child : {this, &newPage}) {
        root->InsertKeyEntry(child->GetKey(1), pos);
        root->SetRecordNumber(pos, child->GetPageNumber());
        root->SetLowerKeyEntryCount(pos, child->GetTotalLowerKeyEntryCount());
    }
    File.SetRootPageNumber(IndexSlot, root->GetPageNumber());
}

// Moves the last `count` entries, count * EntryStride() bytes, to the front of `right`, keeping
// key order because `right` holds the keys that follow. Both compressed sizes are recomputed and
// both pages are marked modified. A count of 0 or less changes nothing.
void TPage::GiveEntriesToRight(TPage& right, int count) {
    if (count <= 0) return;
    const auto bytes = static_cast<std::ptrdiff_t>(count) * EntryStride();
    right.Entries.insert(right.Entries.begin(), Entries.end() - bytes, Entries.end());
    Entries.erase(Entries.end() - bytes, Entries.end());
    KeyCount -= count;
    right.KeyCount += count;
    CalculateCompressedSize();
    right.CalculateCompressedSize();
    Modified = true;
    right.Modified = true;
}

// Appends `right`'s first `count` entries here, with the same bookkeeping as GiveEntriesToRight.
void TPage::TakeEntriesFromRight(TPage& right, int count) {
    if (count <= 0) return;
    const auto bytes = static_cast<std::ptrdiff_t>(count) * EntryStride();
    Entries.insert(Entries.end(), right.Entries.begin(), right.Entries.begin() + bytes);
    right.Entries.erase(right.Entries.begin(), right.Entries.begin() + bytes);
    KeyCount += count;
    right.KeyCount -= count;
    CalculateCompressedSize();
    right.CalculateCompressedSize();
    Modified = true;
    right.Modified = true;
}

void TPage::DeleteIndexKey(TIndexPath& cursor) {
    if (cursor.Level < 1 || cursor.Level > MaxIndexLevels) RaiseDamage("tree deeper than any index");
    int& pos = cursor.KeyCounters[cursor.Level];
    CheckPosition(pos);
    const bool firstRemoved = pos == 1;
    DeleteKeyEntry(pos);
    // An emptied page has no first key to pass up; it leaves its parent below instead.
    if (KeyCount > 0 && firstRemoved && cursor.Level > 1) UpdateUpperIndexKeys(cursor);

    if (IsRoot()) {
        CollapseRoot(cursor);
    } else if (HasEntryLimit()) {
        // A page with a fixed entry limit is repaired once it falls below half of it: with a
        // maximum of 20, at 9 entries.
        if (KeyCount < GetMaximumKeyEntries() / 2) RebalanceOrMerge(cursor);
    } else if (KeyCount == 0) {
        // An empty compressed leaf leaves its level and its parent.
        UnlinkFromLevel(cursor);
        File.SetNextFreePage(cursor, *this);
        TPinnedPage parent = File.FetchPage(cursor, cursor.ParentPageNumbers[cursor.Level]);
        TIndexLevelGuard level(cursor);
        --cursor.Level;
        parent->DeleteIndexKey(cursor);
    }
}

// Uses the right sibling only when this page is its parent's first child. When the two pages
// together hold fewer than the maximum, this page's entries go to the sibling, this page is
// unlinked and freed, and the parent's entry for it is deleted. Otherwise the entries are shared
// out. With 15 in all and a right sibling, the left page keeps 7 and the right holds 8; with a
// left sibling, the left keeps 8 and this page holds 7.
void TPage::RebalanceOrMerge(TIndexPath& cursor) {
    if (cursor.Level <= 1) RaiseDamage("a page below the root without a parent");
    TPinnedPage parent = File.FetchPage(cursor, cursor.ParentPageNumbers[cursor.Level]);
    const int parentPos = cursor.KeyCounters[cursor.Level - 1];
    // The left sibling, unless this page is its parent's first child.
    const bool withRight = parentPos == 1;
    const int siblingPos = withRight ? 2 : parentPos - 1;
    if (siblingPos < 1 || siblingPos > parent->GetKeyCount()) parent->RaiseDamage("a child without a sibling");
    TPinnedPage sibling = File.FetchPage(cursor, parent->GetRecordNumber(siblingPos));
    TPage& left = withRight ? *this : *sibling;
    TPage& right = withRight ? *sibling : *this;
    const int leftPos = withRight ? parentPos : siblingPos;
    const int total = KeyCount + sibling->KeyCount;

    if (total < GetMaximumKeyEntries()) {
        if (withRight)
            GiveEntriesToRight(*sibling, KeyCount);
        else
            sibling->TakeEntriesFromRight(*this, KeyCount);
        UnlinkFromLevel(cursor);
        File.SetNextFreePage(cursor, *this);
        parent->SetLowerKeyEntryCount(siblingPos, sibling->GetTotalLowerKeyEntryCount());
        // After a merge into the right sibling, that sibling starts with this page's first key, so
        // its parent entry takes it.
        if (withRight) parent->UpdateKeyEntry(sibling->GetKey(1), siblingPos);
        TIndexLevelGuard level(cursor);
        --cursor.Level;
        parent->DeleteIndexKey(cursor);
        return;
    }
    const int leftKeeps = withRight ? total / 2 : (total + 1) / 2;
    if (left.KeyCount > leftKeeps)
        left.GiveEntriesToRight(right, left.KeyCount - leftKeeps);
    else
        left.TakeEntriesFromRight(right, leftKeeps - left.KeyCount);
    // The parent's entry for the right page takes its new first key, and both lower counts are
    // rewritten.
    parent->UpdateKeyEntry(right.GetKey(1), leftPos + 1);
    parent->SetLowerKeyEntryCount(leftPos, left.GetTotalLowerKeyEntryCount());
    parent->SetLowerKeyEntryCount(leftPos + 1, right.GetTotalLowerKeyEntryCount());
}

// A root leaf that has emptied clears the index's root and is freed. An upper root left with a
// single entry hands the root to its only child, which loses its sibling links, and the old root
// is freed. Each call removes at most one level.
void TPage::CollapseRoot(TIndexPath& cursor) {
    if (IsLeaf()) {
        if (KeyCount > 0) return;
        File.SetRootPageNumber(IndexSlot, 0);
        File.SetNextFreePage(cursor, *this);
        return;
    }
    if (KeyCount == 0) RaiseDamage("an upper root without entries");
    if (KeyCount > 1) return;
    TPinnedPage child = File.FetchPage(cursor, GetRecordNumber(1));
    child->SetPageType(child->IsLeaf() ? ptRootLeaf : ptRootUpper);
    child->SetLeftPageNumber(0);
    child->SetRightPageNumber(0);
    File.SetRootPageNumber(IndexSlot, child->GetPageNumber());
    File.SetNextFreePage(cursor, *this);
}

void TPage::UnlinkFromLevel(TIndexPath& cursor) {
    // The neighbours are linked to each other before this page's own links are cleared.
    if (LeftPageNumber != 0) File.FetchPage(cursor, LeftPageNumber)->SetRightPageNumber(RightPageNumber);
    if (RightPageNumber != 0) File.FetchPage(cursor, RightPageNumber)->SetLeftPageNumber(LeftPageNumber);
    SetLeftPageNumber(0);
    SetRightPageNumber(0);
}

}  // namespace strata
