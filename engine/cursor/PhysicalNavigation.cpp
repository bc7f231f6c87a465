// The cursor's navigation steps, each branching once on the order (index order in
// IndexOrderNavigation.cpp). In physical order every step is a walk over the visible set: the
// position is a set bit (PhysicalRecordNumber) and LogicalRecordNumber counts the set bits up
// to it; whole words of ones or zeros are passed at once, and the index file is not touched.
#include "engine/cursor/DataCursor.h"
#include "engine/index/IndexPosition.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <limits>

namespace strata {

bool TDataCursor::GetIsPhysicalNavigation() const {
    return IndexPos == NoIndexPos ||
           (IndexPos == PrimaryIndexSlot && Table != nullptr && Table->GetIndexFile().GetNoPrimaryIndex());
}

void TDataCursor::ResetIndexPosition() {
    LogicalRecordNumber = 0;
    PhysicalRecordNumber = 0;
    AtBOF = AtEOF = true;
    if (IndexPosition) IndexPosition->Reset();
}

void TDataCursor::GotoFirstIndexPosition() {
    if (GetRecordCount() <= 0) return ResetIndexPosition();
    if (!GetIsPhysicalNavigation()) return GotoFirstKey();
    AtBOF = AtEOF = false;
    PhysicalRecordNumber = 0;
    LogicalRecordNumber = 0;
    if (!Visible.GetVisible().GetNextBitsSet(PhysicalRecordNumber, 1, LogicalRecordNumber)) ResetIndexPosition();
}

void TDataCursor::GotoLastIndexPosition() {
    if (GetRecordCount() <= 0) return ResetIndexPosition();
    if (!GetIsPhysicalNavigation()) return GotoLastKey();
    AtBOF = AtEOF = false;
    PhysicalRecordNumber = Visible.GetVisible().GetNumOfBits() + 1;
    LogicalRecordNumber = GetRecordCount() + 1;
    if (!Visible.GetVisible().GetPreviousBitsSet(PhysicalRecordNumber, 1, LogicalRecordNumber)) ResetIndexPosition();
}

void TDataCursor::SkipIndexKeys(std::int32_t count) {
    if (count == 0) return;
    if (GetRecordCount() <= 0) return ResetIndexPosition();
    if (!GetIsPhysicalNavigation()) return SkipKeys(count);
    if (count > 0) {
        if (!Visible.GetVisible().GetNextBitsSet(PhysicalRecordNumber, count, LogicalRecordNumber)) {
            AtEOF = true;
            AtBOF = false;
        }
    } else {
        const std::int32_t back = count == std::numeric_limits<std::int32_t>::min()
                                      ? std::numeric_limits<std::int32_t>::max()
                                      : -count;
        if (!Visible.GetVisible().GetPreviousBitsSet(PhysicalRecordNumber, back, LogicalRecordNumber)) {
            AtBOF = true;
            AtEOF = false;
        }
    }
}

void TDataCursor::GotoLogicalRecordNumber(std::int32_t logicalNumber) {
    if (GetRecordCount() <= 0) return ResetIndexPosition();
    if (!GetIsPhysicalNavigation()) return GotoKeyOrdinal(logicalNumber);
    AtBOF = AtEOF = false;
    PhysicalRecordNumber = 0;
    LogicalRecordNumber = 0;
    // Fewer visible records than asked for: the walk stops on the last one.
    if (!Visible.GetVisible().GetNextBitsSet(PhysicalRecordNumber, logicalNumber, LogicalRecordNumber)) AtEOF = true;
    if (PhysicalRecordNumber == 0) ResetIndexPosition();
}

std::int32_t TDataCursor::GetNumReadAheadRecords(std::int32_t maximum, bool forward) const {
    return GetIsPhysicalNavigation() ? CountSequentialRawRecords(maximum, forward)
                                     : CountSequentialKeys(maximum, forward);
}

void TDataCursor::GotoPhysicalRecordNumber(std::int32_t recordNumber) {
    if (recordNumber == 0) return;
    AtBOF = AtEOF = false;
    PhysicalRecordNumber = recordNumber;
    VerifyRawRecordPosition();
}

void TDataCursor::VerifyRawRecordPosition() {
    const TRecordsBitmap& visible = Visible.GetVisible();
    if (GetRecordCount() <= 0 || visible.GetNumOfBits() == 0) return ResetIndexPosition();
    std::int32_t position = std::clamp(PhysicalRecordNumber, 1, visible.GetNumOfBits());
    std::int32_t passed = 0;
    if (!visible.IsBitSet(position) && !visible.GetNextBitsSet(position, 1, passed) &&
        !visible.GetPreviousBitsSet(position, 1, passed))
        return ResetIndexPosition();
    PhysicalRecordNumber = position;
    // Counted from the nearer end: a write leaves the cursor on the record it wrote, most
    // often the last one, and counting from the first each time would make a run of appends
    // cost the square of their number.
    LogicalRecordNumber = position > visible.GetNumOfBits() / 2
                              ? Visible.GetCount() - visible.GetFollowingTotalBitsSet(position + 1)
                              : visible.GetPreviousTotalBitsSet(position) + 1;
}

std::int32_t TDataCursor::CountSequentialRawRecords(std::int32_t maximum, bool forward) const {
    const TRecordsBitmap& visible = Visible.GetVisible();
    const std::int32_t step = forward ? 1 : -1;
    std::int32_t count = 0;
    for (std::int32_t n = PhysicalRecordNumber;
         count < maximum && n >= 1 && n <= visible.GetNumOfBits() && visible.IsBitSet(n); n += step)
        ++count;
    return std::max(count, 1);
}

}  // namespace strata
