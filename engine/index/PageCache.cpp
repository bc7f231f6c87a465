// TIndexFile: the page cache of each index slot, the free-page chains and the flush.
#include "engine/files/UnitRuns.h"
#include "engine/index/IndexFile.h"
#include "engine/index/Page.h"
#include "platform/OS.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace strata {

namespace {

// Where the page numbered so stands, or would stand, in the cache's sorted lists: the first
// position whose number is not below it. Every step of a descent searches here, so the search
// halves without branches, which the processor could not predict.
std::ptrdiff_t SortedPosition(const std::vector<std::int32_t>& pageNumbers, std::int32_t pageNumber) {
    if (pageNumbers.empty()) return 0;
    const std::int32_t* base = pageNumbers.data();
    for (std::size_t count = pageNumbers.size(); count > 1;) {
        const std::size_t half = count / 2;
        base = base[half - 1] < pageNumber ? base + half : base;
        count -= half;
    }
    return (base - pageNumbers.data()) + (*base < pageNumber ? 1 : 0);
}

[[noreturn]] void Broken(const std::string& what) { throw std::logic_error("TIndexFile: " + what); }

}  // namespace

// --- Getting and releasing pages ---

void TIndexFile::Pin(TPage& page) { ++page.UseCount; }

bool TIndexFile::GetPage(TIndexPath& cursor, std::int32_t pageNumber, TPinnedPage& page, bool headerOnly) {
    page.Release();
    ++Statistics.PageRequests;
    const std::uint8_t slot = cursor.IndexSlot;
    if (slot >= IndexSlotCount || pageNumber <= 0 || pageNumber > Header.NextPhysicalPageNumber)
        RaiseTableError(STRATA_INDEXCORRUPT);
    TSlotCache& cache = Caches[slot];

    if (pageNumber == Header.NextPhysicalPageNumber) {
        if (pageNumber > MaxIndexPageNumber ||
            static_cast<std::int64_t>(pageNumber) * IndexPageSize + IndexPageSize > MaxIndexFileSize)
            RaiseTableError(STRATA_TABLEFULL);
        std::unique_ptr<TPage> buffer = ObtainPageBuffer(slot);
        buffer->SetPageNumber(pageNumber);
        TPage& appended = InsertCachedPage(slot, std::move(buffer));
        Header.NextPhysicalPageNumber = pageNumber + 1;
        MarkHeaderModified();
        Pin(appended);
        page = TPinnedPage(*this, appended);
        return true;
    }

    if (TPage* cached = FindCachedPage(cache, pageNumber)) {
        if (cached->MruLink != cache.MruHead) {
            MruDetach(cache, cached->MruLink);
            MruAttachFront(cache, cached->MruLink);
        }
        Pin(*cached);
        page = TPinnedPage(*this, *cached);
        return true;
    }

    if (cursor.ReadLockForPageRead()) return false;
    // The lock may have brought in another session's header.
    if (pageNumber >= Header.NextPhysicalPageNumber) RaiseTableError(STRATA_INDEXCORRUPT);
    std::unique_ptr<TPage> buffer = ObtainPageBuffer(slot);
    buffer->SetPageNumber(pageNumber);
    ReadPageFromFile(pageNumber, *buffer, headerOnly);
    TPage& read = InsertCachedPage(slot, std::move(buffer));
    Pin(read);
    page = TPinnedPage(*this, read);
    return true;
}

TPinnedPage TIndexFile::FetchPage(TIndexPath& cursor, std::int32_t pageNumber) {
    TPinnedPage page;
    if (!GetPage(cursor, pageNumber, page)) RaiseTableError(STRATA_INDEXCORRUPT);
    return page;
}

void TIndexFile::Unpin(TPage& page) {
    if (page.UseCount > 0) --page.UseCount;
    if (page.UseCount > 0 || page.Cached) return;
    const auto detached = std::find_if(DetachedPages.begin(), DetachedPages.end(),
                                       [&page](const std::unique_ptr<TPage>& held) { return held.get() == &page; });
    if (detached == DetachedPages.end()) return;
    std::unique_ptr<TPage> released = std::move(*detached);
    DetachedPages.erase(detached);
    ReturnToPool(std::move(released));
}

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

void TIndexFile::ReadPageFromFile(std::int32_t pageNumber, TPage& page, bool headerOnly) {
    ReadBuffer.Resize(IndexPageSize);
    // Pages this table appended but has not written yet lie past the file's end.
    const bool allowShort = (GetExclusive() || Owner.GetInTransaction()) && Owner.GetWrittenSinceOpen();
    const std::int64_t read =
        ReadAt(static_cast<std::int64_t>(pageNumber) * IndexPageSize, ReadBuffer.Data(), IndexPageSize, allowShort);
    std::memset(ReadBuffer.Data() + read, 0, static_cast<std::size_t>(IndexPageSize - read));
    ++Statistics.Reads;
    page.Read(reinterpret_cast<std::uint8_t*>(ReadBuffer.Data()), headerOnly);
}

// --- Free chains ---

TPinnedPage TIndexFile::GetNextFreePage(TIndexPath& cursor) {
    const std::uint8_t slot = cursor.IndexSlot;
    const std::int32_t pageNumber = GetNextFreePageNumber(slot);
    const bool recycled = pageNumber != Header.NextPhysicalPageNumber;
    TPinnedPage page;
    if (!GetPage(cursor, pageNumber, page, recycled)) RaiseTableError(STRATA_INDEXCORRUPT);
    if (recycled) {
        // A chain that leads into a tree would hand out a page in use.
        if (page->GetUseCount() > 1 || page->GetKeyCount() > 0) RaiseTableError(STRATA_INDEXCORRUPT);
        Definition(slot).NextFreePageNumber = page->GetRightPageNumber();
        MarkHeaderModified();
    }
    page->Stamp(slot, Definition(slot));
    page->Initialize();
    page->SetModified(true);
    return page;
}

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

TPage* TIndexFile::FindCachedPage(TSlotCache& cache, std::int32_t pageNumber) {
    if (cache.MruHead >= 0) {
        const TMruLink& head = cache.Links[cache.MruHead];
        if (head.Page->GetPageNumber() == pageNumber) return head.Page;
        if (head.Next >= 0 && cache.Links[head.Next].Page->GetPageNumber() == pageNumber) return cache.Links[head.Next].Page;
    }
    const std::ptrdiff_t found = SortedPosition(cache.PageNumbers, pageNumber);
    const bool cached = found < static_cast<std::ptrdiff_t>(cache.PageNumbers.size()) && cache.PageNumbers[found] == pageNumber;
    return cached ? cache.Pages[found].get() : nullptr;
}

std::unique_ptr<TPage> TIndexFile::ObtainPageBuffer(std::uint8_t slot) {
    TSlotCache& cache = Caches[slot];
    std::unique_ptr<TPage> page;
    if (cache.Pages.size() >= cache.Capacity) {
        page = TakeReusablePage(cache);
        if (page == nullptr && Owner.PrepareFlushToMakeRoom() && FlushPageBuffers()) page = TakeReusablePage(cache);
        if (page == nullptr) cache.Capacity += PageCacheGrowth;
    }
    if (page == nullptr)
        page = PageStack.GetNewInstance();
    else
        page->Initialize();
    page->Stamp(slot, Definition(slot));
    ++Statistics.CacheFills;
    return page;
}

// Pages above the leaves stay while a leaf can go: every descent passes through them, while a
// leaf of a large index is seldom wanted twice before it would be taken. The upper pages the
// search passes over go to the front of the list, so that the next search starts among leaves.
std::unique_ptr<TPage> TIndexFile::TakeReusablePage(TSlotCache& cache) {
    TPage* victim = nullptr;
    TPage* upper = nullptr;  // the least recently used reusable page above the leaves
    std::int32_t link = cache.MruTail;
    for (std::size_t left = cache.Pages.size(); link >= 0 && left > 0; --left) {
        const std::int32_t previous = cache.Links[link].Previous;
        TPage& page = *cache.Links[link].Page;
        if (!page.Modified && page.UseCount == 0) {
            if (page.IsLeaf() || page.IsFree) {
                victim = &page;
                break;
            }
            if (upper == nullptr) upper = &page;
            MruDetach(cache, link);
            MruAttachFront(cache, link);
        }
        link = previous;
    }
    if (victim == nullptr) victim = upper;
    if (victim == nullptr) return nullptr;
    MruRemove(cache, *victim);
    const std::ptrdiff_t found = SortedPosition(cache.PageNumbers, victim->GetPageNumber());
    std::unique_ptr<TPage> page = std::move(cache.Pages[found]);
    cache.Pages.erase(cache.Pages.begin() + found);
    cache.PageNumbers.erase(cache.PageNumbers.begin() + found);
    page->Cached = false;
    return page;
}

TPage& TIndexFile::InsertCachedPage(std::uint8_t slot, std::unique_ptr<TPage> page) {
    TSlotCache& cache = Caches[slot];
    TPage& inserted = *page;
    inserted.Cached = true;
    const std::ptrdiff_t position = SortedPosition(cache.PageNumbers, inserted.GetPageNumber());
    cache.Pages.insert(cache.Pages.begin() + position, std::move(page));
    cache.PageNumbers.insert(cache.PageNumbers.begin() + position, inserted.GetPageNumber());
    MruAdd(cache, inserted);
    return inserted;
}

void TIndexFile::MruDetach(TSlotCache& cache, std::int32_t link) {
    TMruLink& detached = cache.Links[link];
    (detached.Previous >= 0 ? cache.Links[detached.Previous].Next : cache.MruHead) = detached.Next;
    (detached.Next >= 0 ? cache.Links[detached.Next].Previous : cache.MruTail) = detached.Previous;
    detached.Previous = -1;
    detached.Next = -1;
}

void TIndexFile::MruAttachFront(TSlotCache& cache, std::int32_t link) {
    TMruLink& attached = cache.Links[link];
    attached.Previous = -1;
    attached.Next = cache.MruHead;
    (cache.MruHead >= 0 ? cache.Links[cache.MruHead].Previous : cache.MruTail) = link;
    cache.MruHead = link;
}

void TIndexFile::MruAdd(TSlotCache& cache, TPage& page) {
    if (cache.FreeLinks.empty()) {
        page.MruLink = static_cast<std::int32_t>(cache.Links.size());
        cache.Links.emplace_back();
    } else {
        page.MruLink = cache.FreeLinks.back();
        cache.FreeLinks.pop_back();
    }
    cache.Links[page.MruLink].Page = &page;
    MruAttachFront(cache, page.MruLink);
}

void TIndexFile::MruRemove(TSlotCache& cache, TPage& page) {
    MruDetach(cache, page.MruLink);
    cache.Links[page.MruLink].Page = nullptr;
    cache.FreeLinks.push_back(page.MruLink);
    page.MruLink = -1;
}

std::unique_ptr<TPage> TIndexFile::TakeSparePage() { return PageStack.GetNewInstance(); }

void TIndexFile::ReturnSparePage(std::unique_ptr<TPage> page) {
    if (page != nullptr) ReturnToPool(std::move(page));
}

void TIndexFile::ReturnToPool(std::unique_ptr<TPage> page) {
    page->Cached = false;
    page->MruLink = -1;
    page->UseCount = 0;
    PageStack.ReturnInstance(std::move(page));
}

void TIndexFile::DropSlotCache(TSlotCache& cache) {
    for (std::unique_ptr<TPage>& page : cache.Pages) {
        page->Cached = false;
        page->MruLink = -1;
        if (page->UseCount > 0)
            DetachedPages.push_back(std::move(page));
        else
            ReturnToPool(std::move(page));
    }
    cache.Pages.clear();
    cache.PageNumbers.clear();
    cache.Links.clear();
    cache.FreeLinks.clear();
    cache.MruHead = -1;
    cache.MruTail = -1;
}

void TIndexFile::FreePageBuffers() {
    for (TSlotCache& cache : Caches) DropSlotCache(cache);
}

void TIndexFile::AdjustPageBuffers() {
    for (TSlotCache& cache : Caches) {
        while (cache.Pages.size() > PageCacheCapacity) {
            std::unique_ptr<TPage> page = TakeReusablePage(cache);
            if (page == nullptr) break;
            ReturnToPool(std::move(page));
        }
        cache.Capacity = std::max(cache.Pages.size(), PageCacheCapacity);
    }
}

void TIndexFile::SetPageCacheCapacity(std::size_t pages) {
    PageCacheCapacity = std::max<std::size_t>(pages, 1);
    AdjustPageBuffers();
}

std::size_t TIndexFile::GetCachedPageCount(std::uint8_t slot) const {
    return slot < IndexSlotCount ? Caches[slot].Pages.size() : 0;
}

// --- Flushing ---

bool TIndexFile::FlushPageBuffers() {
    std::vector<TPage*> dirty;
    for (TSlotCache& cache : Caches)
        for (std::unique_ptr<TPage>& page : cache.Pages)
            if (page->Modified && page->UseCount == 0) dirty.push_back(page.get());
    if (dirty.empty()) return false;
    std::sort(dirty.begin(), dirty.end(),
              [](const TPage* a, const TPage* b) { return a->GetPageNumber() < b->GetPageNumber(); });
    ForEachUnitRun(
        dirty, static_cast<std::size_t>(MaxFlushRunPages), [](const TPage& page) { return page.GetPageNumber(); },
        [this](const std::vector<TPage*>& run) { WritePageRun(run); });
    return true;
}

void TIndexFile::WritePageRun(const std::vector<TPage*>& run) {
    WriteUnitRun(*this, WriteBuffer, run, IndexPageSize,
                 static_cast<std::int64_t>(run.front()->GetPageNumber()) * IndexPageSize);
    Statistics.Writes += static_cast<std::int64_t>(run.size());
    Owner.MarkWritten();
}

// --- Invariants ---

void TIndexFile::CheckInvariants() const {
    for (std::size_t slot = 0; slot < Caches.size(); ++slot) {
        const TSlotCache& cache = Caches[slot];
        if (cache.Pages.size() > cache.Capacity) Broken("a cache holds more pages than its capacity");
        for (std::size_t i = 0; i < cache.Pages.size(); ++i) {
            const TPage& page = *cache.Pages[i];
            if (i > 0 && cache.Pages[i - 1]->GetPageNumber() >= page.GetPageNumber()) Broken("cache not sorted");
            if (cache.PageNumbers.size() != cache.Pages.size() || cache.PageNumbers[i] != page.GetPageNumber())
                Broken("page numbers differ from the pages");
            if (!page.Cached || page.GetIndexSlot() != slot) Broken("a cached page of another slot");
            if (page.GetPageNumber() <= 0 || page.GetPageNumber() >= Header.NextPhysicalPageNumber)
                Broken("a cached page outside the file");
            if (page.UseCount < 0) Broken("negative pin count");
            page.CheckInvariants();
        }
        std::size_t listed = 0;
        for (std::int32_t link = cache.MruHead; link >= 0; link = cache.Links[link].Next) {
            const TMruLink& entry = cache.Links[link];
            if (++listed > cache.Pages.size()) Broken("MRU list longer than the cache");
            if (entry.Next < 0 ? cache.MruTail != link : cache.Links[entry.Next].Previous != link) Broken("MRU links");
            if (entry.Page == nullptr || entry.Page->MruLink != link) Broken("MRU link and page differ");
            if (!entry.Page->Cached || entry.Page->GetIndexSlot() != slot) Broken("MRU list holds a page of another cache");
        }
        if (listed != cache.Pages.size()) Broken("MRU list and cache differ");
        if (cache.Links.size() != cache.Pages.size() + cache.FreeLinks.size()) Broken("MRU links lost");
    }
    for (const std::unique_ptr<TPage>& page : DetachedPages)
        if (page->Cached || page->UseCount <= 0) Broken("a detached page that is cached or unpinned");
}

}  // namespace strata
