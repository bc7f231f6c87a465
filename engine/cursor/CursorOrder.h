// TCursorOrder: an order a cursor navigates by, and every navigation step that depends on it.
// A cursor holds one order of each kind, physical (TPhysicalOrder: record slots 1, 2, 3 ...)
// and index order (TIndexOrder: the keys of one index), and selects one with its index; its
// public operations are built from these steps only, so that a new way to move or to decide
// what is visible is a change to an order, not a branch in every operation.
//
// Each step moves the cursor's TCursorPosition (see there for its states) over the records
// the cursor can see; "visible" below means visible to the cursor. Steps run inside one of the
// cursor's operations: no change detection, no lock of their own (a page or record read may
// take the cursor's read lock and find the table changed, which the walks absorb).
//
// Bookmarks: a record's identity in the order, GetBookmarkSize bytes: its slot (4 bytes) in
// physical order, its key in index order, where every key is unique.
#pragma once

#include <cstdint>
#include <span>

namespace strata {

class TCursorOrder {
public:
    virtual ~TCursorOrder() = default;

    // No position.
    virtual void Reset() = 0;
    // On the first / last visible record, no crack flag; no position when none is visible.
    virtual void GotoFirst() = 0;
    virtual void GotoLast() = 0;
    // `count` visible records on (back for a negative count); running out stops on the last
    // one reached with AtEOF (AtBOF).
    virtual void Skip(std::int32_t count) = 0;
    // On the n-th visible record; fewer visible: the last one, with AtEOF.
    virtual void GotoLogicalRecordNumber(std::int32_t logicalNumber) = 0;
    // How many records from the current one on, in the direction of travel, the next reads
    // will visit in consecutive slots (at least 1, at most `maximum`).
    virtual std::int32_t CountReadAhead(std::int32_t maximum, bool forward) const = 0;

    // Visible records.
    virtual std::int32_t GetRecordCount() const = 0;
    // The current record's number as the cursor shows it; 0 without position.
    virtual std::int32_t GetRecordNumber() const = 0;
    // The slot of the record stood on; 0 when nothing is visible.
    virtual std::int32_t GetPhysicalRecordNumber() const = 0;

    virtual std::uint16_t GetBookmarkSize() const = 0;
    // Into at least GetBookmarkSize bytes; zeros in index order without a key.
    virtual void GetBookmark(std::span<std::uint8_t> bookmark) const = 0;
    // -1, 0 or 1 as a is before, equal to or after b; std::invalid_argument for a short one.
    virtual int CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const = 0;
    // On the bookmarked record, or the next visible one (else the previous one) when it is not
    // visible; a bookmark of no record leaves physical order where it is.
    virtual void GotoBookmark(std::span<const std::uint8_t> bookmark) = 0;
    // On the record in slot `recordNumber` whose image is `record` (of another cursor on the
    // table): whether it is visible here and the cursor now stands on it.
    virtual bool GotoRecord(std::int32_t recordNumber, std::span<const std::uint8_t> record) = 0;
    // Back on the record in slot `recordNumber` whose image is `record` after the visible set
    // changed (else the next visible, else the previous one, else no position); the crack
    // flags stay. Physical order finds the record by its slot (0: before the first record),
    // index order by its key.
    virtual void Reposition(std::int32_t recordNumber, std::span<const std::uint8_t> record) = 0;

    // Throws std::logic_error naming the first broken invariant of the position in this order.
    virtual void CheckInvariants() const = 0;
};

}  // namespace strata
