// The data file's lock regions.
#include "engine/files/FileLockRegions.h"
#include "engine/record/DataFile.h"

namespace strata {

bool TDataFile::WriteLock() {
    // Unlike the per-record, table and semaphore locks, the write lock is taken through RetryLock
    // with LockAttempts and LockRetryPauseMs; its unlock releases the same single byte at
    // DataWriteLockOffset directly.
    return RetryLock(LockAttempts, LockRetryPauseMs, [this] { return LockRegion(DataWriteLockOffset, 1, true); });
}

bool TDataFile::WriteUnlock() { return LockRegion(DataWriteLockOffset, 1, false); }

bool TDataFile::UserWriteLockRecord(std::int32_t recordNumber) {
    // A number that fails IsLockableRecordNumber gives false without touching any region; the
    // unlock below applies the same check to the same byte.
    return IsLockableRecordNumber(recordNumber) && LockRegion(RecordLockOffset(recordNumber), 1, true);
}

bool TDataFile::UserWriteUnlockRecord(std::int32_t recordNumber) {
    return IsLockableRecordNumber(recordNumber) && LockRegion(RecordLockOffset(recordNumber), 1, false);
}

// The table lock covers TableLockLength bytes from TableLockOffset, not a single byte.
bool TDataFile::UserWriteLockTable() { return LockRegion(TableLockOffset, TableLockLength, true); }

bool TDataFile::UserWriteUnlockTable() { return LockRegion(TableLockOffset, TableLockLength, false); }

bool TDataFile::UserLockSemaphore(std::int32_t semaphore) {
    // As with records, an invalid semaphore number returns false before any region is locked.
    return IsSemaphoreNumber(semaphore) && LockRegion(SemaphoreLockOffset(semaphore), 1, true);
}

bool TDataFile::UserUnlockSemaphore(std::int32_t semaphore) {
    return IsSemaphoreNumber(semaphore) && LockRegion(SemaphoreLockOffset(semaphore), 1, false);
}

}  // namespace strata
