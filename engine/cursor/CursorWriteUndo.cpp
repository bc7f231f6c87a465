/*
 * Takes back a record write that failed part-way. The constructor either saves copies of the data,
 * index and BLOB file headers or, when the table is exclusive or in a transaction, saves nothing
 * and lets the Key, Count and Slot recorders append entries to a journal as the write changes
 * things. Commit marks the write done. Otherwise the destructor drops the caches and restores the
 * saved headers, or replays the journal backwards through Reverse, ignoring each failure.
 */
#include "engine/cursor/CursorWriteUndo.h"

#include "engine/index/IndexDescent.h"
#include "engine/record/Record.h"
#include "engine/table/DataTable.h"

#include <algorithm>

namespace strata {

TCursorWriteUndo::TCursorWriteUndo(TDataTable& table, const TIndexKeys& statusKeys)
    : Table(table), StatusKeys(statusKeys) {
    // Journal mode keeps no header copies. JournalNeeded is asked of the table again on every
    // call, so the table's mode must not change between construction and destruction.
    if (JournalNeeded()) return;
    Table.GetDataFile().GetHeader(DataHeader);
    IndexHeader = Table.GetIndexFile().GetHeader();
    if (Table.GetHasBlobFile()) BlobHeader = Table.GetBlobFile().GetHeader();
}

TCursorWriteUndo::~TCursorWriteUndo() {
    // After Commit nothing is undone, in either mode.
    if (Committed) return;
    if (!JournalNeeded()) {
        try {
            // A failure while dropping the caches is ignored so that the headers below are still
            // restored.
            Table.FreeBuffers(false, false);
        } catch (...) {  // the write's failure is the one to report
        }
        Table.GetDataFile().RestoreHeader(DataHeader);
        Table.GetIndexFile().RestoreHeader(IndexHeader);
        if (Table.GetHasBlobFile()) Table.GetBlobFile().RestoreHeader(BlobHeader);
        return;
    }
    // Newest first, so each entry is reversed against the state it produced; an entry that fails
    // is skipped and the older ones still run.
    for (auto entry = Journal.rbegin(); entry != Journal.rend(); ++entry) {
        try {
            Reverse(*entry);
        } catch (...) {  // as much as can be taken back is
        }
    }
}

bool TCursorWriteUndo::JournalNeeded() const { return Table.GetExclusive() || Table.GetInTransaction(); }

void TCursorWriteUndo::KeyAdded(std::uint8_t slot, const TKeyBuffer& key) {
    // Outside journal mode every recorder does nothing, since the restored headers cover the
    // change.
    if (JournalNeeded()) Journal.push_back({.Kind = TKind::KeyAdded, .Slot = slot, .Key = key});
}

void TCursorWriteUndo::KeyRemoved(std::uint8_t slot, const TKeyBuffer& key, std::int32_t recordNumber) {
    if (JournalNeeded())
        Journal.push_back({.Kind = TKind::KeyRemoved, .Slot = slot, .Key = key, .Number = recordNumber});
}

void TCursorWriteUndo::CountChanged(std::int32_t delta) {
    if (JournalNeeded()) Journal.push_back({.Kind = TKind::Count, .Number = delta});
}

void TCursorWriteUndo::SlotChanging(const TRecord& slot, std::int32_t freeChainHead) {
    if (!JournalNeeded()) return;
    const std::span<const std::uint8_t> bytes = slot.GetRecordBufferPtr();
    Journal.push_back({.Kind = TKind::SlotChanged,
                       .Number = slot.GetRecordNumber(),
                       .FreeChainHead = freeChainHead,
                       .Bytes = {bytes.begin(), bytes.end()}});
}

void TCursorWriteUndo::SlotAppended(std::int32_t recordNumber) {
    if (JournalNeeded()) Journal.push_back({.Kind = TKind::SlotAppended, .Number = recordNumber});
}

void TCursorWriteUndo::Reverse(const TEntry& entry) {
    TIndexFile& indexFile = Table.GetIndexFile();
    TIndexPath path;
    path.IndexSlot = entry.Slot;
    switch (entry.Kind) {
        case TKind::KeyAdded:
            RemoveIndexKey(indexFile, path, entry.Key.data());
            return;
        case TKind::KeyRemoved:
            AddIndexKey(indexFile, path, entry.Key.data(), entry.Number);
            return;
        case TKind::Count:
            // Subtracts the recorded delta: an append that took the count from 10 to 11 with delta
            // 1 brings it back to 10.
            indexFile.SetActualRecordCount(indexFile.GetActualRecordCount() - entry.Number);
            return;
        case TKind::SlotChanged:
        case TKind::SlotAppended:
            break;
    }
    TRecordCursor reads;
    TPinnedRecord record;
    // When the record cannot be fetched, its entry is left untaken.
    if (!Table.GetRecord(reads, entry.Number, record, true, false, false)) return;
    if (entry.Kind == TKind::SlotChanged) {
        std::span<std::uint8_t> bytes = record->GetRecordBufferPtr();
        // Copies the saved image back over the slot; the record is then marked modified.
        std::copy(entry.Bytes.begin(), entry.Bytes.end(), bytes.begin());
        record->SetModified(true);
        // Puts back the free-chain head as it was before the slot was taken.
        Table.SetNextFreeRecordNumber(entry.FreeChainHead);
        return;
    }
    // The appended slot stays in the file as a deleted one, with its record-status key.
    Table.SetNextFreeRecord(*record);
    TKeyBuffer key;
    StatusKeys.GetKeyValues(record->GetRecordBufferPtr(), key);
    path.IndexSlot = RecordStatusIndexSlot;
    AddIndexKey(indexFile, path, key.data(), entry.Number);
}

}  // namespace strata
