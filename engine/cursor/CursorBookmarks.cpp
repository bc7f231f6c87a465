// Bookmarks (a record's identity in the cursor's order: its record number in physical
// order, its key in index order, where every key is unique), positioning on a bookmark or on
// another cursor's record, and re-positioning after the visible set changed.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/index/IndexPosition.h"
#include "engine/record/Record.h"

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

std::uint16_t TDataCursor::GetBookmarkSize() const {
    return GetIsPhysicalNavigation() ? PhysicalBookmarkSize : Keys.GetKeySize();
}

void TDataCursor::GetBookmark(std::span<std::uint8_t> bookmark) const {
    const std::uint16_t size = GetBookmarkSize();
    if (bookmark.size() < size) throw std::invalid_argument("bookmark buffer too short");
    if (GetIsPhysicalNavigation()) {
        std::memcpy(bookmark.data(), &PhysicalRecordNumber, PhysicalBookmarkSize);
    } else if (IndexPosition->HasKey()) {
        std::memcpy(bookmark.data(), IndexPosition->GetKey(), size);
    } else {
        std::memset(bookmark.data(), 0, size);
    }
}

TBookmark TDataCursor::GetCurrentBookmark() const {
    TBookmark bookmark{};
    GetBookmark(bookmark);
    return bookmark;
}

int TDataCursor::CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
    if (!GetIsPhysicalNavigation()) {
        if (a.size() < Keys.GetKeySize() || b.size() < Keys.GetKeySize())
            throw std::invalid_argument("bookmark too short");
        return Keys.CompareKeys(a.data(), b.data(), Keys.GetKeySize());
    }
    const std::int32_t left = BookmarkedRecordNumber(a);
    const std::int32_t right = BookmarkedRecordNumber(b);
    return left < right ? -1 : (left > right ? 1 : 0);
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
    if (keepCrack && AtBOF) {
        GotoFirstIndexPosition();
        SkipIndexKeys(-1);
    } else if (keepCrack && AtEOF) {
        GotoLastIndexPosition();
        SkipIndexKeys(1);
    } else if (GetIsPhysicalNavigation()) {
        GotoPhysicalRecordNumber(BookmarkedRecordNumber(bookmark));
    } else {
        TKeyBuffer key{};
        std::memcpy(key.data(), bookmark.data(), Keys.GetKeySize());
        FindIndexKey(key, true, false);
    }
    RefreshCurrentRecord(true);
    if (keepCrack) return true;
    if (GetPhysicalRecordNumber() == 0 || AtBOF || AtEOF) return false;
    return CompareBookmarks(GetCurrentBookmark(), bookmark) == 0;
}

TErrorCode TDataCursor::SetToRecordBuffer(TDataCursor& other) {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    const std::int32_t recordNumber = other.GetIsOpen() ? other.GetPhysicalRecordNumber() : 0;
    bool landed = false;
    if (GetIsPhysicalNavigation()) {
        GotoPhysicalRecordNumber(recordNumber);
        landed = recordNumber != 0 && PhysicalRecordNumber == recordNumber;
    } else if (recordNumber != 0) {
        TKeyBuffer key{};
        Keys.GetKeyValues(other.GetCurrentRecordBuffer(), key);
        landed = FindIndexKey(key, false, false);
    }
    RefreshCurrentRecord(true);
    return landed ? STRATA_NONE : STRATA_RECNOTFOUND;
}

void TDataCursor::RepositionCurrentRecord() {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    InternalReposition();
}

void TDataCursor::InternalReposition() {
    if (GetIsPhysicalNavigation()) {
        VerifyRawRecordPosition();
    } else {
        TKeyBuffer key{};
        Keys.GetKeyValues(CurrentRecord->GetRecordBufferPtr(), key);
        FindIndexKey(key, true, true);
    }
    RefreshCurrentRecord(true);
}

}  // namespace strata
