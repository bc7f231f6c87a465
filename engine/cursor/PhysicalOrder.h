// TPhysicalOrder: navigation in the order of the record slots (1, 2, 3 ...), a walk over the
// cursor's visible set. The position is a set bit (PhysicalRecordNumber) and
// LogicalRecordNumber counts the set bits up to it; whole words of ones or zeros are passed
// at once, and the index file is not touched. A bookmark is the slot as a 4-byte integer.
//
// Invariants (CheckInvariants), with a position: PhysicalRecordNumber is a set bit of the
// visible set and LogicalRecordNumber the number of set bits up to and including it; without
// one both are 0.
//
// Ownership: borrows the cursor's position and visible set; one thread at a time.
#pragma once

#include "engine/cursor/CursorOrder.h"
#include "engine/cursor/CursorPosition.h"
#include "engine/cursor/VisibleSet.h"

namespace strata {

// A bookmark in physical order: the record number as a 4-byte integer.
inline constexpr std::uint16_t PhysicalBookmarkSize = 4;

class TPhysicalOrder final : public TCursorOrder {
public:
    TPhysicalOrder(TCursorPosition& position, const TVisibleSet& visible) : Position(position), Visible(visible) {}

    void Reset() override;
    void GotoFirst() override;
    void GotoLast() override;
    void Skip(std::int32_t count) override;
    void GotoLogicalRecordNumber(std::int32_t logicalNumber) override;
    std::int32_t CountReadAhead(std::int32_t maximum, bool forward) const override;

    std::int32_t GetRecordCount() const override { return Visible.GetCount(); }
    std::int32_t GetRecordNumber() const override { return Position.LogicalRecordNumber; }
    std::int32_t GetPhysicalRecordNumber() const override;

    std::uint16_t GetBookmarkSize() const override { return PhysicalBookmarkSize; }
    void GetBookmark(std::span<std::uint8_t> bookmark) const override;
    int CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const override;
    void GotoBookmark(std::span<const std::uint8_t> bookmark) override;
    bool GotoRecord(std::int32_t recordNumber, std::span<const std::uint8_t> record) override;
    void Reposition(std::int32_t recordNumber, std::span<const std::uint8_t> record) override;

    void CheckInvariants() const override;

private:
    // Out of any crack onto slot `recordNumber`, or the nearest visible one (GotoNearest);
    // nothing for 0.
    void GotoSlot(std::int32_t recordNumber);
    // On PhysicalRecordNumber when it is visible, else the next visible record, else the
    // previous one, else no position; LogicalRecordNumber follows.
    void GotoNearest();

    TCursorPosition& Position;
    const TVisibleSet& Visible;
};

}  // namespace strata
