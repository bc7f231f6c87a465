// The locks a table object takes on its three files: the engine's read lock, the table write
// lock, the transaction lock, and the application's read lock, table lock, record locks and
// semaphores. The state they keep and its invariants are in TableLockState.h.
//
// Order: within one table the data file before the index file before the BLOB file, released
// in the reverse order. A composite lock whose second or third part cannot be had gives back
// the parts it took before raising, so a failed lock leaves nothing held and no flag changed.
// An unlock that fails still clears what it could and then raises, except the table lock and
// a record lock, whose single region stays marked held so that a later unlock or the close
// can try again.
#include "engine/table/DataTable.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <stdexcept>

namespace strata {

namespace {

[[noreturn]] void RaiseTableError(const TDataTable& table, TErrorCode code) {
    RaiseError(code, {.Database = table.GetDirectoryPath(), .Table = table.GetTableName()});
}

bool IsBitHeld(const TRecordsBitmap& bitmap, std::int32_t recordNumber) {
    return recordNumber >= 1 && recordNumber <= bitmap.GetNumOfBits() && bitmap.IsBitSet(recordNumber);
}

void ClearBitIfHeld(TRecordsBitmap& bitmap, std::int32_t recordNumber) {
    if (IsBitHeld(bitmap, recordNumber)) bitmap.ClearBit(recordNumber);
}

// The changes a lock just taken reveals. Reading the headers can fail; the lock is then given
// back through `release` before the failure goes on, as with a lock that could not be had.
// Under a write lock, a journal a dead writer left is rolled back first.
template <typename TRelease>
bool DetectChangesOrRelease(TDataTable& table, TRelease release, bool recoverJournal = false) {
    try {
        const bool recovered = recoverJournal && table.RecoverJournal();
        return table.PerformChangeDetection() || recovered;
    } catch (...) {
        try {
            release();
        } catch (...) {  // the read's failure is the one to report
        }
        throw;
    }
}

}  // namespace

// --- Read locks ---

void TDataTable::TakeReadLock(TReadLockSlots& slots) {
    if (!IndexFile.ReadLock(slots.Index)) RaiseTableError(*this, STRATA_LOCKTIMEOUT);
    if (HasOpenBlobFile() && !BlobFile.ReadLock(slots.Blob)) {
        IndexFile.ReadUnLock(slots.Index);
        slots = {};
        RaiseTableError(*this, STRATA_LOCKTIMEOUT);
    }
}

void TDataTable::ReleaseReadLock(TReadLockSlots& slots) {
    bool released = true;
    if (slots.Blob != 0) released = BlobFile.ReadUnLock(slots.Blob);
    if (slots.Index != 0) released = IndexFile.ReadUnLock(slots.Index) && released;
    slots = {};
    if (!released) RaiseTableError(*this, STRATA_UNLOCKFAILED);
}

bool TDataTable::ReadLockTable() {
    if (LocksNotNeeded()) return false;
    if (Locks.ReadLocked || Locks.UserReadLocked || Locks.WriteLocked || Locks.TransactionLocked ||
        Locks.UserTableLocked)
        return false;  // the table is protected already
    TakeReadLock(Locks.ReadLockSlots);
    Locks.ReadLocked = true;
    return DetectChangesOrRelease(*this, [this] { ReadUnlockTable(); });
}

void TDataTable::ReadUnlockTable() {
    if (!Locks.ReadLocked) return;
    Locks.ReadLocked = false;
    ReleaseReadLock(Locks.ReadLockSlots);
}

bool TDataTable::UserReadLockTable() {
    if (LocksNotNeeded()) return false;
    if (Locks.ReadLocked || Locks.UserReadLocked || Locks.WriteLocked || Locks.TransactionLocked ||
        Locks.UserTableLocked)
        return false;
    TakeReadLock(Locks.UserReadLockSlots);
    Locks.UserReadLocked = true;
    return DetectChangesOrRelease(*this, [this] { UserReadUnlockTable(); });
}

void TDataTable::UserReadUnlockTable() {
    if (!Locks.UserReadLocked) return;
    Locks.UserReadLocked = false;
    ReleaseReadLock(Locks.UserReadLockSlots);
}

// --- Write and transaction locks ---

bool TDataTable::WriteLockTable() {
    if (LocksNotNeeded() || Locks.WriteLocked) return false;
    // The write regions cover every read slot, this table object's own too: waiting for it
    // would only take the full 49 seconds to fail.
    if (Locks.ReadLocked || Locks.UserReadLocked) RaiseTableError(*this, STRATA_LOCKTIMEOUT);
    const bool takeDataLock = !Locks.TransactionLocked;
    if (takeDataLock && !DataFile.WriteLock()) RaiseTableError(*this, STRATA_LOCKTIMEOUT);
    if (!IndexFile.WriteLock()) {
        if (takeDataLock) DataFile.WriteUnlock();
        RaiseTableError(*this, STRATA_LOCKTIMEOUT);
    }
    if (HasOpenBlobFile() && !BlobFile.WriteLock()) {
        IndexFile.WriteUnLock();
        if (takeDataLock) DataFile.WriteUnlock();
        RaiseTableError(*this, STRATA_LOCKTIMEOUT);
    }
    Locks.WriteLocked = true;
    // A transaction detected changes when it began, and no one else has written since.
    return Locks.TransactionLocked ? false : DetectChangesOrRelease(*this, [this] { WriteUnlockTable(); }, true);
}

void TDataTable::WriteUnlockTable() {
    if (!Locks.WriteLocked) return;
    // An operation that failed after a cache made room leaves a checkpoint no flush commits.
    if (Journal.GetActive()) RestoreAfterFailedFlush(true);
    Locks.WriteLocked = false;
    bool released = true;
    if (HasOpenBlobFile()) released = BlobFile.WriteUnLock();
    released = IndexFile.WriteUnLock() && released;
    if (!Locks.TransactionLocked) released = DataFile.WriteUnlock() && released;
    if (!released) RaiseTableError(*this, STRATA_LOCKTIMEOUT);
}

bool TDataTable::TransactionWriteLockTable() {
    if (Locks.TransactionLocked || ReadOnlyAttribute) return false;
    if (!Exclusive && !DataFile.WriteLock()) RaiseTableError(*this, STRATA_LOCKTIMEOUT);
    Locks.TableLockedAtTransactionStart = Locks.UserTableLocked;
    Locks.TransactionLocked = true;
    return Exclusive ? false : DetectChangesOrRelease(*this, [this] {
        Locks.TransactionLocked = false;
        DataFile.WriteUnlock();
    }, true);
}

void TDataTable::TransactionWriteUnlockTable() {
    if (!Locks.TransactionLocked) return;
    const bool released = Exclusive || DataFile.WriteUnlock();
    Locks.TransactionLocked = false;
    bool userLocksReleased = true;
    if (!Exclusive) {
        if (!Locks.UserTableLocked) {
            userLocksReleased = ReleaseRecordLocks(true);
        } else if (!Locks.TableLockedAtTransactionStart) {
            userLocksReleased = DataFile.UserWriteUnlockTable();
            if (userLocksReleased) Locks.UserTableLocked = false;
        }
    }
    if (!released) RaiseTableError(*this, STRATA_LOCKTIMEOUT);
    if (!userLocksReleased) RaiseTableError(*this, STRATA_UNLOCKFAILED);
}

// --- The application's table lock ---

bool TDataTable::UserWriteLockTable() {
    if (Locks.UserTableLocked || Locks.TransactionLocked || LocksNotNeeded()) return false;
    if (!RetryLock(Settings.LockRetries + 1, Settings.LockWait, [this] { return DataFile.UserWriteLockTable(); }))
        RaiseTableError(*this, STRATA_LOCKED);
    Locks.UserTableLocked = true;
    return DetectChangesOrRelease(*this, [this] { UserWriteUnlockTable(); });
}

void TDataTable::UserWriteUnlockTable() {
    if (!Locks.UserTableLocked) return;
    if (!DataFile.UserWriteUnlockTable()) RaiseTableError(*this, STRATA_UNLOCKFAILED);
    Locks.UserTableLocked = false;
}

// --- Record locks ---

void TDataTable::SizeRecordBitmap(TRecordsBitmap& bitmap, std::int32_t recordNumber) const {
    const std::int32_t wanted = std::max(GetPhysicalRecordsUsed() + 1, recordNumber);
    if (wanted > bitmap.GetNumOfBits()) bitmap.SetNumOfBits(wanted);
}

bool TDataTable::UserWriteLockRecord(std::int32_t recordNumber) {
    if (Locks.UserTableLocked || LocksNotNeeded()) return false;  // the record is covered
    if (!IsLockableRecordNumber(recordNumber)) RaiseTableError(*this, STRATA_RECLOCKFAILED);
    if (InTransaction && CheckForRecordWriteLock(recordNumber)) {
        // Locking again cancels a release asked for earlier in the transaction.
        ClearBitIfHeld(Locks.DeferredUnlocks, recordNumber);
        return false;
    }
    const bool wasReadLocked = Locks.ReadLocked;
    const bool changed = Settings.StrictChangeDetection ? false : ReadLockTable();
    if (!RetryLock(Settings.LockRetries + 1, Settings.LockWait,
                   [&] { return DataFile.UserWriteLockRecord(recordNumber); })) {
        // A failed lock leaves the flags as they were, so a read lock this call took goes
        // again; the record's failure is the error to report.
        if (!wasReadLocked && Locks.ReadLocked) {
            try {
                ReadUnlockTable();
            } catch (const EStrataEngineError&) {
            }
        }
        RaiseTableError(*this, STRATA_RECLOCKFAILED);
    }
    AddRecordWriteLock(recordNumber);
    ClearBitIfHeld(Locks.DeferredUnlocks, recordNumber);
    return changed;
}

void TDataTable::UserWriteUnlockRecord(std::int32_t recordNumber) {
    if (Locks.UserTableLocked || LocksNotNeeded()) return;
    if (!IsLockableRecordNumber(recordNumber) || !CheckForRecordWriteLock(recordNumber))
        RaiseTableError(*this, STRATA_UNLOCKFAILED);
    if (InTransaction) {
        SizeRecordBitmap(Locks.DeferredUnlocks, recordNumber);
        Locks.DeferredUnlocks.SetBit(recordNumber);
        return;
    }
    if (!DataFile.UserWriteUnlockRecord(recordNumber)) RaiseTableError(*this, STRATA_UNLOCKFAILED);
    RemoveRecordWriteLock(recordNumber);
}

bool TDataTable::ReleaseRecordLocks(bool deferredOnly) {
    const TRecordsBitmap& walked = deferredOnly ? Locks.DeferredUnlocks : Locks.RecordLocks;
    bool released = true;
    std::int32_t recordNumber = 0;
    std::int32_t counter = 0;
    while (walked.GetNextBitsSet(recordNumber, 1, counter)) {
        if (DataFile.UserWriteUnlockRecord(recordNumber)) {
            RemoveRecordWriteLock(recordNumber);
        } else {
            released = false;
            ClearBitIfHeld(Locks.DeferredUnlocks, recordNumber);  // still held, no longer deferred
        }
    }
    return released;
}

void TDataTable::WriteUnlockAllRecords(bool deferredOnly) {
    if (!ReleaseRecordLocks(deferredOnly)) RaiseTableError(*this, STRATA_UNLOCKFAILED);
}

void TDataTable::AddRecordWriteLock(std::int32_t recordNumber) {
    if (!IsLockableRecordNumber(recordNumber)) return;
    SizeRecordBitmap(Locks.RecordLocks, recordNumber);
    Locks.RecordLocks.SetBit(recordNumber);
}

void TDataTable::RemoveRecordWriteLock(std::int32_t recordNumber) {
    ClearBitIfHeld(Locks.RecordLocks, recordNumber);
    ClearBitIfHeld(Locks.DeferredUnlocks, recordNumber);
}

bool TDataTable::CheckForRecordWriteLock(std::int32_t recordNumber) const {
    return IsBitHeld(Locks.RecordLocks, recordNumber);
}

void TDataTable::AddCursorRecordWriteLock(std::int32_t recordNumber) {
    if (!IsLockableRecordNumber(recordNumber)) return;
    SizeRecordBitmap(Locks.CursorRecordLocks, recordNumber);
    Locks.CursorRecordLocks.SetBit(recordNumber);
}

void TDataTable::RemoveCursorRecordWriteLock(std::int32_t recordNumber) {
    ClearBitIfHeld(Locks.CursorRecordLocks, recordNumber);
}

bool TDataTable::CheckForCursorRecordWriteLock(std::int32_t recordNumber) const {
    return IsBitHeld(Locks.CursorRecordLocks, recordNumber);
}

bool TDataTable::RecordIsLocked(std::int32_t recordNumber) {
    if (Locks.UserTableLocked) return true;
    if (!IsLockableRecordNumber(recordNumber)) return false;
    if (CheckForRecordWriteLock(recordNumber)) return true;
    if (!DataFile.UserWriteLockRecord(recordNumber)) return true;
    DataFile.UserWriteUnlockRecord(recordNumber);
    return false;
}

// --- Semaphores ---

bool TDataTable::UserLockSemaphore(std::int32_t semaphore) {
    if (!IsSemaphoreNumber(semaphore)) return false;
    if (!RetryLock(Settings.LockRetries + 1, Settings.LockWait,
                   [&] { return DataFile.UserLockSemaphore(semaphore); }))
        return false;
    Locks.Semaphores.set(static_cast<std::size_t>(semaphore));
    return true;
}

bool TDataTable::UserUnlockSemaphore(std::int32_t semaphore) {
    if (!IsSemaphoreNumber(semaphore) || !DataFile.UserUnlockSemaphore(semaphore)) return false;
    Locks.Semaphores.reset(static_cast<std::size_t>(semaphore));
    return true;
}

// --- Closing ---

void TDataTable::ReleaseAllLocks() noexcept {
    const bool dataOpen = DataFile.GetIsOpen();
    if (Locks.UserTableLocked && dataOpen) DataFile.UserWriteUnlockTable();
    if (dataOpen) ReleaseRecordLocks(false);
    if (IndexFile.GetIsOpen()) {
        for (TReadLockSlots* slots : {&Locks.ReadLockSlots, &Locks.UserReadLockSlots}) {
            if (slots->Blob != 0 && BlobFile.GetIsOpen()) BlobFile.ReadUnLock(slots->Blob);
            if (slots->Index != 0) IndexFile.ReadUnLock(slots->Index);
        }
        if (Locks.WriteLocked) {
            if (HasOpenBlobFile()) BlobFile.WriteUnLock();
            IndexFile.WriteUnLock();
        }
    }
    if (dataOpen) {
        const bool dataWriteByteHeld =
            (Locks.TransactionLocked && !Exclusive) || (Locks.WriteLocked && !Locks.TransactionLocked);
        if (dataWriteByteHeld) DataFile.WriteUnlock();
        for (std::int32_t semaphore = 1; semaphore <= MaxSemaphoreNumber; ++semaphore)
            if (Locks.Semaphores.test(static_cast<std::size_t>(semaphore))) DataFile.UserUnlockSemaphore(semaphore);
    }
    Locks.Clear();
}

void TDataTable::CheckLockInvariants() const {
    const auto broken = [](const std::string& what) { throw std::logic_error("TDataTable locks: " + what); };
    const auto checkSlots = [&](const TReadLockSlots& slots, bool held, const char* which) {
        if ((slots.Index != 0) != held) broken(std::string(which) + " index slot set exactly while held");
        if (slots.Blob != 0 && !(held && BlobFile.GetIsOpen())) broken(std::string(which) + " BLOB slot without lock");
        if (held && BlobFile.GetIsOpen() && slots.Blob == 0) broken(std::string(which) + " BLOB slot missing");
    };
    checkSlots(Locks.ReadLockSlots, Locks.ReadLocked, "engine read lock:");
    checkSlots(Locks.UserReadLockSlots, Locks.UserReadLocked, "application read lock:");
    if (int{Locks.ReadLocked} + int{Locks.UserReadLocked} + int{Locks.WriteLocked} > 1)
        broken("at most one of the read and write locks");
    const bool recordsHeld = Locks.RecordLocks.GetTotalBitsSet() > 0;
    if (Locks.UserTableLocked && recordsHeld) broken("record locks under the table lock");
    for (std::int32_t n = 1; n <= Locks.DeferredUnlocks.GetNumOfBits(); ++n)
        if (Locks.DeferredUnlocks.IsBitSet(n) && !CheckForRecordWriteLock(n)) broken("deferred unlock of a lock not held");
    if (!InTransaction && Locks.DeferredUnlocks.GetTotalBitsSet() > 0) broken("deferred unlocks outside a transaction");
    if (LocksNotNeeded() && (Locks.ReadLocked || Locks.UserReadLocked || Locks.WriteLocked ||
                             Locks.UserTableLocked || recordsHeld))
        broken("table or record lock on an exclusive or read-only table");
    if (ReadOnlyAttribute && Locks.TransactionLocked) broken("transaction lock on a read-only table");
    if (!IsOpen && (Locks.ReadLocked || Locks.UserReadLocked || Locks.WriteLocked || Locks.TransactionLocked ||
                    Locks.UserTableLocked || recordsHeld || Locks.Semaphores.any()))
        broken("a closed table holds locks");
}

}  // namespace strata
