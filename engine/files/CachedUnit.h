// TCachedUnit: the bookkeeping a file's cache keeps in each of its units (index pages, BLOB
// blocks, record buffers): how many holders pin it, whether a cache lists it, and its place in
// that cache's most-recently-used list.
//
// States: spare (unpinned, uncached, unlinked) -> cached, pinned by UseCount holders or not ->
// spare again; or, dropped while pinned, detached (uncached, unlinked, pinned) until its last
// pin goes. Invariant: UseCount >= 0; MruLink >= 0 exactly while cached.
#pragma once

#include <cstddef>
#include <cstdint>

namespace strata {

template <typename, typename>
class TUnitCache;
template <typename, typename, std::size_t>
class TUnitPool;

class TCachedUnit {
public:
    int GetUseCount() const { return UseCount; }

protected:
    TCachedUnit() = default;
    TCachedUnit(const TCachedUnit&) = delete;
    TCachedUnit& operator=(const TCachedUnit&) = delete;
    ~TCachedUnit() = default;

    int UseCount = 0;

private:
    template <typename, typename>
    friend class TUnitCache;
    template <typename, typename, std::size_t>
    friend class TUnitPool;

    bool Cached = false;
    std::int32_t MruLink = -1;
};

}  // namespace strata
