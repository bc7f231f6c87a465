/*
 * Moves a place, made of a pinned leaf, a 1-based entry and an ordinal, along the leaf level. A
 * step inside a leaf changes only the entry and the ordinal. Hop crosses to a sibling, checks that
 * it links back, and charges a hop budget kept for each direction. Seek asks the leaf's filter
 * scans for the next visible key and hops whenever a leaf is used up. The comparisons use the
 * slot's key order.
 */
#include "engine/index/LeafWalk.h"

#include "engine/index/IndexPath.h"
#include "engine/index/Page.h"
#include "support/RecordsBitmap.h"
#include "support/errors/StrataErrors.h"

#include <string>
#include <utility>

namespace strata {

TLeafWalk::TLeafWalk(TIndexFile& file, TIndexPath& path, TLeafPlace place)
    : File(file), Path(path), Place(std::move(place)) {
    // Each direction may follow as many links as the file has pages; needing more hops than that
    // can only mean a loop.
    const std::int32_t pages = file.GetPhysicalPagesUsed();
    HopsLeft[0] = pages;
    HopsLeft[1] = pages;
    // With no leaf there is no page to call RaiseDamage on, so the file raises the damage itself.
    if (!Place.Leaf) File.RaiseFileCorruption(STRATA_INDEXCORRUPT, "index slot " + std::to_string(path.IndexSlot), "no leaf to walk from");
    if (!Place.Leaf->IsLeaf() || Place.Entry < 1 || Place.Entry > Place.Leaf->GetKeyCount())
        Place.Leaf->RaiseDamage("no leaf entry " + std::to_string(Place.Entry));
}

const std::uint8_t* TLeafWalk::Key() const { return Place.Leaf->GetKey(Place.Entry); }

std::int32_t TLeafWalk::RecordNumber() const { return Place.Leaf->GetRecordNumber(Place.Entry); }

TWalkStep TLeafWalk::Next() {
    if (Place.Entry < Place.Leaf->GetKeyCount()) {
        ++Place.Entry;
        ++Place.Ordinal;
        return TWalkStep::Moved;
    }
    return Hop(true);
}

TWalkStep TLeafWalk::Prior() {
    if (Place.Entry > 1) {
        --Place.Entry;
        --Place.Ordinal;
        return TWalkStep::Moved;
    }
    return Hop(false);
}

TWalkStep TLeafWalk::NextLeaf() {
    // Moves to the leaf's last entry and adds the skipped keys to the ordinal, so Hop's +1 gives
    // the ordinal of the next leaf's first key. For example, entry 3 of 10 with ordinal 50 becomes
    // ordinal 57 at entry 10, and then 58.
    Place.Ordinal += Place.Leaf->GetKeyCount() - Place.Entry;
    Place.Entry = Place.Leaf->GetKeyCount();
    return Hop(true);
}

TWalkStep TLeafWalk::Hop(bool forward) {
    const TPage& leaf = *Place.Leaf;
    const std::int32_t from = leaf.GetPageNumber();
    const std::int32_t to = forward ? leaf.GetRightPageNumber() : leaf.GetLeftPageNumber();
    // With no sibling, Hop leaves the place untouched.
    if (to == 0) return TWalkStep::Ended;
    if (--HopsLeft[forward ? 1 : 0] < 0) leaf.RaiseDamage("leaf links run in a loop");
    TPinnedPage sibling;
    // After a failed fetch, Place still holds the old leaf.
    if (!File.GetPage(Path, to, sibling)) return TWalkStep::Changed;
    const std::int32_t back = forward ? sibling->GetLeftPageNumber() : sibling->GetRightPageNumber();
    // A sibling must be a non-empty leaf that points back at the page just left, which keeps the
    // walk from straying into another level or tree.
    if (!sibling->IsLeaf() || sibling->GetKeyCount() == 0 || back != from)
        sibling->RaiseDamage("no leaf linked back to page " + std::to_string(from));
    Place.Entry = forward ? 1 : sibling->GetKeyCount();
    // Hop is entered only from the leaf's last entry going forward or its first going backward, so
    // the ordinal changes by exactly one.
    Place.Ordinal += forward ? 1 : -1;
    Place.Leaf = std::move(sibling);
    return TWalkStep::Moved;
}

TWalkSeek TLeafWalk::Seek(const TIndexScope& scope, bool forward) {
    // Without a bitmap every key is visible, so only the range bound decides, and it is tested on
    // the current key alone.
    if (scope.Visible == nullptr) return IsPastBound(scope, forward) ? TWalkSeek::PastBound : TWalkSeek::Found;
    // Only the bound in the direction of travel is passed to the scan.
    const std::uint8_t* bound = scope.HasRange() ? (forward ? scope.RangeEnd : scope.RangeBegin) : nullptr;
    for (;;) {
        const TPage& leaf = *Place.Leaf;
        int pos = Place.Entry;
        bool found = false;
        if (bound != nullptr)
            found = forward ? leaf.FilterRangeScanForward(*scope.Visible, bound, pos)
                            : leaf.FilterRangeScanBackward(*scope.Visible, bound, pos);
        else
            found = forward ? leaf.FilterScanForward(*scope.Visible, pos) : leaf.FilterScanBackward(*scope.Visible, pos);
        // A position on this leaf ends the seek: Found if the scan reported a match, otherwise
        // PastBound. The ordinal moves by the same distance as the entry.
        if (pos >= 1 && pos <= leaf.GetKeyCount()) {
            Place.Ordinal += pos - Place.Entry;
            Place.Entry = pos;
            return found ? TWalkSeek::Found : TWalkSeek::PastBound;
        }
        // The scan left this leaf, so the place first moves to the leaf's edge. This keeps Hop's
        // one-step change to the ordinal correct.
        const int end = forward ? leaf.GetKeyCount() : 1;
        Place.Ordinal += end - Place.Entry;
        Place.Entry = end;
        switch (Hop(forward)) {
            case TWalkStep::Moved: break;
            case TWalkStep::Ended: return TWalkSeek::Ended;
            case TWalkStep::Changed: return TWalkSeek::Changed;
        }
    }
}

int TLeafWalk::CompareKey(const std::uint8_t* key) const {
    return File.GetKeyOrder(Path.IndexSlot).Compare(Key(), key, Place.Leaf->GetKeySize());
}

bool TLeafWalk::IsVisible(const TIndexScope& scope) const {
    if (scope.Visible == nullptr) return true;
    const std::int32_t recordNumber = RecordNumber();
    // Record numbers outside the bitmap count as not visible, which also keeps IsBitSet within its
    // bits.
    return recordNumber >= 1 && recordNumber <= scope.Visible->GetNumOfBits() && scope.Visible->IsBitSet(recordNumber);
}

bool TLeafWalk::IsPastBound(const TIndexScope& scope, bool forward) const {
    if (!scope.HasRange()) return false;
    return forward ? CompareKey(scope.RangeEnd) > 0 : CompareKey(scope.RangeBegin) < 0;
}

}  // namespace strata
