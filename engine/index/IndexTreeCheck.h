// The checker of an index file's trees and free chains, for tests and for verifying a table.
//
// The rules of one index's tree:
//   - the root is of type 3 in a one-level tree and of type 0 above; every other page of an
//     upper level is of type 1 and every leaf of type 2, all leaves on one level, at most 64;
//   - every page passes TPage::CheckInvariants and holds at least one entry; a page with an
//     entry limit that is not the root holds at least half of it (rounded down);
//   - the pages of each level are linked left to right in the order their parents list them,
//     both ways, with no link out of the level at either end;
//   - keys strictly increase by the index's key order across the whole leaf level;
//   - every upper entry holds its child's first key and (except in the text index) the
//     number of leaf keys below the child;
//   - no page appears twice.
// Of the file: every page 1 ... NextPhysicalPageNumber - 1 lies in exactly one slot's tree,
// free chain or chain of data pages.
#pragma once

#include <cstdint>
#include <vector>

namespace strata {

class TIndexFile;

struct TIndexTreeSummary {
    std::int32_t KeyCount = 0;
    int Depth = 0;
    std::vector<std::int32_t> TreePages;
    std::vector<std::int32_t> FreePages;  // in chain order
    std::vector<std::int32_t> DataPages;  // from the data root on, in chain order
};

// Raises 8965 naming the file and the index slot and page of the first broken rule of the slot's
// tree or free chain (Detail); a page that breaks its own invariants throws std::logic_error.
TIndexTreeSummary CheckIndexTree(TIndexFile& file, std::uint8_t slot);
// CheckIndexTree of every slot, then the rule of the file.
void CheckIndexFilePages(TIndexFile& file);

}  // namespace strata
