// TIndexWriter: the key maintenance of a record write on one index, given that index's key
// information; it builds the keys of record images and adds, replaces, removes and looks up
// keys in the index file. The cursor's own index and position are never touched, so a write
// may go through every index of the table while the cursor keeps the order it navigates by.
//
// Every operation runs under the table write lock, so the descents are the index's own
// (engine/index/IndexDescent.h) on a plain path: no page fetch can find the table changed.
// States: none beyond the index it was made for (its keys are a copy, fixed for its life).
#pragma once

#include "engine/format/IndexKeys.h"
#include "engine/index/IndexPath.h"

#include <cstdint>
#include <span>

namespace strata {

class TIndexFile;

class TIndexWriter {
public:
    TIndexWriter(TIndexFile& file, TIndexKeys keys);

    const TIndexKeys& GetKeys() const { return Keys; }
    // The key of a record image in this index.
    TKeyBuffer KeyOf(std::span<const std::uint8_t> record) const;
    // Whether the first KeySize bytes of both keys are the same.
    bool SameKeys(const TKeyBuffer& a, const TKeyBuffer& b) const;
    // Whether the index holds the key and it would collide: unique indexes and the
    // record-status and text indexes only, since non-unique keys end in the record ID.
    bool Collides(const TKeyBuffer& key);
    void Add(const TKeyBuffer& key, std::int32_t recordNumber);
    // 8965 when the old key is missing, before anything changed.
    void Replace(const TKeyBuffer& oldKey, const TKeyBuffer& newKey, std::int32_t recordNumber);
    // 8965 when the key is missing.
    void Remove(const TKeyBuffer& key);

private:
    TIndexFile& File;
    TIndexKeys Keys;
    TIndexPath Path;
};

}  // namespace strata
