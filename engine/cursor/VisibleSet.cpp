#include "engine/cursor/VisibleSet.h"

#include <stdexcept>
#include <string>

namespace strata {

void TVisibleSet::Rebuild(bool ranged, std::int32_t liveCount) {
    Visible->Assign(*Live);
    if (ranged) {
        Visible->AndBits(*Range);
        Count = Visible->GetTotalBitsSet();
    } else {
        // Without a range every live record is visible: the header counts them.
        Count = liveCount;
    }
}

void TVisibleSet::PatchWritten(std::int32_t recordNumber, std::int32_t slots, bool ranged, bool inRange,
                               std::int32_t liveCount) {
    Visible->SetNumOfBits(slots);
    Live->SetNumOfBits(slots);
    Live->SetBit(recordNumber);
    if (ranged) {
        Range->SetNumOfBits(slots);
        if (inRange)
            Range->SetBit(recordNumber);
        else
            Range->ClearBit(recordNumber);
    }
    PatchVisibleBit(recordNumber, ranged, liveCount);
}

void TVisibleSet::PatchDeleted(std::int32_t recordNumber, bool ranged, std::int32_t liveCount) {
    if (recordNumber <= Live->GetNumOfBits()) Live->ClearBit(recordNumber);
    if (ranged && recordNumber <= Range->GetNumOfBits()) Range->ClearBit(recordNumber);
    PatchVisibleBit(recordNumber, ranged, liveCount);
}

void TVisibleSet::PatchVisibleBit(std::int32_t recordNumber, bool ranged, std::int32_t liveCount) {
    Visible->SetNumOfBits(Live->GetNumOfBits());
    if (recordNumber <= Visible->GetNumOfBits()) {
        const bool visible = Live->IsBitSet(recordNumber) &&
                             (!ranged || (recordNumber <= Range->GetNumOfBits() && Range->IsBitSet(recordNumber)));
        const bool wasVisible = Visible->IsBitSet(recordNumber);
        if (visible)
            Visible->SetBit(recordNumber);
        else
            Visible->ClearBit(recordNumber);
        if (ranged) Count += static_cast<std::int32_t>(visible) - static_cast<std::int32_t>(wasVisible);
    }
    // Without a range every live record is visible: the header counts them.
    if (!ranged) Count = liveCount;
}

void TVisibleSet::Clear() {
    Visible->SetNumOfBits(0);
    Live->SetNumOfBits(0);
    Range->SetNumOfBits(0);
    Count = 0;
}

void TVisibleSet::CheckInvariants(bool ranged) const {
    const auto require = [](bool condition, const char* what) {
        if (!condition) throw std::logic_error(std::string("TVisibleSet: ") + what);
    };
    require(Visible->GetNumOfBits() == Live->GetNumOfBits(), "the visible and live sets differ in size");
    require(Range->GetNumOfBits() == (ranged ? Visible->GetNumOfBits() : 0), "the range bitmap does not go with the range");
    require(Visible->GetTotalBitsSet() == Count, "the count is not the visible records' count");
    for (std::int32_t n = 1; n <= Visible->GetNumOfBits(); ++n)
        require(Visible->IsBitSet(n) == (Live->IsBitSet(n) && (!ranged || Range->IsBitSet(n))),
                "the visible set is not the live records within the range");
}

}  // namespace strata
