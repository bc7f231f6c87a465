// TIndexFile: the page cache of each index slot (engine/files/UnitCache.h), the free-page
// chains and the flush.
#include "engine/index/IndexFile.h"
#include "engine/index/Page.h"
#include "platform/OS.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstring>

namespace strata {

// The cache looks pages up by their page number, so a page must be numbered before it enters a
// slot cache.
std::int32_t TIndexFile::TCachePolicy::NumberOf(const TPage& page) { return page.GetPageNumber(); }

// Pages above the leaves stay while a leaf can go: every descent passes through them, while a
// leaf of a large index is seldom wanted twice before it would be taken.
bool TIndexFile::TCachePolicy::KeepWhileOthersCanGo(const TPage& page) { return !page.IsLeaf() && !page.GetIsFree(); }

// --- Getting and releasing pages ---

bool TIndexFile::GetPage(TIndexPath& cursor, std::int32_t pageNumber, TPinnedPage& page, bool headerOnly) {
    // Drops whatever the caller still held first, so a false return or a raise leaves `page`
    // empty.
    page.Release();
    const std::uint8_t slot = cursor.IndexSlot;
    if (slot >= IndexSlotCount) RaiseTableError(STRATA_INDEXCORRUPT);
    // Valid numbers run from 1 to NextPhysicalPageNumber; asking for NextPhysicalPageNumber itself
    // appends a new page at the end of the file.
    if (pageNumber <= 0 || pageNumber > Header.NextPhysicalPageNumber)
        RaisePageDamage(pageNumber, "no such page");
    TSlotCache& cache = Caches[slot];

    if (pageNumber == Header.NextPhysicalPageNumber) {
        // The size check is on the end of the new page: page n covers bytes n * IndexPageSize up
        // to (n + 1) * IndexPageSize.
        if (pageNumber > MaxIndexPageNumber ||
            static_cast<std::int64_t>(pageNumber) * IndexPageSize + IndexPageSize > MaxIndexFileSize)
            RaiseTableError(STRATA_TABLEFULL);
        // An appended page is never read from the file; it comes prepared and empty. The header
        // then grows by one page and must be written.
        TPage& appended = cache.Append(
            pageNumber, [this, slot](TPage& unit, std::int32_t number) { PreparePage(unit, slot, number); });
        Header.NextPhysicalPageNumber = pageNumber + 1;
        MarkHeaderModified();
        page = TPinnedPage(*this, appended);
        return true;
    }

    // A cached page is pinned and returned without taking the read lock.
    if (TPage* cached = cache.PinCached(pageNumber)) {
        page = TPinnedPage(*this, *cached);
        return true;
    }

    // A true result here makes GetPage return false with no page. GetRootPage and GetDataRootPage
    // report that as `changed`; FetchPage raises index corruption.
    if (cursor.ReadLockForPageRead()) return false;
    // The lock may have brought in another session's header.
    if (pageNumber >= Header.NextPhysicalPageNumber)
        RaisePageDamage(pageNumber, "past the last page");
    // The page is prepared and filled from the file inside the callback, so it enters the cache
    // already read.
    TPage& read = cache.AddRead(pageNumber, 1, pageNumber, [&](TPage& unit, std::int32_t number) {
        PreparePage(unit, slot, number);
        ReadPageFromFile(number, unit, headerOnly);
    });
    page = TPinnedPage(*this, read);
    return true;
}

// For callers that cannot restart a descent, a false from GetPage is treated as damage.
TPinnedPage TIndexFile::FetchPage(TIndexPath& cursor, std::int32_t pageNumber) {
    TPinnedPage page;
    if (!GetPage(cursor, pageNumber, page)) RaiseTableError(STRATA_INDEXCORRUPT);
    return page;
}

void TIndexFile::Unpin(TPage& page) { PageStack.Unpin(page); }

// False with `changed` false means the index has no root yet (root number 0); false with `changed`
// true means the lock forced a restart.
bool TIndexFile::GetRootPage(TIndexPath& cursor, TPinnedPage& page, bool& changed) {
    changed = false;
    page.Release();
    const std::int32_t root = GetRootPageNumber(cursor.IndexSlot);
    if (root == 0) return false;
    changed = !GetPage(cursor, root, page);
    return !changed;
}

bool TIndexFile::GetDataRootPage(TIndexPath& cursor, TPinnedPage& page, bool& changed) {
    changed = false;
    page.Release();
    const std::int32_t root = GetDataRootPageNumber(cursor.IndexSlot);
    if (root == 0) return false;
    changed = !GetPage(cursor, root, page);
    return !changed;
}

// Stamp must follow Initialize and precede any read, since the key size it sets decides the entry
// layout.
void TIndexFile::PreparePage(TPage& page, std::uint8_t slot, std::int32_t pageNumber) const {
    page.Initialize();
    page.Stamp(slot, Definition(slot));
    page.SetPageNumber(pageNumber);
}

void TIndexFile::ReadPageFromFile(std::int32_t pageNumber, TPage& page, bool headerOnly) {
    ReadBuffer.Resize(IndexPageSize);
    // Pages this table appended but has not written yet lie past the file's end.
    const bool allowShort = (GetExclusive() || Owner.GetInTransaction()) && Owner.GetWrittenSinceOpen();
    const std::int64_t read =
        ReadAt(static_cast<std::int64_t>(pageNumber) * IndexPageSize, ReadBuffer.Data(), IndexPageSize, allowShort);
    // Bytes past the end of the read are zeroed: a read of 0 bytes yields a 4096-byte all-zero
    // image.
    std::memset(ReadBuffer.Data() + read, 0, static_cast<std::size_t>(IndexPageSize - read));
    page.Read(reinterpret_cast<std::uint8_t*>(ReadBuffer.Data()), headerOnly);
}

// --- Free chains ---

TPinnedPage TIndexFile::GetNextFreePage(TIndexPath& cursor) {
    const std::uint8_t slot = cursor.IndexSlot;
    const std::int32_t pageNumber = GetNextFreePageNumber(slot);
    // A number other than the next physical page comes off the free chain; only its header is
    // read, since Initialize discards the entries anyway.
    const bool recycled = pageNumber != Header.NextPhysicalPageNumber;
    TPinnedPage page;
    if (!GetPage(cursor, pageNumber, page, recycled)) RaiseTableError(STRATA_INDEXCORRUPT);
    if (recycled) {
        // A chain that leads into a tree would hand out a page in use.
        if (page->GetUseCount() > 1 || page->GetKeyCount() > 0)
            RaisePageDamage(pageNumber, "free chain leads into a page in use");
        // The chain head advances to the page's right link, where SetNextFreePage stored the
        // previous head.
        Definition(slot).NextFreePageNumber = page->GetRightPageNumber();
        MarkHeaderModified();
    }
    page->Stamp(slot, Definition(slot));
    page->Initialize();
    // Marked modified so the reused page is written even if nothing is stored in it.
    page->SetModified(true);
    return page;
}

// Pushes the page onto the front of the slot's free chain; its right link keeps the old head, and
// Write stores it with count 0.
void TIndexFile::SetNextFreePage(TIndexPath& cursor, TPage& page) {
    TIndexDefinition& definition = Definition(cursor.IndexSlot);
    page.Entries.clear();
    page.KeyCount = 0;
    page.CompressedSize = 0;
    page.IsFree = true;
    page.RightPageNumber = definition.NextFreePageNumber;
    page.Modified = true;
    definition.NextFreePageNumber = page.GetPageNumber();
    MarkHeaderModified();
}

// --- The cache ---

std::unique_ptr<TPage> TIndexFile::TakeSparePage() { return PageStack.GetNewInstance(); }

void TIndexFile::ReturnSparePage(std::unique_ptr<TPage> page) {
    if (page != nullptr) PageStack.ReturnInstance(std::move(page));
}

void TIndexFile::FreePageBuffers() {
    for (TSlotCache& cache : Caches) cache.DropAll();
}

void TIndexFile::AdjustPageBuffers() {
    for (TSlotCache& cache : Caches) cache.Trim();
}

void TIndexFile::SetPageCacheCapacity(std::size_t pages) {
    // The capacity never drops below 1, and the caches are trimmed to it at once.
    PageCacheCapacity = std::max<std::size_t>(pages, 1);
    AdjustPageBuffers();
}

// --- Flushing ---

bool TIndexFile::FlushPageBuffers() {
    // The pages of every slot together: consecutive pages of different indexes go out with one
    // write.
    std::vector<TPage*> modified;
    // Modified pages of all slots are gathered into one list, and WriteRuns splits it into runs of
    // at most MaxFlushRunPages pages.
    for (const TSlotCache& cache : Caches) cache.CollectModified(modified);
    return TSlotCache::WriteRuns(modified, static_cast<std::size_t>(MaxFlushRunPages), Statistics,
                                 [this](const std::vector<TPage*>& run) { WritePageRun(run); });
}

void TIndexFile::WritePageRun(const std::vector<TPage*>& run) {
    // The run is written at its first page's offset, so its pages must be consecutive.
    WriteUnitRun(*this, WriteBuffer, run, IndexPageSize,
                 static_cast<std::int64_t>(run.front()->GetPageNumber()) * IndexPageSize);
    Owner.MarkWritten();
}

// --- Invariants ---

void TIndexFile::CheckInvariants() const {
    // Each slot's cache is checked against the file's page count, and each cached page must carry
    // that slot.
    for (std::size_t slot = 0; slot < Caches.size(); ++slot)
        Caches[slot].CheckInvariants(Header.NextPhysicalPageNumber, [slot](const TPage& page) {
            STRATA_ASSERT(page.GetIndexSlot() == slot, "TIndexFile: a cached page of another slot");
        });
}

}  // namespace strata
