// The record locks of editing: the edit start that locks the record under the pessimistic
// protocol (and finds it changed since it was read), the cancel that lets it go, and the
// lock a write takes on its record for its duration. The cursor's edit lock is
// LockedRecordNumber; the table's cursor record locks tell its cursors' edits apart (the
// table object's own lock covers them all), see UserWriteLockRecord.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/record/Record.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/table/DataTable.h"

#include <algorithm>

namespace strata {

bool TDataCursor::PessimisticLocking() const {
    return Directory.GetSession().GetLockProtocol() == lpPessimistic;
}

bool TDataCursor::RecordIsLocked() {
    if (Table == nullptr) return false;
    return Table->RecordIsLocked(CurrentRecord->GetRecordNumber());
}

// --- The lock a write takes ---

bool TDataCursor::LockRecordForWrite(std::int32_t recordNumber) {
    if (LocksNotTaken()) return false;
    if (recordNumber == LockedRecordNumber && Table->CheckForCursorRecordWriteLock(recordNumber)) return false;
    UserWriteLockRecord(recordNumber);
    return true;
}

void TDataCursor::ReleaseLockedRecord() {
    if (LockedRecordNumber != 0) UserWriteUnlockRecord(LockedRecordNumber);
}

// --- Edit start ---

TErrorCode TDataCursor::GetCurrentRecord(std::span<std::uint8_t> buffer, bool lock) {
    if (!lock || !PessimisticLocking() || LocksNotTaken()) return GetCurrentRecord(buffer);
    CheckBuffer(buffer, 1);
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    if (GetCrackCode() != STRATA_NONE) return GetCurrentRecord(buffer);
    const std::int32_t recordNumber = CurrentRecord->GetRecordNumber();
    LockRecordForWrite(recordNumber);
    // The lock may have brought in another writer's change of the record, or its deletion.
    const std::span<const std::uint8_t> current = CurrentRecord->GetRecordBufferPtr();
    if (!buffer.empty() && !std::equal(current.begin(), current.end(), buffer.begin())) {
        UserWriteUnlockRecord(recordNumber);
        RaiseCursorError(STRATA_KEYORRECDELETED);
    }
    return GetCurrentRecord(buffer);
}

void TDataCursor::CancelRecord() {
    if (!IsOpen) return;
    if (PessimisticLocking())
        ReleaseLockedRecord();
    else
        ModifyFailed = false;
}

}  // namespace strata
