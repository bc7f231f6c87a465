// TRegionLockedFile<THeader>: a file with a header that its openers share through the lock
// regions of the index and BLOB files (engine/files/FileLockRegions.h): one write region
// that covers every read slot, and one read byte per slot.
//
// States: the file itself holds no lock state; the caller keeps the slot a read lock took
// and gives it back to ReadUnLock. A read lock draws its slot from the owner's random slots,
// anew before each retry.
#pragma once

#include "engine/files/FileHeader.h"
#include "engine/files/FileLockRegions.h"

#include <cstdint>

namespace strata {

template <typename THeader>
class TRegionLockedFile : public TFileWithHeader<THeader> {
public:
    bool WriteLock() { return WriteLockFileRegion(*this); }
    bool WriteUnLock() { return WriteUnlockFileRegion(*this); }
    bool ReadLock(std::uint16_t& slot) {
        return ReadLockFileRegion(*this, slot, [this] { return this->FileOwner.GetRandomLockSlot(); });
    }
    bool ReadUnLock(std::uint16_t slot) { return ReadUnlockFileRegion(*this, slot); }

protected:
    using TFileWithHeader<THeader>::TFileWithHeader;
};

}  // namespace strata
