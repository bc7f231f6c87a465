// TPage: one 4096-byte index page in memory, with the entries unpacked, and the page-level
// tree operations (insert with split, delete with merge and rebalance) and scans.
//
// Entries, 1 ... KeyCount, each KeySize + 10 bytes in memory: the key, the pointer (record
// number in a leaf, child page number in an upper page), the number of leaf keys below the
// child (upper pages), and the d and t of its packed form (compressed leaves).
//
// Invariants (CheckInvariants checks them; they hold whenever no page operation is running):
//   - PageType is 0 ... 4; a page of type 4 (data) has no entries, only its 4083 raw bytes;
//   - keys strictly increase by the index's key order;
//   - upper pages point only to page numbers > 0;
//   - d and t of every entry are those CompressKey gives for it and its predecessor (a page
//     read keeps the d and t stored in the file, which this engine writes so), and
//     CompressedSize is the sum of their packed sizes (0 for any but a compressed leaf);
//   - the page does not overflow: at most GetMaximumKeyEntries entries, and a compressed leaf
//     packs into 4083 bytes;
//   - a free page (IsFree) has no entries.
//
// States: in the pool (no number) -> cached for one index slot, clean or Modified, pinned by
// UseCount holders -> back to the pool. A page belongs to one slot for its life in the file:
// it moves between that index's tree and the slot's free chain (IsFree).
//
// The tree operations take the cursor's TIndexPath: InsertIndexKey inserts after the entry
// the cursor chose at its level, DeleteIndexKey removes that entry. Both climb through the
// path's parents as splits, merges and changed first keys require, pin every page they touch
// through TPinnedPage, and leave the path's level as it was.
#pragma once

#include "engine/files/CachedUnit.h"
#include "engine/format/IndexFileLayout.h"
#include "engine/index/KeyCompression.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace strata {

class TIndexFile;
class TIndexPath;
class TKeyOrder;
class TRecordsBitmap;

class TPage : public TCachedUnit {
public:
    explicit TPage(TIndexFile& file);
    TPage(const TPage&) = delete;
    TPage& operator=(const TPage&) = delete;

    // Takes the key attributes of the index in `slot`.
    void Stamp(std::uint8_t slot, const TIndexDefinition& definition);

    std::int32_t GetPageNumber() const { return PageNumber; }
    void SetPageNumber(std::int32_t value) { PageNumber = value; }
    std::uint8_t GetIndexSlot() const { return IndexSlot; }
    std::uint16_t GetKeySize() const { return Format.KeySize; }
    std::uint8_t GetCompression() const { return Format.Compression; }

    TPageType GetPageType() const { return PageType; }
    void SetPageType(TPageType value);
    bool IsLeaf() const { return PageType == ptLeaf || PageType == ptRootLeaf; }
    bool IsUpper() const { return PageType == ptRootUpper || PageType == ptUpper; }
    bool IsRoot() const { return PageType == ptRootUpper || PageType == ptRootLeaf; }

    int GetKeyCount() const { return KeyCount; }
    std::int32_t GetLeftPageNumber() const { return LeftPageNumber; }
    void SetLeftPageNumber(std::int32_t value);
    std::int32_t GetRightPageNumber() const { return RightPageNumber; }
    void SetRightPageNumber(std::int32_t value);

    bool GetModified() const { return Modified; }
    void SetModified(bool value) { Modified = value; }
    bool GetIsFree() const { return IsFree; }

    // --- The disk image (4096 bytes) ---
    // Deciphers the buffer in place when the table is encrypted, takes the header and, unless
    // headerOnly, unpacks the entries. Raises 8965 for a page that cannot be a page of this
    // index: an unknown type, entries running past 4083 bytes, a compressed entry whose d or t
    // cannot be restored, a link or child outside the file. Clears Modified.
    void Read(std::uint8_t* buffer, bool headerOnly);
    // Zero-fills the buffer, writes the header (count 0 for a free page) and the packed
    // entries (none for a free page), enciphers it when the table is encrypted. Modified stays
    // until the page is on disk. Raises 8965 for an overflowing page rather than write past
    // the buffer.
    void Write(std::uint8_t* buffer);
    // Clears entries, type, sizes, links and flags.
    void Initialize();
    // Initialize, and numbered 0: a spare page ready for another number.
    void ClearForReuse();
    // Header, attributes, entries and the Modified flag of `source`.
    void Copy(const TPage& source);

    // --- Entries (positions 1 ... KeyCount) ---
    const std::uint8_t* GetKey(int pos) const { return EntryAt(pos); }
    // Inserts the key after entry pos (0: in front) with pointer and count 0; pos becomes
    // the new entry.
    void InsertKeyEntry(const std::uint8_t* key, int& pos);
    void UpdateKeyEntry(const std::uint8_t* key, int pos);
    // Removes entry pos; pos is lowered to the new count when beyond it.
    void DeleteKeyEntry(int& pos);
    std::int32_t GetRecordNumber(int pos) const;
    void SetRecordNumber(int pos, std::int32_t value);
    // An upper page's count of entry pos; 1 for a leaf entry. Set is ignored on leaves and
    // in the text index, which keeps no counts.
    std::int32_t GetLowerKeyEntryCount(int pos) const;
    void SetLowerKeyEntryCount(int pos, std::int32_t value);
    std::int32_t GetTotalLowerKeyEntryCount() const;
    // Keys before entry pos: the counts of entries 1 ... pos - 1 (upper) or pos - 1 (leaf).
    std::int32_t GetPageKeyCount(int pos) const;

    // Entries a page may hold: upper pages 4083 / (K + 8) (K + 4 in the text index),
    // uncompressed leaves 4083 / (K + 4); compressed leaves have no limit.
    int GetMaximumKeyEntries() const;
    bool HasEntryLimit() const { return IsUpper() || Format.Compression == icNone; }
    bool PageDataOverflowed() const;
    int GetCompressedSize() const { return CompressedSize; }
    void CalculateCompressedSize();

    // The 4083 raw bytes of a data page (type 4).
    std::uint8_t* GetData();

    // --- Tree operations (see the top of this file) ---
    void InsertIndexKey(TIndexPath& cursor, const std::uint8_t* key, std::int32_t count, std::int32_t pointer);
    void DeleteIndexKey(TIndexPath& cursor);
    // Each upper entry holds its child's first key: after this page's first key changed, the
    // parent entries above it take the new one, as far up as it is a first key.
    void UpdateUpperIndexKeys(TIndexPath& cursor);

    // --- Scans: binary searches by the key order unless said otherwise ---
    // floor: the last entry whose key is <= the search key (entry 1 when all are greater);
    // ceiling: the first entry whose key is >= it (the last entry when all are smaller).
    // Each raises 8965 on a page without entries. The range and find scans add the
    // GetPageKeyCount of their result to `count`, the logical position of the key so far.
    //
    // floor; true only for an exact match in a leaf.
    bool SearchScan(const std::uint8_t* key, int& pos) const;
    // The number of entries whose key is below the search key (0 ... KeyCount), or the
    // position of an equal key: the new key goes after it.
    int InsertScan(const std::uint8_t* key) const;
    // floor, or the equal entry.
    int DeleteScan(const std::uint8_t* key) const;
    // Upper pages floor; leaves ceiling when `ceiling`, else floor. True on an exact match.
    bool FindScan(const std::uint8_t* key, bool ceiling, int& pos, std::int32_t& count) const;
    // Upper pages floor, leaves ceiling.
    void BeginRangeScan(const std::uint8_t* key, int& pos, std::int32_t& count) const;
    void FirstRangeScan(const std::uint8_t* key, int& pos, std::int32_t& count) const { BeginRangeScan(key, pos, count); }
    // floor.
    void EndRangeScan(const std::uint8_t* key, int& pos, std::int32_t& count) const;
    void LastRangeScan(const std::uint8_t* key, int& pos, std::int32_t& count) const { EndRangeScan(key, pos, count); }
    void FirstScan(int& pos, std::int32_t& count) const;
    void LastScan(int& pos, std::int32_t& count) const;
    // A linear walk from entry 1 over the entries not above `bound`: an entry equal to the key
    // stops it (true in a leaf, false in an upper page); a greater entry stops it too, on that
    // entry in a leaf (true unless exactOnly) and on the entry before it in an upper page
    // (false); a walk that runs out stands on the last entry walked (false).
    bool FindRangeScan(const std::uint8_t* key, bool exactOnly, const std::uint8_t* bound, int& pos,
                       std::int32_t& count) const;
    // From entry pos on (pos itself included), forward or backward to the first entry whose
    // record number is set in the bitmap: true with pos on it; false when the page ends first
    // (pos KeyCount + 1 or 0). The range forms also stop, false, at an entry beyond `bound`
    // (above it going forward, below it going backward). Record numbers outside the bitmap
    // count as not set.
    bool FilterScanForward(const TRecordsBitmap& bitmap, int& pos) const;
    bool FilterScanBackward(const TRecordsBitmap& bitmap, int& pos) const;
    bool FilterRangeScanForward(const TRecordsBitmap& bitmap, const std::uint8_t* bound, int& pos) const;
    bool FilterRangeScanBackward(const TRecordsBitmap& bitmap, const std::uint8_t* bound, int& pos) const;
    // Sets the bit of the record of every leaf entry from pos on whose key is <= key, moving
    // pos past them; true when the page ended without passing the key (go on with the next
    // page). Record numbers outside the bitmap are skipped.
    bool FilterSetIndexedBits(const std::uint8_t* key, int& pos, TRecordsBitmap& bitmap) const;
    // From entry pos, walking forward (direction 1) or backward (-1), counts up to `maximum`
    // entries whose record numbers run on by 1 (up going forward, down going backward), pos
    // included; the count, with the record number of the last one counted.
    int CountSequentialRecords(int maximum, int direction, int pos, std::int32_t& lastRecordNumber) const;

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

    // Raises index damage naming this file, this page and `problem`.
    [[noreturn]] void RaiseDamage(std::string_view problem) const;

private:
    friend class TIndexFile;  // the free chain rewrites a page in place

    // Entry layout in memory.
    int EntryStride() const { return Format.KeySize + 10; }
    int PointerOffset() const { return Format.KeySize; }
    int CountOffset() const { return Format.KeySize + 4; }
    int DuplicateOffset() const { return Format.KeySize + 8; }
    int TrailingOffset() const { return Format.KeySize + 9; }
    std::uint8_t* EntryAt(int pos) { return Entries.data() + static_cast<std::size_t>(pos - 1) * EntryStride(); }
    const std::uint8_t* EntryAt(int pos) const {
        return Entries.data() + static_cast<std::size_t>(pos - 1) * EntryStride();
    }
    void CheckPosition(int pos) const;
    bool IsCompressedLeaf() const { return IsLeaf() && Format.Compression != icNone; }
    bool KeepsCounts() const { return IsUpper() && IndexSlot != TextIndexSlot; }
    int UpperEntrySize() const { return Format.KeySize + (IndexSlot == TextIndexSlot ? 4 : 8); }

    // Recomputes d and t of entry pos against its predecessor and adjusts CompressedSize.
    void RecompressEntry(int pos);
    int EntryPackedSize(int pos) const;

    const TKeyOrder& Order() const;
    // The last entry whose key is <= key (0 when all are greater) and whether it is equal.
    int FindFloorOrZero(const std::uint8_t* key, bool& equal) const;
    int Floor(const std::uint8_t* key, bool& equal) const;
    int Ceiling(const std::uint8_t* key, bool& equal) const;
    void RequireEntries() const;

    void UnpackUpperEntries(const std::uint8_t* data);
    void UnpackLeafEntries(const std::uint8_t* data);
    void CheckLink(std::int32_t pageNumber, bool allowNone) const;

    // Moves `count` entries from the front of `right` to the end of this page, or from the
    // end of this page to the front of `right`.
    void TakeEntriesFromRight(TPage& right, int count);
    void GiveEntriesToRight(TPage& right, int count);
    void SplitIntoPage(TPage& newPage);
    void SplitPage(TIndexPath& cursor);
    void MakeNewRoot(TIndexPath& cursor, TPage& newPage);
    void RebalanceOrMerge(TIndexPath& cursor);
    void CollapseRoot(TIndexPath& cursor);
    // Takes the page out of its level's sibling links.
    void UnlinkFromLevel(TIndexPath& cursor);

    TIndexFile& File;
    std::int32_t PageNumber = 0;
    std::uint8_t IndexSlot = 0;
    TLeafFormat Format{0, false, icNone};

    TPageType PageType = ptRootUpper;
    int KeyCount = 0;
    std::int32_t LeftPageNumber = 0;
    std::int32_t RightPageNumber = 0;
    int CompressedSize = 0;
    bool Modified = false;
    bool IsFree = false;
    std::vector<std::uint8_t> Entries;  // KeyCount x EntryStride, or the raw data of a data page

};

}  // namespace strata
