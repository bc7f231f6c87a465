// TRecordCursor: what a data file's record cache needs of the cursor that fetches a record.
#pragma once

#include <cstdint>

namespace strata {

class TRecordCursor {
public:
    virtual ~TRecordCursor() = default;

    // Called before records are read from the file. The cursor takes the table's read lock
    // here (unless its session already holds it); true when that found the table changed on
    // disk and dropped the caches, in which case the fetch fails and the caller starts over.
    virtual bool ReadLockForRecordRead() { return false; }
    // How many records the cursor wants read at once when it asks for its own read-ahead;
    // the cache keeps it within one read-ahead unit.
    virtual std::int32_t GetRecordReadAheadCount() const { return 1; }
};

}  // namespace strata
