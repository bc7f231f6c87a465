// Writing records through a cursor: edit start, append, modify, delete and cancel.
//
// Every write runs in three phases:
//   1. checks that change nothing: a writable cursor, a valid image, then (under the table
//      write lock and the record lock) the record still as the caller saw it and every key
//      free (9729), so that a refused write costs no undo;
//   2. the changes (slot, keys, count, BLOBs) and the flush, recorded by a TCursorWriteUndo
//      that takes them back when this phase fails;
//   3. the cursor takes over the table's stamps (its own write is no foreign change), patches
//      the written record's bits and stands on the record again.
// The locks are released in the reverse order they were taken, on every path.
//
// Edit states of a cursor: browsing -> editing (GetCurrentRecord with lock: under the
// pessimistic protocol LockedRecordNumber holds the locked record) -> browsing (ModifyRecord
// with unlock, CancelRecord). ModifyFailed is set by an optimistic modification that found
// the record changed and stays set, refusing every modification, until CancelRecord.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/CursorWriteUndo.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexWriter.h"
#include "engine/format/RecordLayout.h"
#include "engine/record/Record.h"
#include "engine/table/DataTable.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace strata {

namespace {

bool SameImages(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

TPinnedRecord FetchStoredRecord(TDataTable& table, std::int32_t recordNumber) {
    TRecordCursor reads;
    TPinnedRecord record;
    // Under the write lock a fetch has no change to report.
    const bool fetched = table.GetRecord(reads, recordNumber, record, true, false, false);
    STRATA_ASSERT(fetched, "a record fetch under the write lock found the table changed");
    return record;
}

// The stored slot of record n, pinned, its state kept by the undo before the write changes it.
TPinnedRecord FetchSlotForChange(TDataTable& table, TCursorWriteUndo& undo, std::int32_t recordNumber) {
    TPinnedRecord stored = FetchStoredRecord(table, recordNumber);
    TDataHeader header;
    table.GetDataFile().GetHeader(header);
    undo.SlotChanging(*stored, header.NextFreeRecordNumber);
    return stored;
}

}  // namespace

// --- Options and checks ---

void TDataCursor::SetSuppressAutoIncValues(bool value) {
    if (IsOpen && !Format.GetHasAutoIncField()) return;
    SuppressAutoIncValues = value;
}

void TDataCursor::CheckNotReadOnly() const {
    STRATA_ASSERT(IsOpen, "the cursor is not open");
    if (GetReadOnly()) RaiseCursorError(STRATA_OSEACCES);
}

std::int32_t TDataCursor::PredictNextRecordID() const {
    const std::int32_t last = Table->GetDataFile().GetLastRecordID();
    return last == std::numeric_limits<std::int32_t>::max() ? 1 : last + 1;
}

void TDataCursor::RaiseRecordIDCounter(std::span<const std::uint8_t> buffer) {
    const std::int32_t id = GetRecordID(buffer);
    if (id > Table->GetDataFile().GetLastRecordID()) Table->GetDataFile().SetNextFreeRecordID(id);
}

void TDataCursor::RepositionAfterWrite() {
    // The written record is visible now: the cursor stands on it, out of any crack.
    Position.AtBOF = Position.AtEOF = false;
    Order->Reposition(CurrentRecord->GetRecordNumber(), CurrentRecord->GetRecordBufferPtr());
    RefreshCurrentRecord(true);
}

void TDataCursor::ApplyChanges(const TBookmark& bookmark,
                               const std::function<bool(TCursorWriteUndo&)>& changes) {
    try {
        TCursorWriteUndo undo(*Table, RecordStatusKeys);
        const bool blobsChanged = changes(undo);
        Table->FlushAfterWrite(blobsChanged);
        undo.Commit();
    } catch (...) {
        // The undo has put the table back as before the write; the cursor's record image may
        // be the failed one's.
        try {
            InternalSetToBookmark(bookmark, true);
        } catch (...) {  // the write's failure is the one to report
        }
        throw;
    }
    SynchLastUpdateStamps();
}

// --- Append ---

void TDataCursor::AppendRecord(std::span<std::uint8_t> buffer, bool reposition) {
    CheckNotReadOnly();
    if (buffer.size() < Format.GetRecordSize()) throw std::invalid_argument("record buffer shorter than a record");
    const std::span<std::uint8_t> record = buffer.first(Format.GetRecordSize());
    CheckRecordValidity(record);

    WriteLockTable();
    TRunAtExit tableUnlock([this] { WriteUnlockTable(); });
    const TBookmark bookmark = GetCurrentBookmark();
    const std::int32_t recordNumber = Table->GetNextFreeRecordNumber();
    const bool newSlot = recordNumber == Table->GetPhysicalRecordsUsed() + 1;
    const std::int32_t editLock = LockedRecordNumber;
    const bool locked = LockRecordForWrite(recordNumber);
    TRunAtExit recordUnlock([this, locked, recordNumber, editLock] {
        if (!locked) return;
        UserWriteUnlockRecord(recordNumber);
        LockedRecordNumber = editLock;
    });

    if (!KeepsGivenRecordIDs()) PutRecordID(record, PredictNextRecordID());
    CheckKeysBeforeWrite(record, {});

    ApplyChanges(bookmark, [&](TCursorWriteUndo& undo) -> bool {
        // The record as it will be stored, whose keys go into the indexes before the slot
        // is taken: a slot that cannot be had (the table full) then costs no key.
        std::vector<std::uint8_t> image(record.begin(), record.end());
        TRecordHeader header{};
        header.RecordNumber = recordNumber;
        header.RecordID = GetRecordID(record);
        WriteRecordHeader(image, header);
        TKeyBuffer oldStatusKey{};
        if (!newSlot) GetDeletedKeyValues(FetchStoredRecord(*Table, recordNumber)->GetRecordBufferPtr(), oldStatusKey);

        for (std::uint8_t index : GetMaintainedIndexes()) {
            TIndexWriter writer = GetIndexWriter(index);
            const TKeyBuffer key = writer.KeyOf(image);
            writer.Add(key, recordNumber);
            undo.KeyAdded(index, key);
        }
        TIndexWriter status = GetIndexWriter(RecordStatusIndexSlot);
        const TKeyBuffer statusKey = status.KeyOf(image);
        if (newSlot) {
            status.Add(statusKey, recordNumber);
        } else {
            status.Replace(oldStatusKey, statusKey, recordNumber);
            undo.KeyRemoved(RecordStatusIndexSlot, oldStatusKey, recordNumber);
        }
        undo.KeyAdded(RecordStatusIndexSlot, statusKey);

        TRecordCursor reads;
        TPinnedRecord slot;
        if (!Table->GetNextFreeRecord(reads, slot) || slot->GetRecordNumber() != recordNumber)
            RaiseCursorError(STRATA_FILECORRUPT);
        if (newSlot)
            undo.SlotAppended(recordNumber);
        else
            undo.SlotChanging(*slot, recordNumber);  // it was the chain's head
        slot->Initialize(!KeepsGivenRecordIDs());
        if (KeepsGivenRecordIDs()) RaiseRecordIDCounter(record);
        slot->CopyRecordBuffer(record);
        slot->SetRecordID(header.RecordID);
        // A reused slot may come out byte for byte as it was, deleted flag apart.
        slot->SetModified(true);
        Table->GetIndexFile().IncActualRecordCount();
        undo.CountChanged(1);

        bool blobsChanged = false;
        if (Table->GetHasBlobFile()) {
            blobsChanged = WriteRecordBlobs(slot->GetRecordBufferPtr());
            TakeStoredBlobReferences(record, slot->GetRecordBufferPtr());
        }
        CurrentRecord->Copy(*slot);
        CurrentRecord->ClearUseCount();
        CurrentRecord->SetModified(false);
        return blobsChanged;
    });
    RefreshRangeAndFilterUpdate(recordNumber, CurrentRecord->GetRecordBufferPtr());
    if (reposition)
        RepositionAfterWrite();
    else
        InternalSetToBookmark(bookmark, true);
}

// --- Modify ---

void TDataCursor::ModifyRecord(std::span<std::uint8_t> buffer, bool unlock, bool reposition) {
    CheckNotReadOnly();
    if (buffer.size() < Format.GetRecordSize()) throw std::invalid_argument("record buffer shorter than a record");
    const std::span<std::uint8_t> record = buffer.first(Format.GetRecordSize());
    CheckRecordValidity(record);
    const bool pessimistic = PessimisticLocking();
    std::vector<std::uint8_t> seenAtEditStart;
    if (!pessimistic) seenAtEditStart.assign(GetCurrentRecordBuffer().begin(), GetCurrentRecordBuffer().end());

    WriteLockTable();
    TRunAtExit tableUnlock([this] { WriteUnlockTable(); });
    if (GetCrackCode() != STRATA_NONE) RaiseCursorError(STRATA_NOCURRREC);
    const std::int32_t recordNumber = CurrentRecord->GetRecordNumber();
    const TBookmark bookmark = GetCurrentBookmark();
    const std::int32_t editLock = LockedRecordNumber;
    bool locked = false;
    TRunAtExit recordUnlock([this, &locked, recordNumber, editLock] {
        if (!locked) return;
        UserWriteUnlockRecord(recordNumber);
        LockedRecordNumber = editLock;
    });
    if (!pessimistic && !Exclusive) {
        if (ModifyFailed || !SameImages(GetCurrentRecordBuffer(), seenAtEditStart)) {
            ModifyFailed = true;
            RaiseCursorError(STRATA_KEYORRECDELETED);
        }
        locked = LockRecordForWrite(recordNumber);
    }

    if (KeepsGivenRecordIDs())
        RaiseRecordIDCounter(record);
    else
        PutRecordID(record, CurrentRecord->GetRecordID());
    CheckKeysBeforeWrite(record, GetCurrentRecordBuffer());

    ApplyChanges(bookmark, [&](TCursorWriteUndo& undo) -> bool {
        TPinnedRecord stored = FetchSlotForChange(*Table, undo, recordNumber);

        const std::vector<std::uint8_t> old(GetCurrentRecordBuffer().begin(), GetCurrentRecordBuffer().end());
        const auto updateKey = [&](std::uint8_t index) {
            TIndexWriter writer = GetIndexWriter(index);
            const TKeyBuffer oldKey = writer.KeyOf(old);
            const TKeyBuffer newKey = writer.KeyOf(record);
            if (writer.SameKeys(oldKey, newKey)) return;
            writer.Replace(oldKey, newKey, recordNumber);
            undo.KeyRemoved(index, oldKey, recordNumber);
            undo.KeyAdded(index, newKey);
        };
        for (std::uint8_t index : GetMaintainedIndexes()) updateKey(index);
        if (KeepsGivenRecordIDs()) updateKey(RecordStatusIndexSlot);

        CurrentRecord->CopyRecordBuffer(record);
        CurrentRecord->SetRecordID(GetRecordID(record));
        bool blobsChanged = false;
        if (Table->GetHasBlobFile()) {
            blobsChanged = WriteRecordBlobs(CurrentRecord->GetRecordBufferPtr());
            TakeStoredBlobReferences(record, CurrentRecord->GetRecordBufferPtr());
        }
        stored->CopyRecordBuffer(CurrentRecord->GetRecordBufferPtr());
        stored->SetRecordID(CurrentRecord->GetRecordID());
        return blobsChanged;
    });
    if (unlock && pessimistic) ReleaseLockedRecord();
    RefreshRangeAndFilterUpdate(recordNumber, CurrentRecord->GetRecordBufferPtr());
    if (reposition)
        RepositionAfterWrite();
    else
        InternalSetToBookmark(bookmark, true);
}

// --- Delete ---

void TDataCursor::DeleteRecord(std::span<const std::uint8_t> buffer, bool reposition) {
    CheckNotReadOnly();
    if (buffer.size() < Format.GetRecordSize()) throw std::invalid_argument("record buffer shorter than a record");

    WriteLockTable();
    TRunAtExit tableUnlock([this] { WriteUnlockTable(); });
    if (GetCrackCode() != STRATA_NONE) RaiseCursorError(STRATA_NOCURRREC);
    const std::int32_t recordNumber = CurrentRecord->GetRecordNumber();
    const TBookmark bookmark = GetCurrentBookmark();
    const std::int32_t editLock = LockedRecordNumber;
    bool locked = false;
    bool ownEditLock = false;
    TRunAtExit recordUnlock([this, &locked, &ownEditLock, recordNumber, editLock] {
        if (!locked) return;
        UserWriteUnlockRecord(recordNumber);
        // The edit's own lock goes with the record; another edit's lock stays this cursor's.
        if (!ownEditLock) LockedRecordNumber = editLock;
    });
    if (!LocksNotTaken() && Table->CheckForCursorRecordWriteLock(recordNumber)) {
        if (recordNumber != LockedRecordNumber) RaiseCursorError(STRATA_RECLOCKFAILED);
        locked = ownEditLock = true;
    } else {
        if (!Exclusive && !SameImages(GetCurrentRecordBuffer(), buffer.first(Format.GetRecordSize())))
            RaiseCursorError(STRATA_KEYORRECDELETED);
        locked = LockRecordForWrite(recordNumber);
    }

    ApplyChanges(bookmark, [&](TCursorWriteUndo& undo) -> bool {
        TPinnedRecord stored = FetchSlotForChange(*Table, undo, recordNumber);

        const std::span<std::uint8_t> current = CurrentRecord->GetRecordBufferPtr();
        for (std::uint8_t index : GetMaintainedIndexes()) {
            TIndexWriter writer = GetIndexWriter(index);
            const TKeyBuffer key = writer.KeyOf(current);
            writer.Remove(key);
            undo.KeyRemoved(index, key, recordNumber);
        }
        TIndexWriter status = GetIndexWriter(RecordStatusIndexSlot);
        const TKeyBuffer liveKey = status.KeyOf(current);
        TKeyBuffer deletedKey = liveKey;
        deletedKey[0] = 1;
        status.Replace(liveKey, deletedKey, recordNumber);
        undo.KeyRemoved(RecordStatusIndexSlot, liveKey, recordNumber);
        undo.KeyAdded(RecordStatusIndexSlot, deletedKey);
        Table->GetIndexFile().DecActualRecordCount();
        undo.CountChanged(-1);

        bool blobsChanged = false;
        if (Table->GetHasBlobFile()) {
            DeleteAllBlobs(current);
            blobsChanged = WriteRecordBlobs(current);
        }
        Table->SetNextFreeRecord(*stored);
        stored->CopyRecordBuffer(current);
        return blobsChanged;
    });
    RefreshRangeAndFilterDelete(recordNumber);
    // Standing on the deleted record's place, the cursor moves on to the record after it.
    if (reposition)
        InternalReposition();
    else
        InternalSetToBookmark(bookmark, true);
}

}  // namespace strata
