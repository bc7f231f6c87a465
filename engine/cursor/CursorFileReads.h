// The cursor's side of the table's fetches from its files: the read lock a record, block or
// page read takes first (it may find the table changed, which the cursor absorbs before the
// fetch starts over), and the record read-ahead in the cursor's direction of travel. The
// cursor's parts that walk an index take their way through it from here, so that they need
// no cursor of their own.
#pragma once

#include "engine/blob/BlobCursor.h"
#include "engine/index/IndexPath.h"
#include "engine/record/RecordCursor.h"

#include <cstdint>

namespace strata {

class TDataCursor;

class TCursorFileReads : public TRecordCursor, public TBlobCursor {
public:
    explicit TCursorFileReads(TDataCursor& cursor) : Cursor(cursor) {}
    bool ReadLockForRecordRead() override;
    bool ReadLockForBlockRead() override;
    bool ReadLockForPageRead();
    std::int32_t GetRecordReadAheadCount() const override;

    // The direction of the fetch in progress, for the read-ahead.
    bool Forward = true;

private:
    TDataCursor& Cursor;
};

// The cursor's way through one index: its read lock before a page is read from the file.
class TCursorIndexPath : public TIndexPath {
public:
    TCursorIndexPath(TCursorFileReads& reads, std::uint8_t slot) : Reads(reads) { IndexSlot = slot; }
    bool ReadLockForPageRead() override { return Reads.ReadLockForPageRead(); }

private:
    TCursorFileReads& Reads;
};

}  // namespace strata
