// The checker of the invariants listed at the top of DataCursor.h.
#include "engine/cursor/DataCursor.h"
#include "engine/record/Record.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace strata {

namespace {

void Require(bool condition, const char* what) {
    if (!condition) throw std::logic_error(std::string("TDataCursor: ") + what);
}

}  // namespace

// The BLOB buffers and the format are checked in both states; a closed cursor must hold nothing,
// and an open one must agree on record size, selected order, range, filters and key information,
// ending with the selected order's own position check.
void TDataCursor::CheckInvariants() const {
    Blobs.CheckInvariants(IsOpen);
    Format.CheckInvariants(IsOpen);
    if (!IsOpen) {
        Require(Table == nullptr, "a closed cursor holds a table");
        Require(!CurrentRecord, "a closed cursor holds the table's copies");
        Require(Position.LogicalRecordNumber == 0 && Position.PhysicalRecordNumber == 0,
                "a closed cursor has a position");
        Require(Filters.empty(), "a closed cursor has filters");
        return;
    }
    Require(Table != nullptr && CurrentRecord, "an open cursor lacks its table or buffers");
    Require(CurrentRecord->GetRecordSize() == Format.GetRecordSize(), "the current record is not RecordSize bytes");
    const bool physical = GetIsPhysicalNavigation();
    // Order must point at PhysicalOrder exactly when navigation is physical, in either direction.
    Require((Order == &PhysicalOrder) == physical, "the order selected is not the index position's");
    Require(!IndexOrder.GetRangeActive() || !physical, "a range in physical order");
    Visible.CheckInvariants(IndexOrder.GetRangeActive());
    CheckFilterInvariants();
    if (physical) {
        Require(!IndexOrder.StandsOnKey(), "an index position in physical order");
    } else {
        // In index order the key information must be loaded for slot IndexPos and hold a nonzero
        // key size.
        Require(Keys.GetSlot() == IndexPos && Keys.GetKeySize() > 0, "the key information is not the selected index's");
    }
    Order->CheckInvariants();
}

void TDataCursor::CheckFilterInvariants() const {
    Require(Filters.size() <= MaxCursorFilters, "more filters than a cursor keeps");
    // Filters marked to run after the others must form the tail: [no, yes, yes] passes, while
    // [yes, no] fails at the second filter.
    bool afterOthers = false;
    for (const auto& filter : Filters) {
        filter->CheckInvariants();
        Require(!afterOthers || filter->GetAfterOtherFilters(), "a filter after the others before one that is not");
        afterOthers = filter->GetAfterOtherFilters();
    }
    const bool active = GetFiltersActive();
    Require(Visible.GetFiltered() == active, "the visible set is filtered, but no filter is active, or the reverse");
    Require(IndexOrder.GetFiltered() == active, "the index order walks the visible set without an active filter");
    // Without an active filter the accepted bitmap is left unchecked.
    if (!active) return;
    const TRecordsBitmap& accepted = Visible.GetAccepted();
    // Each record number from 1 to the bitmap's size is recomputed against every filter, with
    // inactive filters ignored, so this costs records times filters.
    for (std::int32_t n = 1; n <= accepted.GetNumOfBits(); ++n) {
        const bool all = std::all_of(Filters.begin(), Filters.end(), [n](const auto& filter) {
            return !filter->GetActive() || filter->Accepts(n);
        });
        Require(accepted.IsBitSet(n) == all, "the accepted records are not those every active filter accepts");
    }
}

}  // namespace strata
