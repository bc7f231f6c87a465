// TIndexFile: a table's index file object. It keeps the file's header with the 33 index
// definitions in memory, checks it, hands out its values, keeps each index's free-page chain
// and a page cache per index slot, and locks the file's read and write regions.
//
// States: closed -> open (OpenFile, or CreateFile) -> closed (CloseFile). Closing, or
// FreePageBuffers, drops every cached page with its unsaved changes.
//
// The header's reading, writing, update stamp and modified flag: engine/files/FileHeader.h.
//
// Page cache, one per slot (engine/files/UnitCache.h, with its invariants, eviction and failure
// rules): the pages sorted by page number (TSortedUnitIndex), every one of the slot's index and
// none numbered NextPhysicalPageNumber or above. A full cache takes a leaf (or free page) before
// a page above the leaves; when every page is modified or pinned it flushes the whole file and
// tries again, and only then grows by PageCacheGrowth pages. All slots share one pool of spare
// and detached pages, and a flush writes the modified pages of every slot together.
//
// Free chains: each slot's NextFreePageNumber heads a chain through the RightPageNumber of
// free pages; pages leave it for the slot's tree (GetNextFreePage) and come back
// (SetNextFreePage); the file only grows at its end.
//
// Encrypted tables: the header and each page are scrambled as whole 4096-byte blocks with the
// data key just before writing and unscrambled just after reading.
//
// Errors about the contents name the table and its data directory (the owner's); errors of
// the file layer name the file's full path.
#pragma once

#include "engine/files/Pinned.h"
#include "engine/files/RegionLockedFile.h"
#include "engine/files/SortedUnitIndex.h"
#include "engine/files/UnitCache.h"
#include "engine/files/UnitPool.h"
#include "engine/format/IndexFileLayout.h"
#include "engine/format/KeyOrder.h"
#include "engine/index/IndexFileOwner.h"
#include "engine/index/IndexPath.h"
#include "support/GrowableBuffer.h"
// The slots' caches, an array, own their pages: the array's destructor needs the whole page.
#include "engine/index/Page.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace strata {

class TIndexFile;

using TPinnedPage = TPinned<TIndexFile, TPage>;

using TPageCacheStatistics = TUnitCacheStatistics;

class TIndexFile : public TRegionLockedFile<TIndexHeader> {
public:
    // A slot's cache holds this many pages before it reuses one: an address book's indexes
    // (a few hundred records, a few pages each) stay whole in memory, at about 10 KB a page.
    static constexpr std::size_t DefaultPageCacheCapacity = 256;
    // How much a cache whose pages are all modified or pinned grows at once.
    static constexpr std::size_t PageCacheGrowth = 4;
    // A flush writes at most this many consecutive pages at once: 1 MiB of write buffer,
    // beyond which larger writes gain nothing.
    static constexpr std::int64_t MaxFlushRunPages = 256;

    explicit TIndexFile(TIndexFileOwner& owner);
    ~TIndexFile() override;

    // --- The file ---
    // Creates the file empty and resets the header image to a new file's, modified.
    void CreateFile() override;
    // OpenFile raises 8961 for an IndexCount over 32.
    // CloseFile drops every cached page (unsaved changes are lost).

    // --- The header ---
    // Empties every index: cuts the file after the header, drops the cached pages, resets the
    // page counters and every slot's tree, free chain and data root. Definitions stay.
    void ClearHeader();
    // The whole check on open: 12035 for another version, 8961 for any other fault.
    void CheckHeader();
    void CheckHeaderVersion() const;
    // 0, or a page that exists.
    bool CheckPageNumber(std::int32_t pageNumber) const;

    std::uint8_t GetIndexCount() const { return Header.IndexCount; }
    void SetIndexCount(std::uint8_t value);
    bool GetNoPrimaryIndex() const { return Header.NoPrimaryIndex != 0; }
    // true also clears slot 0's definition.
    void SetNoPrimaryIndex(bool value);
    std::int32_t GetActualRecordCount() const { return Header.ActualRecordCount; }
    void SetActualRecordCount(std::int32_t value);
    void IncActualRecordCount();
    void DecActualRecordCount();
    std::int32_t GetRootPageNumber(std::uint8_t slot) const;
    void SetRootPageNumber(std::uint8_t slot, std::int32_t value);
    std::int32_t GetDataRootPageNumber(std::uint8_t slot) const;
    void SetDataRootPageNumber(std::uint8_t slot, std::int32_t value);
    std::uint8_t GetKeyFieldCount(std::uint8_t slot) const;
    bool GetKeyUnique(std::uint8_t slot) const;
    bool GetKeyDescending(std::uint8_t slot) const;
    std::array<std::uint16_t, MaxKeyFields> GetKeyFields(std::uint8_t slot) const;
    TIndexDefinition GetIndexDefinition(std::uint8_t slot) const;
    // The head of the slot's free chain, or the next page at the file's end when it is empty.
    std::int32_t GetNextFreePageNumber(std::uint8_t slot) const;
    std::int32_t GetPhysicalPagesUsed() const { return Header.NextPhysicalPageNumber - 1; }
    std::int64_t GetFileSize() const;

    // --- Definitions ---
    // Name (30 characters at most), key size, flags, compression and key fields; the tree is
    // emptied (RootPageNumber 0); the free chain and the data root stay.
    void SetIndexDefinition(std::uint8_t slot, const TIndexDefinition& definition);
    // Only the name and the key fields (after fields were renumbered).
    void UpdateIndexDefinition(std::uint8_t slot, const TIndexDefinition& definition);
    // Everything but the free chain, the work flag and the data root.
    static void ClearIndexDefinition(TIndexDefinition& definition);
    // 9993 when a primary index exists, 9487 for more than 16 fields, 12292 for a BLOB key
    // field; no fields: the table has no primary index.
    void AddPrimaryIndex(const TIndexDefinition& definition);
    // 9487 for a 31st index or more than 16 fields, 10010 for an empty name, 10022 for a name
    // that does not start with a letter, 10027 for a name in use, 12292 for a BLOB key field.
    // The new slot inherits the free chain left in it.
    void AddSecondaryIndex(const TIndexDefinition& definition);
    // Slot 0: the table has no primary index. A secondary slot with compact: the slots after
    // it move down, and the definition (with its free chain, which holds its pages by now)
    // goes to the last used slot, which is then unused. The slots' caches move with them.
    void DeleteIndex(std::uint8_t slot, bool compact);
    // Slot 0 ... IndexCount has this name, without regard to case.
    bool IndexExists(const std::string& name) const;

    // The key order of the index in the slot; raises 8961 when a key field of a table with a
    // language does not exist.
    const TKeyOrder& GetKeyOrder(std::uint8_t slot);

    // --- Pages, for the cursor's current index slot ---
    // Pins page n into `page`. Page NextPhysicalPageNumber is appended (9479 past the file's
    // limits); any other is taken from the cache or read. False, with no page, when the
    // cursor's read lock before a read found the table changed. 8965 for a page number that
    // is not in the file.
    bool GetPage(TIndexPath& cursor, std::int32_t pageNumber, TPinnedPage& page, bool headerOnly = false);
    // GetPage inside an operation that holds the write lock: a reported change is corruption.
    TPinnedPage FetchPage(TIndexPath& cursor, std::int32_t pageNumber);
    // Unpins (not below 0); TPinnedPage calls it.
    void Unpin(TPage& page);
    // The root (or data root) of the cursor's index; false with no page when the tree is
    // empty, or when the table changed (changed then true).
    bool GetRootPage(TIndexPath& cursor, TPinnedPage& page, bool& changed);
    bool GetDataRootPage(TIndexPath& cursor, TPinnedPage& page, bool& changed);
    // Takes the head of the cursor's free chain, or a new page at the file's end, stamped
    // with the index's key attributes, cleared and modified.
    TPinnedPage GetNextFreePage(TIndexPath& cursor);
    // Pushes the page on the cursor's free chain.
    void SetNextFreePage(TIndexPath& cursor, TPage& page);
    // A spare page from the file's pool, outside every cache (a cursor's private copy of the
    // leaf it stands on); give it back with ReturnSparePage.
    std::unique_ptr<TPage> TakeSparePage();
    void ReturnSparePage(std::unique_ptr<TPage> page);

    // Writes every modified, unpinned page, consecutive pages with one write; false when
    // there was none.
    bool FlushPageBuffers();
    void FreePageBuffers();
    // Trims each slot's cache to its capacity from the least recently used end.
    void AdjustPageBuffers();
    void SetPageCacheCapacity(std::size_t pages);
    std::size_t GetPageCacheCapacity() const { return PageCacheCapacity; }
    const TPageCacheStatistics& GetStatistics() const { return Statistics; }
    std::size_t GetCachedPageCount(std::uint8_t slot) const {
        return slot < IndexSlotCount ? Caches[slot].GetCount() : 0;
    }
    // The slot's capacity: PageCacheCapacity and any growth.
    std::size_t GetSlotCacheCapacity(std::uint8_t slot) const {
        return slot < IndexSlotCount ? Caches[slot].GetCapacity() : 0;
    }

    TIndexFileOwner& GetOwner() const { return Owner; }
    [[noreturn]] void RaiseTableError(std::uint16_t code, const std::string& field = {},
                                      const std::string& index = {}) const;
    // Raises index damage naming this file, the page and what was wrong with it.
    [[noreturn]] void RaisePageDamage(std::int32_t pageNumber, std::string_view problem) const;

    // Throws std::logic_error naming the first broken invariant of the cache or a page.
    void CheckInvariants() const;

private:
    // Enough spares for the pages of one descent to come and go without allocating; more
    // would only keep memory a table no longer needs.
    using TPageStack = TUnitPool<TIndexFile, TPage, 4>;

    // What the page cache has of its own (engine/files/UnitCache.h).
    struct TCachePolicy {
        using TFile = TIndexFile;
        using TPool = TPageStack;
        using TIndex = TSortedUnitIndex<TPage>;
        static constexpr const char* Name = "TIndexFile page cache";
        // A descent or a step along a level mostly comes back to one of the last two pages.
        static constexpr int MruProbes = 2;
        static constexpr std::size_t Growth = PageCacheGrowth;
        // One page a read.
        static constexpr bool ReadInFileOrder = false;
        static std::int32_t NumberOf(const TPage& page);
        static bool KeepWhileOthersCanGo(const TPage& page);
        static std::size_t NormalCapacity(const TIndexFile& file) { return file.PageCacheCapacity; }
        static bool FlushToMakeRoom(TIndexFile& file) { return file.FlushPageBuffers(); }
    };
    using TSlotCache = TUnitCache<TPage, TCachePolicy>;

    void ResetHeader();
    // The key orders were built from the image a read replaced.
    void HeaderReplaced() override { InvalidateKeyOrders(); }
    void HeaderOpened() override;
    void FileClosing() override { FreePageBuffers(); }
    void InvalidateKeyOrders();
    TIndexDefinition& Definition(std::uint8_t slot);
    const TIndexDefinition& Definition(std::uint8_t slot) const;
    void CheckDefinition(std::uint8_t slot) const;
    void CheckNewKeyFields(const TIndexDefinition& definition, const std::string& indexName) const;

    // Page cache.
    // A page taken for page `pageNumber` of the slot: cleared and stamped with the index's
    // key attributes.
    void PreparePage(TPage& page, std::uint8_t slot, std::int32_t pageNumber) const;
    void ReadPageFromFile(std::int32_t pageNumber, TPage& page, bool headerOnly);
    void WritePageRun(const std::vector<TPage*>& run);

    TIndexFileOwner& Owner;
    TPageStack PageStack;
    TPageCacheStatistics Statistics;
    std::array<TSlotCache, IndexSlotCount> Caches =
        MakeUnitCaches<TSlotCache>(*this, PageStack, Statistics, std::make_index_sequence<IndexSlotCount>{});
    TGrowableBuffer ReadBuffer;
    TGrowableBuffer WriteBuffer;
    std::size_t PageCacheCapacity = DefaultPageCacheCapacity;
    std::array<TKeyOrder, IndexSlotCount> KeyOrders;
    std::array<bool, IndexSlotCount> KeyOrderBuilt{};
};

}  // namespace strata
