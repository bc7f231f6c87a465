// TIndexOrder: navigation in the key order of one index, and the key range that limits it.
// The walk itself is TIndexNavigation's, on a private copy of the leaf page stood on
// (TIndexPosition); this order adds its scope (the range bounds), checks that there is
// something to show, and keeps the cursor's position (ordinal and crack flags) in step with
// the page copy's. Record numbers come from the tree's key ordinals: the n-th record is the
// key of ordinal RangeFirst + n - 1. A bookmark is the key, every key being unique.
//
// The range: the keys from RangeBegin to RangeEnd, both included (KeySize bytes each, zeros
// after), and the ordinals of its first and last keys, RangeFirst and RangeLast (1 and the
// live records without a range; an empty interval between two neighbouring keys has
// RangeLast = RangeFirst - 1). Without a filter the keys themselves are the visible set:
// the bounds limit the walk and the ordinals give the count. With active filters the cursor's
// visible set (FilterBy) decides as well: the walk passes over keys whose records it lacks,
// and its count is the record count; record numbers still count every key of the range.
//
// States: closed (no index file, no page copy: the cursor is closed) or open; open, the page
// copy holds a key exactly when the cursor has a position in this order.
// Invariants (CheckInvariants), open and selected: the page copy keeps its own; it holds a key
// exactly when the position has one, with the position's ordinal and crack flags.
//
// Ownership: borrows the cursor's position, key information (the selected
// index's) and file reads; owns the page copy, which goes back to the index file on Close
// and must not outlive it. One thread at a time.
#pragma once

#include "engine/cursor/CursorFileReads.h"
#include "engine/cursor/CursorOrder.h"
#include "engine/cursor/CursorPosition.h"
#include "engine/cursor/VisibleSet.h"
#include "engine/format/IndexKeys.h"

#include <functional>
#include <memory>

namespace strata {

class TIndexFile;
class TIndexNavigation;
class TIndexPosition;
class TRecordsBitmap;
struct TIndexScope;

class TIndexOrder final : public TCursorOrder {
public:
    TIndexOrder(TCursorPosition& position, const TIndexKeys& keys, TCursorFileReads& reads);
    ~TIndexOrder() override;
    TIndexOrder(const TIndexOrder&) = delete;
    TIndexOrder& operator=(const TIndexOrder&) = delete;

    // With the cursor's table: a page copy on `file`, no range. Close gives the copy back.
    void Open(TIndexFile& file);
    void Close();
    // Gives the page copy back as the cursor leaves this order or switches the index; the
    // cursor's position is the new order's to set.
    void ReleasePage();

    void Reset() override;
    void GotoFirst() override;
    void GotoLast() override;
    void Skip(std::int32_t count) override;
    void GotoLogicalRecordNumber(std::int32_t logicalNumber) override;
    std::int32_t CountReadAhead(std::int32_t maximum, bool forward) const override;

    std::int32_t GetRecordCount() const override { return Filter != nullptr ? Filter->GetCount() : GetRangeCount(); }
    // Counts keys from the range's first, hidden ones included.
    std::int32_t GetRecordNumber() const override;
    std::int32_t GetPhysicalRecordNumber() const override;

    std::uint16_t GetBookmarkSize() const override { return Keys.GetKeySize(); }
    void GetBookmark(std::span<std::uint8_t> bookmark) const override;
    int CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const override;
    void GotoBookmark(std::span<const std::uint8_t> bookmark) override;
    bool GotoRecord(std::int32_t recordNumber, std::span<const std::uint8_t> record) override;
    void Reposition(std::int32_t recordNumber, std::span<const std::uint8_t> record) override;

    // --- Search ---
    // Positions on the key: true when the index holds it and it is visible; otherwise as
    // TIndexNavigation::FindIndexKey (nearest, keepCrack). No position when nothing is visible.
    bool FindKey(const TKeyBuffer& key, bool nearest, bool keepCrack);
    // The visible set that limits the walk while filters are active; null: the keys of the
    // range are the visible set.
    void FilterBy(const TVisibleSet* visible) { Filter = visible; }
    bool GetFiltered() const { return Filter != nullptr; }

    // Whether the page copy holds a key (the cursor has a position in this order).
    bool StandsOnKey() const;
    // Whether the key stood on begins with the first `length` bytes of `key`.
    bool StandsOnPrefix(const TKeyBuffer& key, std::size_t length) const;

    // --- The range (IndexRange.cpp) ---
    // The bounds: KeySize bytes of a key (std::invalid_argument for fewer).
    void SetRangeBegin(std::span<const std::uint8_t> key);
    void SetRangeEnd(std::span<const std::uint8_t> key);
    // Limits the walk to the bounds set; the ordinals are counted by UpdateRangeOrdinals.
    void ActivateRange() { RangeActive = true; }
    // The same bounds, active, on the index order of another cursor over the same index; its
    // ordinals come with that cursor's next refresh.
    void CopyRangeTo(TIndexOrder& other) const;
    // The whole index: bounds of all zeros and all ones, ordinals 1 and `liveCount`.
    void CancelRange(std::int32_t liveCount);
    // RangeFirst and RangeLast counted again (1 and `liveCount` without a range).
    void UpdateRangeOrdinals(std::int32_t liveCount);
    bool GetRangeActive() const { return RangeActive; }
    // Keys from RangeFirst to RangeLast.
    std::int32_t GetRangeCount() const;
    // Whether the key lies within the bounds (always, without a range).
    bool RangeHolds(const TKeyBuffer& key) const;
    // Keys from low to high, both included, whatever the range; `changed`: a page read found
    // the table changed (count again).
    std::int32_t CountKeys(const TKeyBuffer& low, const TKeyBuffer& high, bool& changed);
    // Fills the range bitmap (sized by the caller) with the records whose keys lie within the
    // bounds; false when a page read found the table changed (start over). `byteSteppable`:
    // the key bounds can be stepped by byte arithmetic (a table without a language), so that a
    // range that holds most of the table is built from its smaller complement.
    bool FillRangeBitmap(TRecordsBitmap& bitmap, std::int32_t liveCount, bool byteSteppable);

    void CheckInvariants() const override;

private:
    TIndexScope GetScope() const;
    // One move of the page copy that carries the cursor's ordinal and crack flags there and back.
    void Move(const std::function<void(TIndexNavigation&, TIndexPosition&)>& move);

    TCursorPosition& Position;
    const TIndexKeys& Keys;
    TCursorFileReads& Reads;
    TIndexFile* File = nullptr;
    std::unique_ptr<TIndexPosition> Page;
    const TVisibleSet* Filter = nullptr;

    bool RangeActive = false;
    TKeyBuffer RangeBegin{};
    TKeyBuffer RangeEnd{};
    std::int32_t RangeFirst = 0;
    std::int32_t RangeLast = 0;
};

}  // namespace strata
