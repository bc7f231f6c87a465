// Bookmarks (a record's identity in the cursor's order, TCursorOrder), positioning on a
// bookmark or on another cursor's record, and re-positioning after the visible set changed.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/record/Record.h"

#include <stdexcept>

namespace strata {

std::uint16_t TDataCursor::GetBookmarkSize() const { return Order->GetBookmarkSize(); }

void TDataCursor::GetBookmark(std::span<std::uint8_t> bookmark) const { Order->GetBookmark(bookmark); }

TBookmark TDataCursor::GetCurrentBookmark() const {
    TBookmark bookmark{};
    GetBookmark(bookmark);
    return bookmark;
}

int TDataCursor::CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
    return Order->CompareBookmarks(a, b);
}

bool TDataCursor::SetToBookmark(std::span<const std::uint8_t> bookmark, bool keepCrack, bool noChangeDetection) {
    // A short bookmark is refused before anything moves.
    if (bookmark.size() < GetBookmarkSize()) throw std::invalid_argument("bookmark too short");
    TCursorReadScope scope(*this);
    if (!noChangeDetection) CheckForChangeDetection();
    return InternalSetToBookmark(bookmark, keepCrack);
}

bool TDataCursor::InternalSetToBookmark(std::span<const std::uint8_t> bookmark, bool keepCrack) {
    // A crack is a place relative to the visible records, not a record: a cursor before the
    // first (after the last) stays there whatever came or went.
    if (keepCrack && Position.AtBOF) {
        Order->GotoFirst();
        Order->Skip(-1);
    } else if (keepCrack && Position.AtEOF) {
        Order->GotoLast();
        Order->Skip(1);
    } else {
        Order->GotoBookmark(bookmark);
    }
    RefreshCurrentRecord(true);
    if (keepCrack) return true;
    if (GetPhysicalRecordNumber() == 0 || Position.AtBOF || Position.AtEOF) return false;
    return CompareBookmarks(GetCurrentBookmark(), bookmark) == 0;
}

TErrorCode TDataCursor::SetToRecordBuffer(TDataCursor& other) {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    const std::int32_t recordNumber = other.GetIsOpen() ? other.GetPhysicalRecordNumber() : 0;
    const bool landed = Order->GotoRecord(recordNumber, other.GetCurrentRecordBuffer());
    RefreshCurrentRecord(true);
    return landed ? STRATA_NONE : STRATA_RECNOTFOUND;
}

void TDataCursor::RepositionCurrentRecord() {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    InternalReposition();
}

void TDataCursor::InternalReposition() {
    Order->Reposition(GetPhysicalRecordNumber(), CurrentRecord->GetRecordBufferPtr());
    RefreshCurrentRecord(true);
}

}  // namespace strata
