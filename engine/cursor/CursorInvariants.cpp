// The checker of the invariants listed at the top of DataCursor.h.
#include "engine/cursor/DataCursor.h"
#include "engine/record/Record.h"

#include <stdexcept>
#include <string>

namespace strata {

namespace {

void Require(bool condition, const char* what) {
    if (!condition) throw std::logic_error(std::string("TDataCursor: ") + what);
}

}  // namespace

void TDataCursor::CheckInvariants() const {
    Blobs.CheckInvariants(IsOpen);
    Format.CheckInvariants(IsOpen);
    if (!IsOpen) {
        Require(Table == nullptr, "a closed cursor holds a table");
        Require(!CurrentRecord, "a closed cursor holds the table's copies");
        Require(Position.LogicalRecordNumber == 0 && Position.PhysicalRecordNumber == 0,
                "a closed cursor has a position");
        return;
    }
    Require(Table != nullptr && CurrentRecord, "an open cursor lacks its table or buffers");
    Require(CurrentRecord->GetRecordSize() == Format.GetRecordSize(), "the current record is not RecordSize bytes");
    const bool physical = GetIsPhysicalNavigation();
    Require((Order == &PhysicalOrder) == physical, "the order selected is not the index position's");
    Require(!IndexOrder.GetRangeActive() || !physical, "a range in physical order");
    Visible.CheckInvariants(IndexOrder.GetRangeActive());
    if (physical) {
        Require(!IndexOrder.StandsOnKey(), "an index position in physical order");
    } else {
        Require(Keys.GetSlot() == IndexPos && Keys.GetKeySize() > 0, "the key information is not the selected index's");
    }
    Order->CheckInvariants();
}

}  // namespace strata
