// TCursorPosition: where a cursor stands among the records it can see, in whichever order it
// navigates by. The cursor owns it; the order it has selected (TCursorOrder) moves it.
//
// States:
//   - no position: AtBOF and AtEOF, LogicalRecordNumber 0, PhysicalRecordNumber 0 (nothing is
//     visible);
//   - before the first visible record (AtBOF), standing on it;
//   - after the last visible record (AtEOF), standing on it;
//   - on a visible record (neither flag).
// LogicalRecordNumber is the record's ordinal in the order (in index order among all keys of
// the index); PhysicalRecordNumber is its slot in physical order and 0 in index order, where
// the slot comes with the key stood on.
#pragma once

#include <cstdint>

namespace strata {

struct TCursorPosition {
    // No position.
    void Reset() {
        LogicalRecordNumber = 0;
        PhysicalRecordNumber = 0;
        AtBOF = AtEOF = true;
    }

    std::int32_t LogicalRecordNumber = 0;
    std::int32_t PhysicalRecordNumber = 0;
    bool AtBOF = false;
    bool AtEOF = false;
};

}  // namespace strata
