/*
 * Key maintenance for one index: each operation runs a single descent (search, add or remove) on a
 * path fixed to the writer's slot. Keys are built from record images with the writer's own copy of
 * the key information.
 */
#include "engine/cursor/IndexWriter.h"

#include "engine/format/IndexFileLayout.h"
#include "engine/index/IndexDescent.h"

#include <algorithm>
#include <utility>

namespace strata {

TIndexWriter::TIndexWriter(TIndexFile& file, TIndexKeys keys) : File(file), Keys(std::move(keys)) {
    Path.IndexSlot = Keys.GetSlot();
}

TKeyBuffer TIndexWriter::KeyOf(std::span<const std::uint8_t> record) const {
    TKeyBuffer key;
    Keys.GetKeyValues(record, key);
    return key;
}

bool TIndexWriter::SameKeys(const TKeyBuffer& a, const TKeyBuffer& b) const {
    return std::equal(a.begin(), a.begin() + Keys.GetKeySize(), b.begin());
}

bool TIndexWriter::Collides(const TKeyBuffer& key) {
    const std::uint8_t slot = Keys.GetSlot();
    // An ordinary non-unique index never collides and skips the search.
    const bool collides = Keys.GetUnique() || slot == RecordStatusIndexSlot || slot == TextIndexSlot;
    return collides && SearchIndexKeys(File, Path, key.data());
}

void TIndexWriter::Add(const TKeyBuffer& key, std::int32_t recordNumber) {
    AddIndexKey(File, Path, key.data(), recordNumber);
}

void TIndexWriter::Replace(const TKeyBuffer& oldKey, const TKeyBuffer& newKey, std::int32_t recordNumber) {
    // The old key goes first, so a failure in removing it stops before the new key is added.
    Remove(oldKey);
    Add(newKey, recordNumber);
}

void TIndexWriter::Remove(const TKeyBuffer& key) { RemoveIndexKey(File, Path, key.data()); }

}  // namespace strata
