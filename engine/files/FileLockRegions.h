// The byte-range locks of the index and BLOB files, which use the same regions: one byte per
// reader in 65535 read slots just below 4 GiB, and a write region that covers every read slot,
// so that any reader keeps a writer out and readers never block each other. The regions lie
// far beyond any data: neither file may grow past 4,000,000,000 bytes.
//
// Taking a lock is retried (a region held by another session is usually released within
// milliseconds); a read lock picks a new random slot before each retry, since two readers may
// have drawn the same one. Releasing is one attempt.
#pragma once

#include <cstdint>
#include <functional>

namespace strata {

class TFileHandler;

inline constexpr std::int64_t ReadLockRegionEnd = 4294967295;  // slot r is the byte at this - r
inline constexpr std::int64_t WriteLockRegionOffset = 4294901759;
inline constexpr std::int64_t WriteLockRegionLength = 65536;
// The first attempt and 16384 retries, 3 ms apart: about 49 seconds in all.
inline constexpr int LockAttempts = 16385;
inline constexpr std::uint32_t LockRetryPauseMs = 3;

std::int64_t ReadLockOffset(std::uint16_t slot);

bool WriteLockFileRegion(TFileHandler& file);
bool WriteUnlockFileRegion(TFileHandler& file);
// `randomSlot` draws a number 0 ... 65535 (0 stands for slot 1); the slot taken is stored.
bool ReadLockFileRegion(TFileHandler& file, std::uint16_t& slot, const std::function<std::uint16_t()>& randomSlot);
bool ReadUnlockFileRegion(TFileHandler& file, std::uint16_t slot);

}  // namespace strata
