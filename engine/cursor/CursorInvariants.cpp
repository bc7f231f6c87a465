// The checker of the invariants listed at the top of DataCursor.h.
#include "engine/cursor/DataCursor.h"
#include "engine/index/IndexPosition.h"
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
        Require(LogicalRecordNumber == 0 && PhysicalRecordNumber == 0, "a closed cursor has a position");
        return;
    }
    Require(Table != nullptr && CurrentRecord && IndexPosition, "an open cursor lacks its table or buffers");
    Require(CurrentRecord->GetRecordSize() == Format.GetRecordSize(), "the current record is not RecordSize bytes");
    const bool physical = GetIsPhysicalNavigation();
    Require(BitmapNavigation == physical, "visibility is decided by the bitmap exactly in physical order");
    Require(!RangeActive || !physical, "a range in physical order");
    Visible.CheckInvariants(RangeActive);
    const TRecordsBitmap& visible = Visible.GetVisible();
    const bool noPosition = AtBOF && AtEOF;
    if (physical) {
        Require(!IndexPosition->HasKey(), "an index position in physical order");
        if (noPosition) {
            Require(PhysicalRecordNumber == 0 && LogicalRecordNumber == 0, "no position, but a record");
            return;
        }
        Require(PhysicalRecordNumber >= 1 && PhysicalRecordNumber <= visible.GetNumOfBits() &&
                    visible.IsBitSet(PhysicalRecordNumber),
                "the cursor stands on a record it cannot see");
        Require(LogicalRecordNumber == visible.GetPreviousTotalBitsSet(PhysicalRecordNumber) + 1,
                "LogicalRecordNumber does not count the visible records up to the current one");
        return;
    }
    Require(Keys.GetSlot() == IndexPos && Keys.GetKeySize() > 0, "the key information is not the selected index's");
    IndexPosition->CheckInvariants();
    Require(IndexPosition->HasKey() != noPosition, "the index position does not match the crack flags");
    Require(IndexPosition->AtBOF == AtBOF && IndexPosition->AtEOF == AtEOF &&
                IndexPosition->LogicalRecordNumber == LogicalRecordNumber,
            "the index position and the cursor disagree");
}

}  // namespace strata
