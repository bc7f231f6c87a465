// Which locks a table object holds on its files (engine/table/TableLocks.cpp takes and
// releases them; engine/files/FileLockRegions.h has the regions).
//
// Composite locks and their flags:
//   - ReadLocked / UserReadLocked: the engine's / the application's table read lock: one read
//     slot of the index file and, when the table has BLOB fields, one of the BLOB file, kept
//     in ReadLockSlots / UserReadLockSlots;
//   - WriteLocked: the table write lock: the data file's write byte (unless TransactionLocked,
//     which holds it already), the index and the BLOB file's write regions;
//   - TransactionLocked: the data file's write byte, from a transaction's start to its end
//     (on an exclusive table only the flag);
//   - UserTableLocked: the application's table lock over every record byte;
//     TableLockedAtTransactionStart remembers it at the transaction lock.
// Record locks held are bits of RecordLocks; DeferredUnlocks are held record locks whose
// release was asked for inside a transaction; CursorRecordLocks are the records that one of
// the table's cursors locked for editing; Semaphores are the semaphores this table object holds.
//
// Invariants (TDataTable::CheckInvariants checks them):
//   - a read slot is non-zero exactly while its read lock is held (the BLOB slot only for a
//     table with an open BLOB file);
//   - at most one of ReadLocked, UserReadLocked and WriteLocked is set: a read lock is not
//     taken over another lock of the table, and the write region would meet the table's own
//     read slot;
//   - no record lock is held while UserTableLocked (the table lock covers every record);
//   - every deferred unlock is a held record lock, and there are none outside a transaction;
//   - an exclusive table, or one whose files carry the read-only attribute, holds no table or
//     record lock (at most the flag TransactionLocked, on an exclusive table);
//   - a closed table holds nothing.
#pragma once

#include "engine/files/FileLockRegions.h"
#include "support/RecordsBitmap.h"

#include <bitset>
#include <cstdint>

namespace strata {

// The read-lock slots of one table read lock; 0 = none.
struct TReadLockSlots {
    std::uint16_t Index = 0;
    std::uint16_t Blob = 0;
};

struct TTableLockState {
    bool ReadLocked = false;
    bool WriteLocked = false;
    bool TransactionLocked = false;
    bool UserReadLocked = false;
    bool UserTableLocked = false;
    bool TableLockedAtTransactionStart = false;
    TReadLockSlots ReadLockSlots;      // the engine's read lock
    TReadLockSlots UserReadLockSlots;  // the application's
    // Sized to the table's records + 1 before use; they only grow, so a bit is never lost
    // with the lock it stands for.
    TRecordsBitmap RecordLocks;
    TRecordsBitmap CursorRecordLocks;
    TRecordsBitmap DeferredUnlocks;
    std::bitset<MaxSemaphoreNumber + 1> Semaphores;  // bit S: semaphore S is held

    // Back to nothing held; the bitmaps give up their memory.
    void Clear() {
        ReadLocked = WriteLocked = TransactionLocked = UserReadLocked = UserTableLocked = false;
        TableLockedAtTransactionStart = false;
        ReadLockSlots = {};
        UserReadLockSlots = {};
        RecordLocks.SetNumOfBits(0);
        CursorRecordLocks.SetNumOfBits(0);
        DeferredUnlocks.SetNumOfBits(0);
        Semaphores.reset();
    }
};

}  // namespace strata
