// The byte-range lock regions of a table's three files and the retry loop every lock request
// goes through. All regions lie far beyond any data (no file may grow past 4,000,000,000
// bytes) and below 2^32, where the open-mode lock of the OS layer sits.
//
// Index and BLOB files use the same regions: one byte per reader in 65535 read slots just
// below 4 GiB, and a write region that covers every read slot, so that any reader keeps a
// writer out and readers never block each other.
//
// Data file: the write byte at the very top (one writer per table), below it one byte per
// record number (record N at RecordLockRegionEnd - N), the table lock over every record byte
// (so it conflicts with any record lock), and below that one byte per semaphore.
//
// Taking an internal lock (data write lock, index and BLOB read and write locks) is retried
// LockAttempts times, LockRetryPauseMs apart: such a region held by another session is
// usually released within milliseconds. A read lock picks a new random slot before each
// retry, since two readers may have drawn the same one. The application's record, table and
// semaphore locks are retried by the table with the session's LockRetries and LockWait.
// Releasing is always one attempt. Every pause goes through platform::OSSleep, so tests can
// shorten it.
#pragma once

#include <cstdint>
#include <functional>

namespace strata {

class TFileHandler;

// --- Index and BLOB files ---
inline constexpr std::int64_t ReadLockRegionEnd = 4294967295;  // slot r is the byte at this - r
inline constexpr std::int64_t WriteLockRegionOffset = 4294901759;
inline constexpr std::int64_t WriteLockRegionLength = 65536;

// --- Data file ---
inline constexpr std::int64_t DataWriteLockOffset = 4294967295;
inline constexpr std::int64_t RecordLockRegionEnd = 4294967294;  // record N is the byte at this - N
inline constexpr std::int32_t MaxLockableRecordNumber = 200000000;  // the most slots a data file may have
inline constexpr std::int64_t TableLockOffset = 4094967293;
inline constexpr std::int64_t TableLockLength = 200000001;
inline constexpr std::int64_t SemaphoreRegionEnd = 4094967292;  // semaphore S is the byte at this - S
inline constexpr std::int32_t MaxSemaphoreNumber = 1024;

// The first attempt and 16384 retries, 3 ms apart: about 49 seconds in all.
inline constexpr int LockAttempts = 16385;
inline constexpr std::uint32_t LockRetryPauseMs = 3;

// Tries `attempt` up to `attempts` times (at least once), sleeping `pauseMs` before each
// retry; whether one attempt succeeded.
bool RetryLock(int attempts, std::uint32_t pauseMs, const std::function<bool()>& attempt);

std::int64_t ReadLockOffset(std::uint16_t slot);
// Only for numbers 1 ... MaxLockableRecordNumber and 1 ... MaxSemaphoreNumber: any other
// would land on another region's bytes.
bool IsLockableRecordNumber(std::int32_t recordNumber);
std::int64_t RecordLockOffset(std::int32_t recordNumber);
bool IsSemaphoreNumber(std::int32_t semaphore);
std::int64_t SemaphoreLockOffset(std::int32_t semaphore);

// Index and BLOB files; the lock calls are retried.
bool WriteLockFileRegion(TFileHandler& file);
bool WriteUnlockFileRegion(TFileHandler& file);
// `randomSlot` draws a number 0 ... 65535 (0 stands for slot 1); the slot taken is stored.
bool ReadLockFileRegion(TFileHandler& file, std::uint16_t& slot, const std::function<std::uint16_t()>& randomSlot);
bool ReadUnlockFileRegion(TFileHandler& file, std::uint16_t slot);

}  // namespace strata
