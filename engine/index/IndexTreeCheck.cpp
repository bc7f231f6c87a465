/*
 * Checks one index slot's tree breadth-first from the root, reading each page once into a snapshot
 * of its facts. It then checks the sibling links of each level, the key order across leaves, and
 * each upper entry against its child, working bottom-up. Last it walks the free chain and the
 * data-page chain. The set of pages seen in the tree catches a page reached twice or found both in
 * the tree and on a chain. CheckIndexFilePages runs this for every slot and counts the owners of
 * each page number, raising when a page has none or more than one.
 */
#include "engine/index/IndexTreeCheck.h"

#include "engine/index/IndexFile.h"
#include "engine/index/IndexPath.h"
#include "engine/index/Page.h"
#include "support/errors/StrataErrors.h"

#include <map>
#include <set>
#include <string>

namespace strata {

namespace {

// Damage found in the file: 8965 with "<file>, index slot N, page M: <what>" as its Detail.
[[noreturn]] void Broken(const TIndexFile& file, std::uint8_t slot, std::int32_t pageNumber, const std::string& what) {
    file.RaiseFileCorruption(STRATA_INDEXCORRUPT,
                             "index slot " + std::to_string(slot) + ", page " + std::to_string(pageNumber), what);
}

// One upper entry as read: a copy of its key, the child page number (taken from the record-number
// field) and its lower-key count.
struct TUpperEntry {
    std::vector<std::uint8_t> Key;
    std::int32_t Child;
    std::int32_t Count;
};

// What the checker keeps of a page after it is unpinned: its links, its key count, its first and
// last keys for the ordering checks and, for upper pages, every entry so the children can be found
// and checked.
struct TPageFacts {
    std::int32_t Number;
    TPageType Type;
    std::int32_t Left;
    std::int32_t Right;
    int KeyCount;
    std::vector<std::uint8_t> FirstKey;
    std::vector<std::uint8_t> LastKey;
    std::vector<TUpperEntry> Entries;  // upper pages only
};

TPageFacts ReadFacts(TIndexFile& file, TIndexPath& path, std::int32_t pageNumber, bool isRoot) {
    const std::uint8_t slot = path.IndexSlot;
    // The page stays pinned only inside this function, so all later checks work from the copied
    // facts.
    TPinnedPage page = file.FetchPage(path, pageNumber);
    page->CheckInvariants();
    if (page->GetIsFree()) Broken(file, slot, pageNumber, "a free page in the tree");
    if (page->GetKeyCount() == 0) Broken(file, slot, pageNumber, "no entries");
    if (page->GetPageType() == ptData) Broken(file, slot, pageNumber, "a data page in the tree");
    // isRoot is true only for the first level read, so only the root may report a root type.
    if (page->IsRoot() != isRoot) Broken(file, slot, pageNumber, isRoot ? "the root is not of a root type" : "a root type below the root");
    // The root is exempt from this rule, and so is any page without an entry limit. For example, a
    // maximum of 7 needs at least 7 / 2 = 3 entries.
    if (!isRoot && page->HasEntryLimit() && page->GetKeyCount() < page->GetMaximumKeyEntries() / 2)
        Broken(file, slot, pageNumber, "fewer entries than half the capacity");
    const std::uint16_t keySize = page->GetKeySize();
    // KeyCount was found non-zero above, so entries 1 and KeyCount both exist.
    TPageFacts facts{pageNumber, page->GetPageType(), page->GetLeftPageNumber(), page->GetRightPageNumber(),
                     page->GetKeyCount(),
                     std::vector<std::uint8_t>(page->GetKey(1), page->GetKey(1) + keySize),
                     std::vector<std::uint8_t>(page->GetKey(page->GetKeyCount()), page->GetKey(page->GetKeyCount()) + keySize),
                     {}};
    if (page->IsUpper()) {
        for (int pos = 1; pos <= page->GetKeyCount(); ++pos)
            facts.Entries.push_back({std::vector<std::uint8_t>(page->GetKey(pos), page->GetKey(pos) + keySize),
                                     page->GetRecordNumber(pos), page->GetLowerKeyEntryCount(pos)});
    }
    return facts;
}

void CheckLevelLinks(const TIndexFile& file, std::uint8_t slot, const std::vector<TPageFacts>& level) {
    for (std::size_t i = 0; i < level.size(); ++i) {
        // The first page of a level must have no left link and the last no right link. Each page
        // in between must point at the pages listed before and after it, in the order their
        // parents list them.
        const std::int32_t left = i == 0 ? 0 : level[i - 1].Number;
        const std::int32_t right = i + 1 == level.size() ? 0 : level[i + 1].Number;
        if (level[i].Left != left) Broken(file, slot, level[i].Number, "left link");
        if (level[i].Right != right) Broken(file, slot, level[i].Number, "right link");
    }
}

}  // namespace

TIndexTreeSummary CheckIndexTree(TIndexFile& file, std::uint8_t slot) {
    TIndexPath path;
    path.IndexSlot = slot;
    TIndexTreeSummary summary;
    std::set<std::int32_t> seen;

    std::vector<std::vector<TPageFacts>> levels;
    const std::int32_t root = file.GetRootPageNumber(slot);
    if (root != 0) {
        std::vector<std::int32_t> numbers{root};
        for (;;) {
            // levels grows by one each pass, so this caps the descent at 64 levels.
            if (levels.size() == static_cast<std::size_t>(MaxIndexLevels)) Broken(file, slot, root, "more than 64 levels");
            std::vector<TPageFacts> level;
            for (std::int32_t number : numbers) {
                // A page listed by two parents, or a child pointing back up the tree, fails here
                // because seen collects every tree page.
                if (!seen.insert(number).second) Broken(file, slot, number, "page reached twice");
                level.push_back(ReadFacts(file, path, number, levels.empty()));
            }
            CheckLevelLinks(file, slot, level);
            // The first page decides whether this is the leaf level, and every other page of the
            // level must agree with it.
            const bool leaves = level.front().Type == ptLeaf || level.front().Type == ptRootLeaf;
            for (const TPageFacts& facts : level) {
                const bool leaf = facts.Type == ptLeaf || facts.Type == ptRootLeaf;
                if (leaf != leaves) Broken(file, slot, facts.Number, "leaves and upper pages on one level");
            }
            levels.push_back(std::move(level));
            // Leaves end the descent. Otherwise the next level is made of this level's children,
            // in entry order.
            if (leaves) break;
            numbers.clear();
            for (const TPageFacts& facts : levels.back())
                for (const TUpperEntry& entry : facts.Entries) numbers.push_back(entry.Child);
        }
    }

    // Bottom-up: each upper entry against its child, and the leaf keys in order.
    std::map<std::int32_t, std::int32_t> keysBelow;
    // keysBelow maps each page to the number of leaf keys under it, and byNumber finds a child's
    // facts by its page number.
    std::map<std::int32_t, const TPageFacts*> byNumber;
    if (!levels.empty()) {
        const TKeyOrder& order = file.GetKeyOrder(slot);
        const std::vector<TPageFacts>& leaves = levels.back();
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            keysBelow[leaves[i].Number] = leaves[i].KeyCount;
            // Only the last key of one leaf is compared with the first key of the next. Order
            // within a leaf was checked by TPage::CheckInvariants in ReadFacts.
            if (i > 0 &&
                order.Compare(leaves[i - 1].LastKey.data(), leaves[i].FirstKey.data(), leaves[i].FirstKey.size()) >= 0)
                Broken(file, slot, leaves[i].Number, "keys out of order across leaves");
        }
        for (const auto& level : levels)
            for (const TPageFacts& facts : level) byNumber[facts.Number] = &facts;
        // Walks upward from the level above the leaves to the root, so every child's keysBelow is
        // known before its parent is summed. With 3 levels, depth takes the values 1 and then 0.
        for (std::size_t depth = levels.size() - 1; depth-- > 0;) {
            for (const TPageFacts& facts : levels[depth]) {
                std::int32_t total = 0;
                for (const TUpperEntry& entry : facts.Entries) {
                    // Every child was read into the next level down, so this lookup finds it.
                    const TPageFacts& child = *byNumber.at(entry.Child);
                    if (entry.Key != child.FirstKey) Broken(file, slot, facts.Number, "an upper key differs from its child's first key");
                    // The text index's counts are not compared, but its totals still come from the
                    // leaves.
                    if (slot != TextIndexSlot && entry.Count != keysBelow.at(entry.Child))
                        Broken(file, slot, facts.Number, "a lower-key count differs from the keys below");
                    total += keysBelow.at(entry.Child);
                }
                keysBelow[facts.Number] = total;
            }
        }
        // The root's total is the number of leaf keys in the whole tree.
        summary.KeyCount = keysBelow.at(root);
        summary.Depth = static_cast<int>(levels.size());
    }
    // seen is a std::set, so TreePages comes out in ascending page-number order, not in tree
    // order.
    summary.TreePages.assign(seen.begin(), seen.end());

    std::set<std::int32_t> chained;  // free and data pages
    // The free chain runs through right links from the head stored in the index definition.
    // chained catches a cycle, and seen catches a page that is in both the tree and the chain.
    for (std::int32_t next = file.GetIndexDefinition(slot).NextFreePageNumber; next != 0;) {
        if (!file.CheckPageNumber(next)) Broken(file, slot, next, "free chain leaves the file");
        if (seen.count(next) != 0) Broken(file, slot, next, "a page both in the tree and on the free chain");
        if (!chained.insert(next).second) Broken(file, slot, next, "free chain runs in a circle");
        summary.FreePages.push_back(next);
        TPinnedPage page;
        // A false return from the fetch is reported as the table changing during the check.
        if (!file.GetPage(path, next, page, true)) Broken(file, slot, next, "the table changed during the check");
        if (page->GetKeyCount() != 0) Broken(file, slot, next, "a free page holds entries");
        next = page->GetRightPageNumber();
    }

    // The data chain shares chained with the free chain, so a page on both chains is reported as
    // reached twice.
    for (std::int32_t next = file.GetDataRootPageNumber(slot); next != 0;) {
        if (seen.count(next) != 0 || !chained.insert(next).second)
            Broken(file, slot, next, "a data page reached twice");
        summary.DataPages.push_back(next);
        TPinnedPage page = file.FetchPage(path, next);
        if (page->GetPageType() != ptData) Broken(file, slot, next, "a data chain page that is no data page");
        next = page->GetRightPageNumber();
    }
    return summary;
}

void CheckIndexFilePages(TIndexFile& file) {
    // One counter for each page number from 1 to GetPhysicalPagesUsed; index 0 is never read.
    std::vector<int> owners(static_cast<std::size_t>(file.GetPhysicalPagesUsed()) + 1, 0);
    for (int slot = 0; slot < IndexSlotCount; ++slot) {
        const TIndexTreeSummary summary = CheckIndexTree(file, static_cast<std::uint8_t>(slot));
        for (const auto* pages : {&summary.TreePages, &summary.FreePages, &summary.DataPages})
            for (std::int32_t number : *pages)
                if (++owners.at(static_cast<std::size_t>(number)) > 1)
                    Broken(file, static_cast<std::uint8_t>(slot), number, "a page in two trees or chains");
    }
    // A page that no slot claims goes through RaisePageDamage, because it belongs to no slot's
    // message.
    for (std::size_t number = 1; number < owners.size(); ++number)
        if (owners[number] == 0)
            file.RaisePageDamage(static_cast<std::int32_t>(number), "in no tree and no free chain");
}

}  // namespace strata
