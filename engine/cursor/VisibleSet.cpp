/*
 * Keeps the visible bitmap equal to live AND range AND accepted, along with its count, through
 * whole rebuilds and per-record patches. Rebuild recomputes the intersection after the owner has
 * refilled the inputs. PatchAccepted, PatchWritten and PatchDeleted change one record's inputs and
 * leave the visible bit to PatchVisibleBit, which also moves the count by the change in that bit.
 */
#include "engine/cursor/VisibleSet.h"

#include <stdexcept>
#include <string>

namespace strata {

void TVisibleSet::SetFiltered(bool filtered) {
    Filtered = filtered;
    // Turning filters off drops the accepted bitmap to 0 bits, as the invariants require; turning
    // them on leaves it for the owner to fill before the next Rebuild.
    if (!filtered) Accepted->SetNumOfBits(0);
}

void TVisibleSet::Rebuild(bool ranged, std::int32_t liveCount) {
    // Assign comes first and the ANDs after it, so the range and accepted bitmaps must already
    // have the live bitmap's size.
    Visible->Assign(*Live);
    if (ranged) Visible->AndBits(*Range);
    if (Filtered) Visible->AndBits(*Accepted);
    // Without a range or a filter every live record is visible: the header counts them.
    Count = Counted(ranged) ? Visible->GetTotalBitsSet() : liveCount;
}

void TVisibleSet::PatchAccepted(std::int32_t recordNumber, std::int32_t slots, bool accepted) {
    if (!Filtered) return;
    // Must run before PatchWritten, whose PatchVisibleBit reads this bit; a record number past
    // slots is ignored.
    Accepted->SetNumOfBits(slots);
    if (recordNumber > slots) return;
    if (accepted)
        Accepted->SetBit(recordNumber);
    else
        Accepted->ClearBit(recordNumber);
}

void TVisibleSet::PatchWritten(std::int32_t recordNumber, std::int32_t slots, bool ranged, bool inRange,
                               std::int32_t liveCount) {
    // Every bitmap grows to slots before any bit is set, so an appended record number falls inside
    // them; the accepted bit itself comes from PatchAccepted.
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
    if (Filtered) Accepted->SetNumOfBits(slots);
    PatchVisibleBit(recordNumber, ranged, liveCount);
}

void TVisibleSet::PatchDeleted(std::int32_t recordNumber, bool ranged, std::int32_t liveCount) {
    // Bounds are checked and nothing is resized: a record past a bitmap's end is already clear in
    // it.
    if (recordNumber <= Live->GetNumOfBits()) Live->ClearBit(recordNumber);
    if (ranged && recordNumber <= Range->GetNumOfBits()) Range->ClearBit(recordNumber);
    PatchVisibleBit(recordNumber, ranged, liveCount);
}

void TVisibleSet::PatchVisibleBit(std::int32_t recordNumber, bool ranged, std::int32_t liveCount) {
    Visible->SetNumOfBits(Live->GetNumOfBits());
    if (recordNumber <= Visible->GetNumOfBits()) {
        const auto holds = [recordNumber](const TRecordsBitmap& bitmap) {
            return recordNumber <= bitmap.GetNumOfBits() && bitmap.IsBitSet(recordNumber);
        };
        // holds treats a bit past a shorter bitmap's end as clear. The count moves by the
        // difference in the bit: hidden before and visible now adds 1, visible before and hidden
        // now subtracts 1, and an unchanged bit adds 0.
        const bool visible = Live->IsBitSet(recordNumber) && (!ranged || holds(*Range)) && (!Filtered || holds(*Accepted));
        const bool wasVisible = Visible->IsBitSet(recordNumber);
        if (visible)
            Visible->SetBit(recordNumber);
        else
            Visible->ClearBit(recordNumber);
        if (Counted(ranged)) Count += static_cast<std::int32_t>(visible) - static_cast<std::int32_t>(wasVisible);
    }
    // Without a range or a filter every live record is visible: the header counts them.
    if (!Counted(ranged)) Count = liveCount;
}

void TVisibleSet::Clear() {
    Visible->SetNumOfBits(0);
    Live->SetNumOfBits(0);
    Range->SetNumOfBits(0);
    Accepted->SetNumOfBits(0);
    Filtered = false;
    Count = 0;
}

void TVisibleSet::CheckInvariants(bool ranged) const {
    const auto require = [](bool condition, const char* what) {
        if (!condition) throw std::logic_error(std::string("TVisibleSet: ") + what);
    };
    require(Visible->GetNumOfBits() == Live->GetNumOfBits(), "the visible and live sets differ in size");
    require(Range->GetNumOfBits() == (ranged ? Visible->GetNumOfBits() : 0), "the range bitmap does not go with the range");
    require(Accepted->GetNumOfBits() == (Filtered ? Visible->GetNumOfBits() : 0),
            "the accepted bitmap does not go with the filters");
    require(Visible->GetTotalBitsSet() == Count, "the count is not the visible records' count");
    // Checks every slot, so each call costs a pass over the whole set.
    for (std::int32_t n = 1; n <= Visible->GetNumOfBits(); ++n)
        require(Visible->IsBitSet(n) == (Live->IsBitSet(n) && (!ranged || Range->IsBitSet(n)) &&
                                         (!Filtered || Accepted->IsBitSet(n))),
                "the visible set is not the live records within the range that the filters accept");
}

}  // namespace strata
