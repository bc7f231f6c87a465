/*
 * Maps locks onto byte regions of a file: one write region, plus single bytes counted down from
 * the ends of the read, record and semaphore regions. Locking retries through RetryLock, while
 * unlocking makes a single attempt.
 */
#include "engine/files/FileLockRegions.h"

#include "platform/OS.h"
#include "support/FileHandler.h"

namespace strata {

bool RetryLock(int attempts, std::uint32_t pauseMs, const std::function<bool()>& attempt) {
    // made counts tries including the current one, so attempts 3 gives three tries and two pauses,
    // and attempts of 0 or less still tries once.
    for (int made = 1;; ++made) {
        if (attempt()) return true;
        if (made >= attempts) return false;
        platform::OSSleep(pauseMs);
    }
}

// Slot n is the n-th byte below ReadLockRegionEnd, so slot 1 sits at ReadLockRegionEnd - 1; record
// and semaphore offsets count down the same way.
std::int64_t ReadLockOffset(std::uint16_t slot) { return ReadLockRegionEnd - slot; }

bool IsLockableRecordNumber(std::int32_t recordNumber) {
    return recordNumber >= 1 && recordNumber <= MaxLockableRecordNumber;
}

std::int64_t RecordLockOffset(std::int32_t recordNumber) { return RecordLockRegionEnd - recordNumber; }

bool IsSemaphoreNumber(std::int32_t semaphore) { return semaphore >= 1 && semaphore <= MaxSemaphoreNumber; }

std::int64_t SemaphoreLockOffset(std::int32_t semaphore) { return SemaphoreRegionEnd - semaphore; }

bool WriteLockFileRegion(TFileHandler& file) {
    return RetryLock(LockAttempts, LockRetryPauseMs,
                     [&] { return file.LockRegion(WriteLockRegionOffset, WriteLockRegionLength, true); });
}

bool WriteUnlockFileRegion(TFileHandler& file) {
    return file.LockRegion(WriteLockRegionOffset, WriteLockRegionLength, false);
}

bool ReadLockFileRegion(TFileHandler& file, std::uint16_t& slot, const std::function<std::uint16_t()>& randomSlot) {
    return RetryLock(LockAttempts, LockRetryPauseMs, [&] {
        const std::uint16_t drawn = randomSlot();
        // A drawn 0 is taken as 1, so the slot returned is never 0. A slot that cannot be locked
        // fails this try, and the next try draws again.
        const std::uint16_t candidate = drawn == 0 ? 1 : drawn;
        if (!file.LockRegion(ReadLockOffset(candidate), 1, true)) return false;
        slot = candidate;
        return true;
    });
}

bool ReadUnlockFileRegion(TFileHandler& file, std::uint16_t slot) {
    return file.LockRegion(ReadLockOffset(slot), 1, false);
}

}  // namespace strata
