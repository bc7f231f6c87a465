// Bookmarks (a record's identity in the cursor's order: its record number in physical
// order), positioning on a bookmark or on another cursor's record, and re-positioning after
// the visible set changed.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"

#include <cstring>
#include <stdexcept>

namespace strata {

namespace {

std::int32_t BookmarkedRecordNumber(std::span<const std::uint8_t> bookmark) {
    if (bookmark.size() < PhysicalBookmarkSize) throw std::invalid_argument("bookmark too short");
    std::int32_t recordNumber = 0;
    std::memcpy(&recordNumber, bookmark.data(), PhysicalBookmarkSize);
    return recordNumber;
}

}  // namespace

std::uint16_t TDataCursor::GetBookmarkSize() const { return PhysicalBookmarkSize; }

void TDataCursor::GetBookmark(std::span<std::uint8_t> bookmark) const {
    if (bookmark.size() < GetBookmarkSize()) throw std::invalid_argument("bookmark buffer too short");
    std::memcpy(bookmark.data(), &PhysicalRecordNumber, PhysicalBookmarkSize);
}

TBookmark TDataCursor::GetCurrentBookmark() const {
    TBookmark bookmark{};
    GetBookmark(bookmark);
    return bookmark;
}

int TDataCursor::CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
    const std::int32_t left = BookmarkedRecordNumber(a);
    const std::int32_t right = BookmarkedRecordNumber(b);
    return left < right ? -1 : (left > right ? 1 : 0);
}

bool TDataCursor::SetToBookmark(std::span<const std::uint8_t> bookmark, bool keepCrack, bool noChangeDetection) {
    BookmarkedRecordNumber(bookmark);  // a short bookmark is refused before anything moves
    TCursorReadScope scope(*this);
    if (!noChangeDetection) CheckForChangeDetection();
    return InternalSetToBookmark(bookmark, keepCrack);
}

bool TDataCursor::InternalSetToBookmark(std::span<const std::uint8_t> bookmark, bool keepCrack) {
    const std::int32_t recordNumber = BookmarkedRecordNumber(bookmark);
    // A crack is a place relative to the visible records, not a record: a cursor before the
    // first (after the last) stays there whatever came or went.
    if (keepCrack && AtBOF) {
        GotoFirstIndexPosition();
        SkipIndexKeys(-1);
    } else if (keepCrack && AtEOF) {
        GotoLastIndexPosition();
        SkipIndexKeys(1);
    } else {
        GotoPhysicalRecordNumber(recordNumber);
    }
    RefreshCurrentRecord(true);
    return keepCrack || (recordNumber != 0 && PhysicalRecordNumber == recordNumber);
}

TErrorCode TDataCursor::SetToRecordBuffer(TDataCursor& other) {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    const std::int32_t recordNumber = other.GetIsOpen() ? other.GetPhysicalRecordNumber() : 0;
    GotoPhysicalRecordNumber(recordNumber);
    const bool landed = recordNumber != 0 && PhysicalRecordNumber == recordNumber;
    RefreshCurrentRecord(true);
    return landed ? STRATA_NONE : STRATA_RECNOTFOUND;
}

void TDataCursor::RepositionCurrentRecord() {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    InternalReposition();
}

void TDataCursor::InternalReposition() {
    VerifyRawRecordPosition();
    RefreshCurrentRecord(true);
}

}  // namespace strata
