/*
 * Navigation in one index's key order, for a cursor. Every move first checks the record count (the
 * filter's count while filters are active, the range's count otherwise) and resets the cursor when
 * nothing is visible. Otherwise the move runs one TIndexNavigation step through Move, which copies
 * the cursor's crack flags onto the page copy, walks within the current scope and copies the flags
 * and ordinal back. Bookmarks are the raw KeySize bytes of the key. Searches by record build the
 * key from the record image and go through FindKey. Open must come before any move, since Move
 * dereferences both Page and File.
 */
#include "engine/cursor/IndexOrder.h"

#include "engine/index/IndexNavigation.h"
#include "engine/index/IndexPosition.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace strata {

TIndexOrder::TIndexOrder(TCursorPosition& position, const TIndexKeys& keys, TCursorFileReads& reads)
    : Position(position), Keys(keys), Reads(reads) {}

TIndexOrder::~TIndexOrder() = default;

void TIndexOrder::Open(TIndexFile& file) {
    File = &file;
    Page = std::make_unique<TIndexPosition>(file);
}

void TIndexOrder::Close() {
    Page.reset();
    File = nullptr;
    RangeActive = false;
    // The bounds and ordinals are zeroed so that a reopened order starts without a range;
    // GetRangeCount gives 0 until UpdateRangeOrdinals or CancelRange sets the ordinals again.
    RangeBegin.fill(0);
    RangeEnd.fill(0);
    RangeFirst = RangeLast = 0;
}

void TIndexOrder::ReleasePage() {
    if (Page) Page->Reset();
}

TIndexScope TIndexOrder::GetScope() const {
    TIndexScope scope;
    if (RangeActive) {
        // The bounds are passed only while the range is active; left null, they let the walk cover
        // the whole index.
        scope.RangeBegin = RangeBegin.data();
        scope.RangeEnd = RangeEnd.data();
    }
    // The visible set is passed only while filters are active, so the walk passes over keys whose
    // records the filter hides.
    if (Filter != nullptr) scope.Visible = &Filter->GetVisible();
    return scope;
}

void TIndexOrder::Move(const std::function<void(TIndexNavigation&, TIndexPosition&)>& move) {
    TIndexPosition& page = *Page;
    // The navigation reads the crack flags from the page copy, so the cursor's flags must be
    // carried in before the step.
    page.AtBOF = Position.AtBOF;
    page.AtEOF = Position.AtEOF;
    TCursorIndexPath path(Reads, Keys.GetSlot());
    TIndexNavigation navigation(*File, path, GetScope());
    move(navigation, page);
    Position.AtBOF = page.AtBOF;
    Position.AtEOF = page.AtEOF;
    Position.LogicalRecordNumber = page.LogicalRecordNumber;
    // Only the ordinal is carried back. The physical number is cleared here, and
    // GetPhysicalRecordNumber reads it from the page copy instead.
    Position.PhysicalRecordNumber = 0;
}

void TIndexOrder::Reset() {
    Position.Reset();
    ReleasePage();
}

void TIndexOrder::GotoFirst() {
    // When nothing is visible the cursor is reset rather than walked.
    if (GetRecordCount() <= 0) return Reset();
    Move([](TIndexNavigation& navigation, TIndexPosition& page) { navigation.GotoFirstIndexPosition(page); });
}

void TIndexOrder::GotoLast() {
    if (GetRecordCount() <= 0) return Reset();
    Move([](TIndexNavigation& navigation, TIndexPosition& page) { navigation.GotoLastIndexPosition(page); });
}

void TIndexOrder::Skip(std::int32_t count) {
    // A skip of 0 returns before the count check, so it leaves the position as it is even when
    // nothing is visible.
    if (count == 0) return;
    if (GetRecordCount() <= 0) return Reset();
    Move([count](TIndexNavigation& navigation, TIndexPosition& page) { navigation.SkipIndexKeys(page, count); });
}

void TIndexOrder::GotoLogicalRecordNumber(std::int32_t logicalNumber) {
    if (GetRecordCount() <= 0) return Reset();
    // The range's ordinals are captured here so that the navigation maps logicalNumber onto keys
    // RangeFirst through RangeLast.
    const std::int32_t first = RangeFirst;
    const std::int32_t last = RangeLast;
    Move([first, last, logicalNumber](TIndexNavigation& navigation, TIndexPosition& page) {
        navigation.GotoLogicalRecordNumber(page, first, last, logicalNumber);
    });
}

std::int32_t TIndexOrder::CountReadAhead(std::int32_t maximum, bool forward) const {
    std::int32_t lastRecordNumber = 0;
    // The count is raised to at least 1, so the record stood on is always read, even when no
    // sequential run is found.
    return std::max(TIndexNavigation::CountSequentialRecords(*Page, maximum, forward, lastRecordNumber), 1);
}

std::int32_t TIndexOrder::GetRecordNumber() const {
    // The ordinal is made relative to the range. For example, RangeFirst 11 and ordinal 15 give
    // record number 15 - 11 + 1 = 5.
    return Position.LogicalRecordNumber <= 0 ? 0 : Position.LogicalRecordNumber - RangeFirst + 1;
}

std::int32_t TIndexOrder::GetPhysicalRecordNumber() const {
    return GetRecordCount() == 0 ? 0 : Page->GetRecordNumber();
}

void TIndexOrder::GetBookmark(std::span<std::uint8_t> bookmark) const {
    const std::uint16_t size = Keys.GetKeySize();
    if (bookmark.size() < size) throw std::invalid_argument("bookmark buffer too short");
    // Without a key (no position), the bookmark is all zeros.
    if (Page->HasKey())
        std::memcpy(bookmark.data(), Page->GetKey(), size);
    else
        std::memset(bookmark.data(), 0, size);
}

int TIndexOrder::CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
    if (a.size() < Keys.GetKeySize() || b.size() < Keys.GetKeySize()) throw std::invalid_argument("bookmark too short");
    // Only KeySize bytes are compared, with the index's own key comparison, so bookmark order
    // follows key order.
    return Keys.CompareKeys(a.data(), b.data(), Keys.GetKeySize());
}

void TIndexOrder::GotoBookmark(std::span<const std::uint8_t> bookmark) {
    TKeyBuffer key{};
    std::memcpy(key.data(), bookmark.data(), Keys.GetKeySize());
    FindKey(key, true, false);
}

bool TIndexOrder::GotoRecord(std::int32_t recordNumber, std::span<const std::uint8_t> record) {
    // A record number of 0 returns false without any search.
    if (recordNumber == 0) return false;
    TKeyBuffer key{};
    Keys.GetKeyValues(record, key);
    return FindKey(key, false, false);
}

void TIndexOrder::Reposition(std::int32_t /*recordNumber*/, std::span<const std::uint8_t> record) {
    TKeyBuffer key{};
    Keys.GetKeyValues(record, key);
    FindKey(key, true, true);
}

bool TIndexOrder::FindKey(const TKeyBuffer& key, bool nearest, bool keepCrack) {
    if (GetRecordCount() <= 0) {
        Reset();
        return false;
    }
    bool found = false;
    Move([&](TIndexNavigation& navigation, TIndexPosition& page) {
        found = navigation.FindIndexKey(page, key.data(), nearest, keepCrack);
    });
    return found;
}

bool TIndexOrder::StandsOnKey() const { return Page && Page->HasKey(); }

bool TIndexOrder::StandsOnPrefix(const TKeyBuffer& key, std::size_t length) const {
    // A record count of 0 returns false before Page is touched; otherwise only the first `length`
    // bytes are compared.
    return GetRecordCount() > 0 && Page->HasKey() && Keys.CompareKeys(Page->GetKey(), key.data(), length) == 0;
}

void TIndexOrder::CheckInvariants() const {
    STRATA_ASSERT(Page != nullptr && File != nullptr, "TIndexOrder: selected, but not open");
    Page->CheckInvariants();
    // The page copy holds a key exactly when the cursor is not at both BOF and EOF.
    STRATA_ASSERT(Page->HasKey() != (Position.AtBOF && Position.AtEOF),
                  "TIndexOrder: the index position does not match the crack flags");
    STRATA_ASSERT(Page->AtBOF == Position.AtBOF && Page->AtEOF == Position.AtEOF &&
                      Page->LogicalRecordNumber == Position.LogicalRecordNumber,
                  "TIndexOrder: the index position and the cursor disagree");
}

}  // namespace strata
