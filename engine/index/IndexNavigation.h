// TIndexNavigation: a cursor's moves in index order over one index, within the cursor's scope
// (its range and its visible records, TIndexScope), on the cursor's TIndexPosition.
//
// Rules every move keeps:
//   - the ordinal (LogicalRecordNumber) counts every key of the index, hidden ones included;
//   - with a range, the first and last positions lie inside it; moves that leave it stop on
//     the first key outside with the crack flag of that end;
//   - with visible records, only keys whose record is visible are stood on, except for that
//     key outside the range;
//   - a scope with nothing to show leaves no position (Reset).
// A page fetch that finds the table changed (the cursor's read lock re-positioned it) starts
// the move again from the position as it then is; a move changes the position only once it
// has found its place.
//
// The cursor checks that it has a visible record before it moves; the moves here reset the
// position themselves only when they find nothing to stand on.
#pragma once

#include "engine/index/LeafWalk.h"

#include <cstdint>

namespace strata {

class TIndexFile;
class TIndexPath;
class TIndexPosition;

class TIndexNavigation {
public:
    TIndexNavigation(TIndexFile& file, TIndexPath& path, const TIndexScope& scope);

    // To the first / last key the scope shows, both crack flags cleared; false, with no
    // position, when there is none (an empty index or range, nothing visible).
    bool GotoFirstIndexPosition(TIndexPosition& position);
    bool GotoLastIndexPosition(TIndexPosition& position);

    // n keys the scope shows forward (n > 0) or backward; hidden keys are passed over. A
    // move that is made clears the crack flags. One that steps past the range stops on the
    // first key outside it with AtEOF (forward) or AtBOF set. One that runs out of keys sets
    // AtEOF (AtBOF) and stays on the last (first) visible key it reached, going back to it
    // over hidden keys; no position when there is none. No position to move from: Reset.
    void SkipIndexKeys(TIndexPosition& position, std::int32_t n);

    // To the key with this ordinal (clamped into the index), which should lie within the
    // range: by one descent through the lower-key counts. A hidden key gives way to the next
    // visible one, or, when there is none up to the end of the range, to the last visible one
    // with AtEOF; no position when nothing is visible.
    void GotoIndexOrdinal(TIndexPosition& position, std::int32_t ordinal);

    // The cursor's SetToRecordNumber: n counts keys from the first of the range (rangeFirst and
    // rangeLast, the ordinals of the range's first and last keys; 1 and the key count without
    // a range). Before the first visible key: there with AtBOF; after the last: there with
    // AtEOF; otherwise GotoIndexOrdinal.
    void GotoLogicalRecordNumber(TIndexPosition& position, std::int32_t rangeFirst, std::int32_t rangeLast,
                                 std::int32_t n);

    // Searches the key: true when the index holds it and the scope shows it; the position is
    // then on it with the crack flags clear. Otherwise, without `nearest`, false and the
    // position unchanged. With `nearest`: false, and the position on the first key after it
    // the scope shows, or when there is none on the last one with AtEOF (a key below / above
    // the range: the first / last position); no position when nothing is shown.
    // With `keepCrack`, a cursor that stood at BOF (EOF) before ends at BOF (EOF) exactly when
    // the key it landed on is the first (last) the scope shows; one that stood at neither
    // ends with neither flag.
    bool FindIndexKey(TIndexPosition& position, const std::uint8_t* key, bool nearest, bool keepCrack);

    // The cursor's read-ahead: how many entries of the position's leaf copy, from the current
    // one on, point to records numbered one after another up (forward) or down, at most
    // `maximum`; the last of those records in `lastRecordNumber`. 0 without a position.
    static int CountSequentialRecords(const TIndexPosition& position, int maximum, bool forward,
                                      std::int32_t& lastRecordNumber);

private:
    // Placed: on a key; Unplaced: no position (Reset); Unchanged: the position as it was;
    // Changed: a page fetch found the table changed, start again.
    enum class TOutcome : std::uint8_t { Placed, Unplaced, Unchanged, Changed };

    // Runs an attempt until no page fetch interrupts it.
    template <typename TAttempt>
    static TOutcome Retry(TAttempt&& attempt) {
        for (;;) {
            const TOutcome outcome = attempt();
            if (outcome != TOutcome::Changed) return outcome;
        }
    }

    TOutcome GotoEnd(TIndexPosition& position, bool first);
    TOutcome Skip(TIndexPosition& position, std::int32_t n);
    TOutcome GotoOrdinal(TIndexPosition& position, std::int32_t ordinal);
    TOutcome Find(TIndexPosition& position, const std::uint8_t* key, bool nearest, bool& found);
    // A walk on the position's key, taken from the cached page when it still holds that key,
    // else by a search (`inPlace`: the key is gone and the walk already stands on the next
    // key in the direction of travel).
    TOutcome Anchor(const TIndexPosition& position, bool forward, TLeafPlace& place, bool& inPlace);
    // Stands on the first key the scope shows from the walk's key on (past it unless
    // `includeCurrent`) in the direction of `forward`, with the crack flag of the end the walk
    // came from (AtBOF seeking forward, AtEOF seeking backward); no position when none.
    TOutcome Settle(TLeafWalk& walk, TIndexPosition& position, bool forward, bool includeCurrent);
    // Stands on the first key the scope shows from the walk's key on in that direction, with
    // those crack flags; resets the position when there is none.
    TOutcome StandOnSeek(TLeafWalk& walk, TIndexPosition& position, bool forward, bool atBOF, bool atEOF);
    void KeepCrack(TIndexPosition& position, bool wasAtBOF, bool wasAtEOF);
    int CompareKeys(const std::uint8_t* a, const std::uint8_t* b);

    TIndexFile& File;
    TIndexPath& Path;
    TIndexScope Scope;
    std::uint16_t KeySize;
};

}  // namespace strata
