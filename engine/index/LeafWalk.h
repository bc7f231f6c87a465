// TLeafWalk: a walk along the leaf level of one index, key by key across the sibling links,
// keeping the ordinal of the key it stands on. Navigation and the key intervals step and scan
// with it after a descent (engine/index/IndexDescent.h) put it on a leaf.
//
// Invariant: the walk stands on an entry of a pinned leaf (Place.Entry within its entries),
// Place.Ordinal the ordinal of that key.
//
// A damaged leaf level cannot make it loop or wander: a sibling must be a leaf with entries
// that links back, and a walk follows at most as many links each way as the file has pages;
// anything else raises 8965.
#pragma once

#include "engine/index/IndexDescent.h"

#include <cstdint>

namespace strata {

class TIndexPath;
class TRecordsBitmap;

// What a cursor sees of its index: the range it is limited to and the records it may show.
struct TIndexScope {
    // The active range, both set; both null without a range.
    const std::uint8_t* RangeBegin = nullptr;
    const std::uint8_t* RangeEnd = nullptr;
    // The visible records; null when every record is visible. Record numbers outside the
    // bitmap are not visible.
    const TRecordsBitmap* Visible = nullptr;

    bool HasRange() const { return RangeBegin != nullptr && RangeEnd != nullptr; }
};

enum class TWalkStep : std::uint8_t {
    Moved,    // standing on the next key
    Ended,    // no key that way; the walk stays where it was
    Changed,  // a page fetch found the table changed; the walk is no longer usable
};

enum class TWalkSeek : std::uint8_t {
    Found,      // standing on a visible key within the range
    PastBound,  // standing on the first key past the range bound
    Ended,      // standing on the last key of the level that way; none was visible
    Changed,    // a page fetch found the table changed; the walk is no longer usable
};

class TLeafWalk {
public:
    TLeafWalk(TIndexFile& file, TIndexPath& path, TLeafPlace place);

    TWalkStep Next();
    TWalkStep Prior();
    TWalkStep Step(bool forward) { return forward ? Next() : Prior(); }
    // To the first key of the next leaf.
    TWalkStep NextLeaf();
    // From the current key on (itself included), in the direction of travel, to the first
    // key the scope shows, stopping at the range bound.
    TWalkSeek Seek(const TIndexScope& scope, bool forward);

    const std::uint8_t* Key() const;
    std::int32_t RecordNumber() const;
    const TPage& Leaf() const { return *Place.Leaf; }
    int Entry() const { return Place.Entry; }
    std::int32_t Ordinal() const { return Place.Ordinal; }
    // The key order's comparison of the current key with `key`.
    int CompareKey(const std::uint8_t* key) const;

    bool IsVisible(const TIndexScope& scope) const;
    // Beyond the scope's range bound in the direction of travel: above RangeEnd going
    // forward, below RangeBegin going backward. Never without a range.
    bool IsPastBound(const TIndexScope& scope, bool forward) const;

private:
    TWalkStep Hop(bool forward);

    TIndexFile& File;
    TIndexPath& Path;
    TLeafPlace Place;
    std::int32_t HopsLeft[2];  // per direction: backward, forward
};

}  // namespace strata
