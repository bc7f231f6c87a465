// What the BLOB file needs of the cursor it works for: the table's read lock before a block
// is read from the file, and the repair log.
#pragma once

#include <string>

namespace strata {

class TBlobCursor {
public:
    virtual ~TBlobCursor() = default;

    // Called before blocks are read from the file. The cursor takes the table's read lock
    // here (unless its session already holds it or uses strict change detection); true when
    // that found the table changed on disk, in which case the fetch fails and the caller
    // starts again from the record's reference.
    virtual bool ReadLockForBlockRead() { return false; }

    // One line of the table repair's log.
    virtual void LogRepair(const std::string& line) { (void)line; }
};

}  // namespace strata
