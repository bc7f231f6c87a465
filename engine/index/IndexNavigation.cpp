/*
 * Moves a cursor's TIndexPosition through one index in key order, within a scope. Each public move
 * wraps a private attempt in Retry, which reruns the attempt while a page fetch reports Changed.
 * An attempt descends with DescendToLeaf into a TLeafPlace and wraps it in a TLeafWalk. It then
 * uses Seek to pass keys the scope hides or excludes, and Stand to write the found leaf, entry and
 * ordinal into the position. Skip starts from Anchor, which reuses the position's cached page when
 * the live page still holds the key, and otherwise searches for the key again. Settle and
 * StandOnSeek set the crack flags when a walk runs out of keys or passes the range.
 */
#include "engine/index/IndexNavigation.h"

#include "engine/index/IndexFile.h"
#include "engine/index/IndexPath.h"
#include "engine/index/IndexPosition.h"
#include "engine/index/Page.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace strata {

namespace {

using TSavedKey = std::array<std::uint8_t, MaxKeySize>;

// Copies the walk's leaf, entry and ordinal into the position, then sets both crack flags
// explicitly.
void Stand(TIndexPosition& position, const TLeafWalk& walk, bool atBOF, bool atEOF) {
    position.Take(walk.Leaf(), walk.Entry(), walk.Ordinal());
    position.AtBOF = atBOF;
    position.AtEOF = atEOF;
}

}  // namespace

// KeySize is read once for the slot the path names now, and every later comparison and key copy
// uses it.
TIndexNavigation::TIndexNavigation(TIndexFile& file, TIndexPath& path, const TIndexScope& scope)
    : File(file), Path(path), Scope(scope), KeySize(file.GetIndexDefinition(path.IndexSlot).KeySize) {}

int TIndexNavigation::CompareKeys(const std::uint8_t* a, const std::uint8_t* b) {
    return File.GetKeyOrder(Path.IndexSlot).Compare(a, b, KeySize);
}

// --- First and last ---

bool TIndexNavigation::GotoFirstIndexPosition(TIndexPosition& position) {
    // True only for Placed; Unplaced has already reset the position.
    return Retry([&] { return GotoEnd(position, true); }) == TOutcome::Placed;
}

bool TIndexNavigation::GotoLastIndexPosition(TIndexPosition& position) {
    return Retry([&] { return GotoEnd(position, false); }) == TOutcome::Placed;
}

TIndexNavigation::TOutcome TIndexNavigation::GotoEnd(TIndexPosition& position, bool first) {
    // Without a range the descent goes to the index's own end; with one it goes to Ceiling of
    // RangeBegin or Floor of RangeEnd.
    TDescentTarget target{.Scan = first ? TDescentScan::First : TDescentScan::Last};
    if (Scope.HasRange())
        target = {.Scan = first ? TDescentScan::Ceiling : TDescentScan::Floor,
                  .Key = first ? Scope.RangeBegin : Scope.RangeEnd};
    TLeafPlace place;
    bool changed = false;
    if (!DescendToLeaf(File, Path, target, place, changed)) {
        if (changed) return TOutcome::Changed;
        // The descent found no leaf without a change: nothing to stand on.
        position.Reset();
        return TOutcome::Unplaced;
    }
    TLeafWalk walk(File, Path, std::move(place));
    if (Scope.HasRange()) {
        // Between two leaves the search stops one key short, on the neighbouring leaf.
        if (walk.IsPastBound(Scope, !first)) {
            switch (walk.Step(first)) {
                case TWalkStep::Moved: break;
                case TWalkStep::Ended: position.Reset(); return TOutcome::Unplaced;
                case TWalkStep::Changed: return TOutcome::Changed;
            }
        }
        // After any step, a key outside either bound means the range holds no key.
        if (walk.IsPastBound(Scope, true) || walk.IsPastBound(Scope, false)) {
            position.Reset();  // an empty range
            return TOutcome::Unplaced;
        }
    }
    // Crack flags cleared; hidden keys are passed in the direction of the range's other end.
    return StandOnSeek(walk, position, first, false, false);
}

TIndexNavigation::TOutcome TIndexNavigation::StandOnSeek(TLeafWalk& walk, TIndexPosition& position, bool forward,
                                                         bool atBOF, bool atEOF) {
    switch (walk.Seek(Scope, forward)) {
        case TWalkSeek::Found: Stand(position, walk, atBOF, atEOF); return TOutcome::Placed;
        case TWalkSeek::Changed: return TOutcome::Changed;
        case TWalkSeek::PastBound:
        // Running past the range and running out of keys both leave no visible key, so both reset.
        case TWalkSeek::Ended: break;
    }
    position.Reset();
    return TOutcome::Unplaced;
}

// --- Moving ---

void TIndexNavigation::SkipIndexKeys(TIndexPosition& position, std::int32_t n) {
    // Zero leaves the position and its flags untouched.
    if (n == 0) return;
    Retry([&] { return Skip(position, n); });
}

TIndexNavigation::TOutcome TIndexNavigation::Anchor(const TIndexPosition& position, bool forward, TLeafPlace& place,
                                                    bool& inPlace) {
    inPlace = false;
    const TPage& copy = position.GetCurrentPage();
    const std::int32_t number = copy.GetPageNumber();
    // A page number past the file's end would append a page rather than read one.
    if (number >= 1 && number <= File.GetPhysicalPagesUsed()) {
        TPinnedPage page;
        if (!File.GetPage(Path, number, page)) return TOutcome::Changed;
        // Reuse requires that the live page is still a leaf, the entry is within its key count and
        // the same key bytes sit at that entry; the position's own ordinal is then still valid.
        if (page->IsLeaf() && position.CurrentEntry <= page->GetKeyCount() &&
            std::memcmp(page->GetKey(position.CurrentEntry), position.GetKey(), KeySize) == 0) {
            place.Leaf = std::move(page);
            place.Entry = position.CurrentEntry;
            place.Ordinal = position.LogicalRecordNumber;
            place.Exact = true;
            return TOutcome::Placed;
        }
    }
    // The leaf changed since the position was taken: search its key again.
    TSavedKey key{};
    std::memcpy(key.data(), position.GetKey(), KeySize);
    bool changed = false;
    // The Ceiling search lands on the key itself or on the first key above it.
    if (!DescendToLeaf(File, Path, {.Scan = TDescentScan::Ceiling, .Key = key.data()}, place, changed))
        return changed ? TOutcome::Changed : TOutcome::Unplaced;
    if (!place.Exact) {
        const int side = CompareKeys(place.Leaf->GetKey(place.Entry), key.data());
        // Example: moving forward when the key is gone and the walk landed above it sets inPlace,
        // so that key counts as the first step. Moving backward from the same landing leaves
        // inPlace false, and Skip steps back once to the key below.
        inPlace = forward ? side > 0 : side < 0;
    }
    return TOutcome::Placed;
}

TIndexNavigation::TOutcome TIndexNavigation::Skip(TIndexPosition& position, std::int32_t n) {
    if (!position.HasKey()) {
        position.Reset();
        return TOutcome::Unplaced;
    }
    const bool forward = n > 0;
    // 64-bit so that n = INT32_MIN gives 2147483648 instead of overflowing.
    std::int64_t remaining = std::llabs(static_cast<std::int64_t>(n));
    TLeafPlace place;
    bool inPlace = false;
    const TOutcome anchored = Anchor(position, forward, place, inPlace);
    if (anchored != TOutcome::Placed) {
        // Changed goes up untouched so that Retry starts again from the position as it is.
        if (anchored == TOutcome::Unplaced) position.Reset();
        return anchored;
    }
    TLeafWalk walk(File, Path, std::move(place));
    for (;;) {
        if (!inPlace) {
            switch (walk.Step(forward)) {
                case TWalkStep::Moved: break;
                // Out of keys: Settle turns back, includes the current key and stands on the last
                // visible key reached, with AtEOF moving forward and AtBOF moving backward.
                case TWalkStep::Ended: return Settle(walk, position, !forward, true);
                case TWalkStep::Changed: return TOutcome::Changed;
            }
        }
        inPlace = false;
        switch (walk.Seek(Scope, forward)) {
            case TWalkSeek::Found:
                // Each visible key found counts one; with n = 3 the walk stands on the third.
                if (--remaining > 0) break;
                Stand(position, walk, false, false);
                return TOutcome::Placed;
            // Stands on the first key outside the range, with AtEOF moving forward and AtBOF
            // moving backward.
            case TWalkSeek::PastBound: Stand(position, walk, !forward, forward); return TOutcome::Placed;
            case TWalkSeek::Ended: return Settle(walk, position, !forward, true);
            case TWalkSeek::Changed: return TOutcome::Changed;
        }
    }
}

TIndexNavigation::TOutcome TIndexNavigation::Settle(TLeafWalk& walk, TIndexPosition& position, bool forward,
                                                    bool includeCurrent) {
    if (!includeCurrent) {
        // Without includeCurrent, the walk's own key is stepped over before seeking.
        switch (walk.Step(forward)) {
            case TWalkStep::Moved: break;
            case TWalkStep::Ended: position.Reset(); return TOutcome::Unplaced;
            case TWalkStep::Changed: return TOutcome::Changed;
        }
    }
    // Seeking forward sets AtBOF, seeking backward sets AtEOF.
    return StandOnSeek(walk, position, forward, forward, !forward);
}

// --- By ordinal ---

void TIndexNavigation::GotoIndexOrdinal(TIndexPosition& position, std::int32_t ordinal) {
    Retry([&] { return GotoOrdinal(position, ordinal); });
}

TIndexNavigation::TOutcome TIndexNavigation::GotoOrdinal(TIndexPosition& position, std::int32_t ordinal) {
    TLeafPlace place;
    bool changed = false;
    // One descent through the lower-key counts to the key with that ordinal.
    if (!DescendToLeaf(File, Path, {.Scan = TDescentScan::Ordinal, .Ordinal = ordinal}, place, changed)) {
        if (changed) return TOutcome::Changed;
        position.Reset();
        return TOutcome::Unplaced;
    }
    TLeafWalk walk(File, Path, std::move(place));
    switch (walk.Seek(Scope, true)) {
        case TWalkSeek::Found: Stand(position, walk, false, false); return TOutcome::Placed;
        // No visible key up to the range's end: go back past the outside key to the last visible
        // key, with AtEOF.
        case TWalkSeek::PastBound: return Settle(walk, position, false, false);
        // Out of keys: back to the last visible key, the current key included, with AtEOF.
        case TWalkSeek::Ended: return Settle(walk, position, false, true);
        case TWalkSeek::Changed: return TOutcome::Changed;
    }
    return TOutcome::Changed;
}

void TIndexNavigation::GotoLogicalRecordNumber(TIndexPosition& position, std::int32_t rangeFirst,
                                               std::int32_t rangeLast, std::int32_t n) {
    // The position's ordinal counted from the range's first key; with rangeFirst 10 and ordinal 12
    // it is 3.
    const auto recordNumber = [&] { return position.LogicalRecordNumber - rangeFirst + 1; };
    // Without hidden keys the range's own ordinals are its first and last visible keys: only a
    // number outside them needs the descent to an end.
    if (Scope.Visible == nullptr && n >= 1 && n <= rangeLast - rangeFirst + 1)
        return GotoIndexOrdinal(position, rangeFirst + n - 1);
    if (!GotoFirstIndexPosition(position)) return;
    // Example: if the first visible key has record number 3 and n is 2, the position stays on that
    // key with AtBOF.
    if (n < recordNumber()) {
        position.AtBOF = true;
        return;
    }
    if (!GotoLastIndexPosition(position)) return;
    // The same check at the other end, with AtEOF.
    if (recordNumber() < n) {
        position.AtEOF = true;
        return;
    }
    // n now lies between the first and last visible keys.
    GotoIndexOrdinal(position, rangeFirst + n - 1);
}

// --- Search ---

bool TIndexNavigation::FindIndexKey(TIndexPosition& position, const std::uint8_t* key, bool nearest, bool keepCrack) {
    // The key may lie in the position's own page copy, which the search replaces.
    TSavedKey saved{};
    std::memcpy(saved.data(), key, KeySize);
    // The flags are saved before the search, because Find rewrites them.
    const bool wasAtBOF = position.AtBOF;
    const bool wasAtEOF = position.AtEOF;
    bool found = false;
    // Find resets `found` on each attempt, so only the last attempt's value counts.
    const TOutcome outcome = Retry([&] { return Find(position, saved.data(), nearest, found); });
    // Unchanged and Unplaced results leave the flags as the search left them.
    if (outcome == TOutcome::Placed && keepCrack) KeepCrack(position, wasAtBOF, wasAtEOF);
    return found;
}

TIndexNavigation::TOutcome TIndexNavigation::Find(TIndexPosition& position, const std::uint8_t* key, bool nearest,
                                                  bool& found) {
    found = false;
    if (Scope.HasRange()) {
        const bool below = CompareKeys(key, Scope.RangeBegin) < 0;
        // A key outside the range never matches: without nearest nothing moves; with nearest the
        // move goes to the first position when the key is below, the last when above.
        if (below || CompareKeys(key, Scope.RangeEnd) > 0) {
            if (!nearest) return TOutcome::Unchanged;
            return GotoEnd(position, below);
        }
    }
    TLeafPlace place;
    bool changed = false;
    if (!DescendToLeaf(File, Path, {.Scan = TDescentScan::Ceiling, .Key = key}, place, changed)) {
        if (changed) return TOutcome::Changed;
        position.Reset();
        return TOutcome::Unplaced;
    }
    const bool exact = place.Exact;
    TLeafWalk walk(File, Path, std::move(place));
    // An exact match on a hidden key falls through to the nearest handling.
    if (exact && walk.IsVisible(Scope)) {
        Stand(position, walk, false, false);
        found = true;
        return TOutcome::Placed;
    }
    if (!nearest) return TOutcome::Unchanged;
    // The last key of a leaf is below the searched key when the next leaf begins above it.
    if (walk.CompareKey(key) < 0) {
        switch (walk.Next()) {
            case TWalkStep::Moved: break;
            // No key above the searched one: settle backward, current key included, onto the last
            // visible key with AtEOF.
            case TWalkStep::Ended: return Settle(walk, position, false, true);
            case TWalkStep::Changed: return TOutcome::Changed;
        }
    }
    switch (walk.Seek(Scope, true)) {
        case TWalkSeek::Found: Stand(position, walk, false, false); return TOutcome::Placed;
        // The walk reached a key past the range's end, so it settles backward past that key to the
        // last visible key with AtEOF.
        case TWalkSeek::PastBound: return Settle(walk, position, false, false);
        case TWalkSeek::Ended: return Settle(walk, position, false, true);
        case TWalkSeek::Changed: return TOutcome::Changed;
    }
    return TOutcome::Changed;
}

void TIndexNavigation::KeepCrack(TIndexPosition& position, bool wasAtBOF, bool wasAtEOF) {
    if (wasAtBOF) {
        // Stepping back either sets AtBOF on the found key (it is the first shown) or reaches an
        // earlier key, from which a forward step returns with both flags clear.
        SkipIndexKeys(position, -1);
        if (!position.AtBOF) SkipIndexKeys(position, 1);
    } else if (wasAtEOF) {
        // The mirror case: stepping forward sets AtEOF only on the last key shown.
        SkipIndexKeys(position, 1);
        if (!position.AtEOF) SkipIndexKeys(position, -1);
    } else {
        position.AtBOF = false;
        position.AtEOF = false;
    }
}

// --- Read-ahead ---

int TIndexNavigation::CountSequentialRecords(const TIndexPosition& position, int maximum, bool forward,
                                             std::int32_t& lastRecordNumber) {
    // Cleared first so that it reads 0 on the early return.
    lastRecordNumber = 0;
    if (!position.HasKey() || maximum <= 0) return 0;
    // Reads only the cached leaf copy and fetches no page; the direction is passed as +1 or -1.
    return position.GetCurrentPage().CountSequentialRecords(maximum, forward ? 1 : -1, position.CurrentEntry,
                                                            lastRecordNumber);
}

}  // namespace strata
