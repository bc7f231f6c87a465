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
    if (!IsOpen) {
        Require(Table == nullptr, "a closed cursor holds a table");
        Require(FieldDefinitions.empty() && !CurrentRecord, "a closed cursor holds the table's copies");
        Require(LogicalRecordNumber == 0 && PhysicalRecordNumber == 0, "a closed cursor has a position");
        return;
    }
    Require(Table != nullptr && CurrentRecord && CurrentPage, "an open cursor lacks its table or buffers");
    Require(CurrentRecord->GetRecordSize() == RecordSize, "the current record is not RecordSize bytes");
    Require(FieldDefinitions.size() == FieldCount, "not one definition copy per field");
    Require(GetIsPhysicalNavigation() && BitmapNavigation, "the cursor does not navigate in physical order");
    Require(FilterBitmap->GetNumOfBits() == DeletedBitmap->GetNumOfBits(), "the visible and live sets differ in size");
    Require(RangeBitmap->GetNumOfBits() == 0, "a range bitmap without a range");
    Require(FilterBitmap->GetTotalBitsSet() == VisibleCount, "VisibleCount is not the visible records' count");
    if (AtBOF && AtEOF) {
        Require(PhysicalRecordNumber == 0 && LogicalRecordNumber == 0, "no position, but a record");
        return;
    }
    Require(PhysicalRecordNumber >= 1 && PhysicalRecordNumber <= FilterBitmap->GetNumOfBits() &&
                FilterBitmap->IsBitSet(PhysicalRecordNumber),
            "the cursor stands on a record it cannot see");
    Require(LogicalRecordNumber == FilterBitmap->GetPreviousTotalBitsSet(PhysicalRecordNumber) + 1,
            "LogicalRecordNumber does not count the visible records up to the current one");
}

}  // namespace strata
