// TIndexPath: a cursor's way through one index tree, which the page operations read and
// update: the index slot it works in, the level it stands on (1 = the root) and, for every
// level, the entry it chose there and the page it came down from.
//
// The cursor descends (engine/index/IndexDescent.h), filling KeyCounters[L] with the entry it
// took at level L and ParentPageNumbers[L] with the page of level L - 1; the page operations
// climb back up through them and leave Level as they found it.
#pragma once

#include <array>
#include <cstdint>

namespace strata {

// Deeper trees are corrupt: a 4096-byte page holds at least 7 keys.
inline constexpr int MaxIndexLevels = 64;

class TIndexPath {
public:
    virtual ~TIndexPath() = default;

    // Called before a page is read from the file. The cursor takes the table's read lock here
    // (unless its session already holds it); true when that found the table changed on disk,
    // in which case the fetch fails and the caller starts again from the root.
    virtual bool ReadLockForPageRead() { return false; }

    // Level 0, every counter and parent cleared.
    void Clear() {
        Level = 0;
        KeyCounters.fill(0);
        ParentPageNumbers.fill(0);
    }

    std::uint8_t IndexSlot = 0;
    int Level = 0;
    std::array<int, MaxIndexLevels + 1> KeyCounters{};
    std::array<std::int32_t, MaxIndexLevels + 1> ParentPageNumbers{};
};

// Restores the path's level when a page operation that climbed up ends, errors included.
class TIndexLevelGuard {
public:
    explicit TIndexLevelGuard(TIndexPath& path) : Path(path), Level(path.Level) {}
    TIndexLevelGuard(const TIndexLevelGuard&) = delete;
    TIndexLevelGuard& operator=(const TIndexLevelGuard&) = delete;
    ~TIndexLevelGuard() { Path.Level = Level; }

private:
    TIndexPath& Path;
    int Level;
};

}  // namespace strata
