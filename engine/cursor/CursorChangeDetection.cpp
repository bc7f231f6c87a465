// How a cursor notices and absorbs changes that other cursors and processes made to its
// table: its copy of the table's update stamps, the table locks taken through the cursor,
// and the read lock that a fetch from the files takes first.
//
// Absorbing a change: the bookmark of the current position is saved before the lock is
// taken, the visible set is rebuilt and the cursor is put back on the saved bookmark, keeping
// a crack it stood in. While the visible set is being rebuilt a change only makes the rebuild
// start over (the rebuild's own loop), so absorbing never re-enters it.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/table/DataTable.h"

namespace strata {

// --- Update stamps ---

bool TDataCursor::PerformChangeDetection() {
    if (Table == nullptr || (Exclusive && !OverrideExclusive) || ReadOnlyFiles) return false;
    const bool blob = Table->GetHasBlobFile();
    if (LastDataUpdateStamp == Table->GetDataFile().GetLastUpdateStamp() &&
        LastIndexUpdateStamp == Table->GetIndexFile().GetLastUpdateStamp() &&
        LastBlobUpdateStamp == (blob ? Table->GetBlobFile().GetLastUpdateStamp() : 0))
        return false;
    SynchLastUpdateStamps();
    return true;
}

void TDataCursor::SynchLastUpdateStamps() {
    if (Table == nullptr) return;
    LastDataUpdateStamp = Table->GetDataFile().GetLastUpdateStamp();
    LastIndexUpdateStamp = Table->GetIndexFile().GetLastUpdateStamp();
    LastBlobUpdateStamp = Table->GetHasBlobFile() ? Table->GetBlobFile().GetLastUpdateStamp() : 0;
}

void TDataCursor::CheckForCursorChanges() {
    // Comparing the stamps does not move the cursor: the bookmark is only needed after a change.
    if (PerformChangeDetection()) AbsorbChanges(GetCurrentBookmark());
}

void TDataCursor::CheckForChangeDetection() {
    if (GetStrictChangeDetection())
        ReadLockTable();
    else
        CheckForCursorChanges();
}

bool TDataCursor::GetStrictChangeDetection() const { return Directory.GetSession().GetStrictChangeDetection(); }

void TDataCursor::AbsorbChanges(const TBookmark& bookmark) {
    if (UpdatingFilters || UpdatingRange) return;
    ++AbsorbedChanges;
    RefreshRangeAndFilters();
    InternalSetToBookmark(bookmark, true);
}

void TDataCursor::Refresh() {
    TCursorReadScope scope(*this);
    const TBookmark bookmark = GetCurrentBookmark();
    if (!ReadLockTable()) AbsorbChanges(bookmark);
}

// --- Locks ---

template <typename TLock>
bool TDataCursor::LockAndAbsorb(TLock lock) {
    if (Table == nullptr || LocksNotTaken()) return false;
    const TBookmark bookmark = GetCurrentBookmark();
    bool changed = lock();
    if (changed)
        SynchLastUpdateStamps();
    else
        changed = PerformChangeDetection();
    if (changed) AbsorbChanges(bookmark);
    return changed;
}

bool TDataCursor::ReadLockTable() {
    return LockAndAbsorb([this] { return Table->ReadLockTable(); });
}

void TDataCursor::ReadUnlockTable() {
    if (Table != nullptr && !LocksNotTaken()) Table->ReadUnlockTable();
}

bool TDataCursor::WriteLockTable() {
    return LockAndAbsorb([this] { return Table->WriteLockTable(); });
}

void TDataCursor::WriteUnlockTable() {
    if (Table != nullptr && !LocksNotTaken()) Table->WriteUnlockTable();
}

bool TDataCursor::UserReadLockTable() {
    return LockAndAbsorb([this] { return Table->UserReadLockTable(); });
}

void TDataCursor::UserReadUnlockTable() {
    if (Table != nullptr && !LocksNotTaken()) Table->UserReadUnlockTable();
}

bool TDataCursor::UserWriteLockTable() {
    return LockAndAbsorb([this] { return Table->UserWriteLockTable(); });
}

void TDataCursor::UserWriteUnlockTable() {
    if (Table != nullptr && !LocksNotTaken()) Table->UserWriteUnlockTable();
}

// Record 0 is the current record. The table object's lock covers all its cursors, so the
// cursors of one table tell their edits apart through the table's cursor record locks.
bool TDataCursor::UserWriteLockRecord(std::int32_t recordNumber) {
    if (Table == nullptr || LocksNotTaken()) return false;
    if (recordNumber == 0) recordNumber = CurrentRecord->GetRecordNumber();
    if (Table->CheckForCursorRecordWriteLock(recordNumber)) RaiseCursorError(STRATA_RECLOCKFAILED);
    return LockAndAbsorb([this, recordNumber] {
        const bool changed = Table->UserWriteLockRecord(recordNumber);
        Table->AddCursorRecordWriteLock(recordNumber);
        LockedRecordNumber = recordNumber;
        return changed;
    });
}

void TDataCursor::UserWriteUnlockRecord(std::int32_t recordNumber) {
    if (Table == nullptr || LocksNotTaken()) return;
    if (recordNumber == 0) recordNumber = CurrentRecord->GetRecordNumber();
    Table->UserWriteUnlockRecord(recordNumber);
    Table->RemoveCursorRecordWriteLock(recordNumber);
    if (recordNumber == LockedRecordNumber) LockedRecordNumber = 0;
}

// --- Fetches from the files ---

// Under strict change detection the operation took the read lock when it began.
bool TDataCursor::ReadLockForFileRead() { return !GetStrictChangeDetection() && ReadLockTable(); }

bool TCursorFileReads::ReadLockForRecordRead() { return Cursor.ReadLockForFileRead(); }

bool TCursorFileReads::ReadLockForBlockRead() { return Cursor.ReadLockForFileRead(); }

std::int32_t TCursorFileReads::GetRecordReadAheadCount() const {
    return Cursor.Order->CountReadAhead(Cursor.Table->GetDataFile().GetRecordReadAheadUnit(), Forward);
}

bool TCursorFileReads::ReadLockForPageRead() { return Cursor.ReadLockForFileRead(); }

}  // namespace strata
