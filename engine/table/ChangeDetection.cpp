// Noticing another session's changes through the update stamps of the three file headers.
// Every writer advances the stamp of each file it changes and, sharing the table, writes the
// data header at the end of every change, and the index header when the change reached the
// index; a moved index stamp means the records may have changed too, and both caches go. A check costs one header read per file
// and drops a cache only when its stamp moved. Taken under a lock that keeps writers out, a
// data header still marked as in the middle of a flush belongs to a flush that failed: the
// files may disagree, and the check refuses them (8962).
#include "engine/table/DataTable.h"

namespace strata {

bool TDataTable::PerformChangeDetection() {
    bool changed = false;
    if (IndexFile.CheckForChanges()) {
        IndexFile.FreePageBuffers();
        DataFile.ReadHeader();
        DataFile.CheckNoWriteInProgress();
        DataFile.FreeRecordBuffers();
        changed = true;
    } else if (DataFile.CheckForChanges()) {
        DataFile.FreeRecordBuffers();
        changed = true;
    }
    if (HasOpenBlobFile() && BlobFile.CheckForChanges()) {
        BlobFile.FreeBlockBuffers();
        changed = true;
    }
    return changed;
}

}  // namespace strata
