#include "engine/files/FileLockRegions.h"

#include "platform/OS.h"
#include "support/FileHandler.h"

namespace strata {

namespace {

template <typename TAttempt>
bool Retry(TAttempt attempt) {
    for (int attempts = 1;; ++attempts) {
        if (attempt()) return true;
        if (attempts == LockAttempts) return false;
        platform::OSSleep(LockRetryPauseMs);
    }
}

}  // namespace

std::int64_t ReadLockOffset(std::uint16_t slot) { return ReadLockRegionEnd - slot; }

bool WriteLockFileRegion(TFileHandler& file) {
    return Retry([&] { return file.LockRegion(WriteLockRegionOffset, WriteLockRegionLength, true); });
}

bool WriteUnlockFileRegion(TFileHandler& file) {
    return file.LockRegion(WriteLockRegionOffset, WriteLockRegionLength, false);
}

bool ReadLockFileRegion(TFileHandler& file, std::uint16_t& slot, const std::function<std::uint16_t()>& randomSlot) {
    return Retry([&] {
        const std::uint16_t drawn = randomSlot();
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
