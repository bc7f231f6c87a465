// Rebuilding a table's record-status index after its index file was found missing and made
// anew (empty) when the table was opened: one entry per record slot, deleted or not, and the
// count of live records in the index header. Every other index is lost with the file, the
// primary index included.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexWriter.h"
#include "engine/record/Record.h"
#include "engine/table/DataTable.h"

namespace strata {

void TDataCursor::RebuildMissingIndex() {
    Table->WriteLockTable();
    TRunAtExit unlock([this] { Table->WriteUnlockTable(); });
    TIndexFile& indexFile = Table->GetIndexFile();
    const std::int32_t slots = Table->GetPhysicalRecordsUsed();
    // The table's first cursor rebuilds it; the table stays marked missing for the others.
    if (indexFile.GetRootPageNumber(RecordStatusIndexSlot) != 0 || (slots == 0 && indexFile.GetNoPrimaryIndex()))
        return;
    indexFile.SetNoPrimaryIndex(true);
    // Under the write lock no other session writes, so a fetch never reports a change.
    TRecordCursor reads;
    TIndexWriter status(indexFile, RecordStatusKeys);
    std::int32_t liveRecords = 0;
    for (std::int32_t recordNumber = 1; recordNumber <= slots; ++recordNumber) {
        TPinnedRecord record;
        if (!Table->GetRecord(reads, recordNumber, record, true, false, true)) RaiseCursorError(STRATA_FILECORRUPT);
        status.Add(status.KeyOf(record->GetRecordBufferPtr()), recordNumber);
        if (!record->GetIsDeleted()) ++liveRecords;
    }
    indexFile.SetActualRecordCount(liveRecords);
    Table->FlushAfterWrite(false);
    SynchLastUpdateStamps();
}

}  // namespace strata
