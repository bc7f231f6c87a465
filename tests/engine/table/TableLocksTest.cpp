// The locks of a table between two sessions of this process: where each lock lies, how long
// a request is retried, what exclusive and read-only tables skip, record locks released only
// at a transaction's end, and everything a closing table object gives back.
#include "platform/FaultInjection.h"
#include "tests/engine/table/TableLockFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace strata::testing_table {
namespace {

// Record n's lock is the data-file byte at 4294967294 - n, so record 1 sits at 4294967293. The
// same rule gives record 200000000 at 4094967294 in the table below and records 3 and 9 in the
// transaction test.
constexpr std::int64_t RecordOneByte = 4294967293;

// For each lock kind, this checks the exact data-file ranges it holds, taken and released one at a
// time by table object a alone. It then checks the composite internal write and read locks across
// the data, index and BLOB files.
TEST_F(TableLockTest, EachLockTakesItsOwnRegion) {
    a = Opened(settingsA);
    // The table lock's length: starting at 4094967293, it ends at 4294967293 inclusive. It
    // therefore covers every record byte from 1 to 200000000 plus one byte below. Semaphores start
    // at 4094967291, outside it.
    const std::int64_t bytes = 200000001;
    struct TCase {
        const char* Lock;
        std::function<void()> Take;
        std::function<void()> Release;
        std::set<TRange> Data;
    };
    // Semaphore n lies at 4094967292 - n, so 1 gives 4094967291 and 1024 gives 4094966268. The
    // transaction lock is the single byte 4294967295, just above record 1's.
    const TCase cases[] = {
        {"record 1", [&] { a->UserWriteLockRecord(1); }, [&] { a->UserWriteUnlockRecord(1); }, {{RecordOneByte, 1}}},
        {"record 200000000", [&] { a->GetDataFile().UserWriteLockRecord(200000000); },
         [&] { a->GetDataFile().UserWriteUnlockRecord(200000000); }, {{4094967294, 1}}},
        {"table lock", [&] { a->UserWriteLockTable(); }, [&] { a->UserWriteUnlockTable(); }, {{4094967293, bytes}}},
        {"semaphore 1", [&] { a->UserLockSemaphore(1); }, [&] { a->UserUnlockSemaphore(1); }, {{4094967291, 1}}},
        {"semaphore 1024", [&] { a->UserLockSemaphore(1024); }, [&] { a->UserUnlockSemaphore(1024); },
         {{4094966268, 1}}},
        {"transaction lock", [&] { a->TransactionWriteLockTable(); }, [&] { a->TransactionWriteUnlockTable(); },
         {{4294967295, 1}}},
    };
    // Each case must leave nothing held; otherwise its range would also show up in the next case's
    // DataLocks comparison.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lock);
        c.Take();
        EXPECT_EQ(DataLocks(), c.Data);
        a->ReadUnlockTable();  // what a record lock took first
        c.Release();
        EXPECT_TRUE(NothingLocked());
    }

    a->WriteLockTable();
    const std::set<TRange> writeRegion{{WriteLockRegionOffset, WriteLockRegionLength}};
    // The write lock's data-file part is the transaction byte. The index and BLOB files take the
    // shared write region instead.
    EXPECT_EQ(DataLocks(), (std::set<TRange>{{4294967295, 1}}));
    EXPECT_EQ(IndexLocks(), writeRegion);
    EXPECT_EQ(BlobLocks(), writeRegion);
    a->WriteUnlockTable();

    a->ReadLockTable();
    // A read lock takes one byte in the index file and one in the BLOB file, at 4294967295 minus
    // the slot recorded in this object's lock state. The data file gets none.
    const TReadLockSlots slots = a->GetLockState().ReadLockSlots;
    EXPECT_TRUE(DataLocks().empty());
    EXPECT_EQ(IndexLocks(), (std::set<TRange>{{4294967295 - slots.Index, 1}}));
    EXPECT_EQ(BlobLocks(), (std::set<TRange>{{4294967295 - slots.Blob, 1}}));
    a->ReadUnlockTable();
    EXPECT_TRUE(NothingLocked());
    // No lock here met a rival, so nothing paused.
    EXPECT_EQ(pauses.AllPauses(), 0);
}

// Tests the table lock against record locks in both orders between sessions a and b, the retry
// count of user locks, and semaphores as a separate range numbered 1 to 1024.
TEST_F(TableLockTest, TheTableLockAndRecordLocksExcludeEachOtherButNotSemaphores) {
    OpenBoth();
    a->UserWriteLockTable();
    // b's record lock pauses TestLockWait exactly TestLockRetries times before raising
    // STRATA_RECLOCKFAILED.
    EXPECT_EQ(Raised([&] { b->UserWriteLockRecord(5); }).Code, STRATA_RECLOCKFAILED);
    EXPECT_EQ(pauses.Pauses(TestLockWait), TestLockRetries);
    EXPECT_FALSE(b->GetLockState().ReadLocked);  // a failed lock leaves the flags as they were
    EXPECT_FALSE(b->CheckForRecordWriteLock(5));
    EXPECT_TRUE(b->UserLockSemaphore(1));
    // While a holds the table lock, asking about any record reports it as locked.
    EXPECT_TRUE(b->RecordIsLocked(7));
    a->UserWriteUnlockTable();

    pauses.Reset();
    a->UserWriteLockRecord(1);
    const TRaised raised = Raised([&] { b->UserWriteLockTable(); });
    // The error also names the table it concerns.
    EXPECT_EQ(raised.Code, STRATA_LOCKED);
    EXPECT_EQ(raised.Table, "base");
    EXPECT_EQ(pauses.Pauses(TestLockWait), TestLockRetries);
    EXPECT_FALSE(b->TableIsLocked());
    // b still holds semaphore 1 from above, so a fails after its own round of retries, doubling
    // the pause count.
    EXPECT_FALSE(a->UserLockSemaphore(1));
    EXPECT_EQ(pauses.Pauses(TestLockWait), 2 * TestLockRetries);
    EXPECT_TRUE(b->UserUnlockSemaphore(1));
    // Unlocking a semaphore not held returns false instead of raising, and numbers outside 1..1024
    // are refused.
    EXPECT_FALSE(b->UserUnlockSemaphore(1));
    EXPECT_FALSE(b->UserLockSemaphore(0));
    EXPECT_FALSE(b->UserLockSemaphore(1025));
}

// Internal locks try LockAttempts times and pause LockRetryPauseMs between tries, so they pause
// one fewer time than they attempt. Each one that runs out ends in STRATA_LOCKTIMEOUT.
TEST_F(TableLockTest, InternalLocksAreRetriedForAbout49Seconds) {
    OpenBoth();
    b->WriteLockTable();
    for (const auto& attempt : {std::function<void()>([&] { a->ReadLockTable(); }),
                                std::function<void()>([&] { a->WriteLockTable(); }),
                                std::function<void()>([&] { a->TransactionWriteLockTable(); })}) {
        pauses.Reset();
        const TRaised raised = Raised(attempt);
        EXPECT_EQ(raised.Code, STRATA_LOCKTIMEOUT);
        EXPECT_EQ(raised.Table, "base");
        EXPECT_EQ(pauses.Pauses(LockRetryPauseMs), LockAttempts - 1);
        EXPECT_EQ(pauses.AllPauses(), LockAttempts - 1);
    }
    // After every timeout, none of a's lock flags is left set.
    EXPECT_FALSE(a->GetLockState().ReadLocked || a->GetLockState().WriteLocked || a->GetLockState().TransactionLocked);
    b->WriteUnlockTable();
    EXPECT_TRUE(NothingLocked());
}

// b holds the BLOB file's write lock. a's read lock therefore fails on its second part and its
// write lock on its third, and each must release whatever it took before that part.
TEST_F(TableLockTest, ACompositeLockThatFailsHalfwayGivesBackWhatItTook) {
    OpenBoth();
    ASSERT_TRUE(b->GetBlobFile().WriteLock());  // the third part of a write lock, the second of a read lock
    EXPECT_EQ(Raised([&] { a->ReadLockTable(); }).Code, STRATA_LOCKTIMEOUT);
    EXPECT_TRUE(IndexLocks().empty());
    EXPECT_EQ(Raised([&] { a->WriteLockTable(); }).Code, STRATA_LOCKTIMEOUT);
    EXPECT_TRUE(DataLocks().empty());
    EXPECT_TRUE(IndexLocks().empty());
    // The read slot handed out for the failed attempt is given back, leaving 0.
    EXPECT_EQ(a->GetLockState().ReadLockSlots.Index, 0);
    ASSERT_TRUE(b->GetBlobFile().WriteUnLock());
}

TEST_F(TableLockTest, ReadersNeverWaitForEachOtherButKeepWritersOut) {
    OpenBoth();
    EXPECT_FALSE(a->ReadLockTable());
    EXPECT_FALSE(b->UserReadLockTable());
    // Two readers hold two distinct read slots in the index file without pausing.
    EXPECT_EQ(IndexLocks().size(), 2u);
    EXPECT_EQ(pauses.AllPauses(), 0);
    // Taken once: a second request of either kind finds the table protected.
    EXPECT_FALSE(a->UserReadLockTable());
    // The refused user read lock leaves UserReadLocked clear.
    EXPECT_FALSE(a->GetLockState().UserReadLocked);

    b->UserReadUnlockTable();
    // a's read slot blocks b's write lock through every attempt.
    EXPECT_EQ(Raised([&] { b->WriteLockTable(); }).Code, STRATA_LOCKTIMEOUT);
    EXPECT_EQ(pauses.AllPauses(), LockAttempts - 1);
    // Its own read slot would keep a table object waiting for itself: it fails at once.
    pauses.Reset();
    EXPECT_EQ(Raised([&] { a->WriteLockTable(); }).Code, STRATA_LOCKTIMEOUT);
    EXPECT_EQ(pauses.AllPauses(), 0);
    a->ReadUnlockTable();
    EXPECT_FALSE(b->WriteLockTable());
    // Under the write lock a read lock is not needed.
    EXPECT_FALSE(b->ReadLockTable());
    EXPECT_FALSE(b->GetLockState().ReadLocked);
    b->WriteUnlockTable();
    EXPECT_TRUE(NothingLocked());
}

// Opened with true opens the table exclusively. Every table and record lock call then returns
// false and holds no range.
TEST_F(TableLockTest, ExclusiveTablesTakeNoTableOrRecordLocks) {
    a = Opened(settingsA, true);
    EXPECT_FALSE(a->ReadLockTable());
    EXPECT_FALSE(a->UserReadLockTable());
    EXPECT_FALSE(a->WriteLockTable());
    EXPECT_FALSE(a->UserWriteLockTable());
    EXPECT_FALSE(a->UserWriteLockRecord(1));
    EXPECT_FALSE(a->CheckForRecordWriteLock(1));
    a->UserWriteUnlockRecord(1);  // nothing to release, nothing raised
    EXPECT_FALSE(a->TransactionWriteLockTable());
    EXPECT_TRUE(a->GetLockState().TransactionLocked);  // only the flag
    EXPECT_TRUE(NothingLocked());
    a->TransactionWriteUnlockTable();
    EXPECT_FALSE(a->GetLockState().TransactionLocked);

    // Semaphores and the record question still ask the file.
    EXPECT_TRUE(a->UserLockSemaphore(5));
    // Semaphore 5 still lands at 4094967292 - 5 in the data file.
    EXPECT_EQ(DataLocks(), (std::set<TRange>{{4094967292 - 5, 1}}));
    EXPECT_FALSE(a->RecordIsLocked(1));
    // RecordIsLocked asks the file but leaves no lock behind, so only the semaphore remains.
    EXPECT_EQ(DataLocks().size(), 1u);
    EXPECT_TRUE(a->UserUnlockSemaphore(5));
}

TEST_F(TableLockTest, TablesWithReadOnlyFilesTakeNoTableOrRecordLocks) {
    {
        platform::FaultInjector faults;  // the files look write-protected, also to root
        // The injected EACCES on Access makes the open see the files as read-only. The injector's
        // scope ends before any lock is tried.
        faults.Fail(platform::Call::Access, EACCES, {.times = -1});
        a = Opened(settingsA);
    }
    ASSERT_TRUE(a->GetReadOnlyAttribute());
    EXPECT_FALSE(a->ReadLockTable());
    EXPECT_FALSE(a->WriteLockTable());
    EXPECT_FALSE(a->UserWriteLockTable());
    EXPECT_FALSE(a->UserWriteLockRecord(3));
    EXPECT_FALSE(a->TransactionWriteLockTable());
    // Unlike an exclusive table, a read-only one does not even set the transaction flag.
    EXPECT_FALSE(a->GetLockState().TransactionLocked);
    EXPECT_TRUE(NothingLocked());
    EXPECT_TRUE(a->UserLockSemaphore(2));
    EXPECT_TRUE(a->UserUnlockSemaphore(2));
}

// Normally a record lock first takes the read lock, which sees b's append and returns true. Strict
// detection skips that read lock and returns false.
TEST_F(TableLockTest, ARecordLockTakesTheReadLockFirstUnlessDetectionIsStrict) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict);
        settingsA.StrictChangeDetection = strict;
        OpenBoth();
        Append(*b, 1);  // another session's change, unseen by a
        EXPECT_EQ(a->UserWriteLockRecord(1), !strict);
        EXPECT_EQ(a->GetLockState().ReadLocked, !strict);
        EXPECT_EQ(IndexLocks().size(), strict ? 0u : 1u);
        EXPECT_TRUE(a->CheckForRecordWriteLock(1));
        // Both objects are closed before the next round's OpenBoth.
        a.reset();
        b.reset();
    }
}

TEST_F(TableLockTest, BadRecordNumbersAndUnlocksOfLocksNotHeldAreRefused) {
    OpenBoth();
    // Record numbers of 0, negative numbers and numbers above 200000000 are refused before any
    // range is touched.
    for (const std::int32_t number : {0, -1, 200000001}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(Raised([&] { a->UserWriteLockRecord(number); }).Code, STRATA_RECLOCKFAILED);
        EXPECT_EQ(Raised([&] { a->UserWriteUnlockRecord(number); }).Code, STRATA_UNLOCKFAILED);
        EXPECT_FALSE(a->RecordIsLocked(number));
    }
    EXPECT_TRUE(NothingLocked());  // -1 would otherwise have been the write byte
    b->UserWriteLockRecord(4);
    b->ReadUnlockTable();
    // a cannot unlock a record that b locked, and b's lock survives the attempt.
    EXPECT_EQ(Raised([&] { a->UserWriteUnlockRecord(4); }).Code, STRATA_UNLOCKFAILED);
    EXPECT_TRUE(a->RecordIsLocked(4));
    EXPECT_TRUE(b->RecordIsLocked(4));
    b->UserWriteUnlockRecord(4);
    EXPECT_FALSE(a->RecordIsLocked(4));
    EXPECT_TRUE(NothingLocked());  // asking left no lock behind
    // Once a holds the table lock, every record reads as locked to both objects.
    a->UserWriteLockTable();
    EXPECT_TRUE(a->RecordIsLocked(4));
    EXPECT_TRUE(b->RecordIsLocked(4));
}

// Record unlocks inside a transaction take effect only at its end, whether it commits or rolls
// back.
TEST_F(TableLockTest, UnlocksInsideATransactionWaitForItsEnd) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit);
        OpenBoth();
        a->StartTransaction();
        EXPECT_TRUE(a->GetInTransaction());
        for (const std::int32_t number : {2, 3, 9}) a->UserWriteLockRecord(number);
        EXPECT_FALSE(a->GetLockState().ReadLocked);  // the transaction lock protects already
        // Records 2 and 3 are marked for release at the end but stay held now, as b sees for
        // record 2.
        a->UserWriteUnlockRecord(2);
        a->UserWriteUnlockRecord(3);
        EXPECT_FALSE(a->UserWriteLockRecord(3));  // held still: locking again keeps it after the end
        EXPECT_TRUE(b->RecordIsLocked(2));
        EXPECT_NO_THROW(a->CheckInvariants());
        if (commit) {
            // On commit, the write lock is taken and the buffers are written before EndTransaction
            // applies the deferred unlocks.
            a->WriteLockTable();
            a->CommitBuffers(true, false);
            a->EndTransaction();
        } else {
            a->RollbackTransaction();
        }
        EXPECT_FALSE(a->GetInTransaction());
        EXPECT_FALSE(b->RecordIsLocked(2));
        EXPECT_TRUE(b->RecordIsLocked(3));
        EXPECT_TRUE(b->RecordIsLocked(9));
        // Only records 3 and 9 remain, and the transaction byte is gone.
        EXPECT_EQ(DataLocks(), (std::set<TRange>{{4294967294 - 3, 1}, {4294967294 - 9, 1}}));
        // Releases the remaining record locks so the next round starts with nothing held.
        a->WriteUnlockAllRecords(false);
        EXPECT_TRUE(NothingLocked());
        a.reset();
        b.reset();
    }
}

TEST_F(TableLockTest, ATransactionKeepsOtherWritersOutButNotReaders) {
    OpenBoth();
    a->StartTransaction();
    // The transaction lock is the same data-file byte a write lock takes, so b's write lock times
    // out while its read lock succeeds.
    EXPECT_EQ(DataLocks(), (std::set<TRange>{{4294967295, 1}}));
    EXPECT_EQ(Raised([&] { b->WriteLockTable(); }).Code, STRATA_LOCKTIMEOUT);
    // False: nothing has changed yet.
    EXPECT_FALSE(b->ReadLockTable());
    b->ReadUnlockTable();
    // Nothing reaches the files before the commit.
    Append(*a, 1);
    // Until the commit the data file holds no record slot, only its first FriendsFirstSlot bytes.
    EXPECT_EQ(std::filesystem::file_size(DataPath()), static_cast<std::uintmax_t>(FriendsFirstSlot));
    EXPECT_FALSE(a->WriteLockTable());  // no detection inside a transaction
    a->CommitBuffers(true, false);
    a->EndTransaction();
    EXPECT_TRUE(NothingLocked());
    // The commit added exactly one record's bytes and released every lock.
    EXPECT_EQ(std::filesystem::file_size(DataPath()), static_cast<std::uintmax_t>(FriendsFirstSlot + FriendsRecordSize));
    // True: b's read lock sees the commit's change and picks up the new record count.
    EXPECT_TRUE(b->ReadLockTable());  // the commit moved the stamps
    EXPECT_EQ(b->GetPhysicalRecordsUsed(), 1);
    b->ReadUnlockTable();
}

TEST_F(TableLockTest, ARollbackDropsWhatTheTransactionChanged) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive);
        a = Opened(settingsA, exclusive);
        Append(*a, 1);  // exclusive: only in the cache until the transaction starts
        a->StartTransaction();
        const auto sizeAtStart = std::filesystem::file_size(DataPath());
        // In both modes, the first record is on disk once the transaction starts.
        EXPECT_EQ(sizeAtStart, static_cast<std::uintmax_t>(FriendsFirstSlot + FriendsRecordSize));
        Append(*a, 2);
        EXPECT_EQ(a->GetPhysicalRecordsUsed(), 2);
        a->RollbackTransaction();
        EXPECT_FALSE(a->GetInTransaction());
        EXPECT_EQ(a->GetPhysicalRecordsUsed(), 1);
        // The rollback leaves no cached records, and the file is back to its size at the start.
        EXPECT_EQ(a->GetDataFile().GetCachedRecordCount(), 0u);
        EXPECT_EQ(std::filesystem::file_size(DataPath()), sizeAtStart);
        EXPECT_TRUE(NothingLocked());
        a.reset();
        TDataTable reset(settingsA, dir.Path(), "base");  // empty again for the next round
        reset.SetExclusive(true);
        reset.CreateTable(FriendsTableDefinition());
        reset.CloseTable(false);
    }
}

TEST_F(TableLockTest, ClosingGivesBackEveryLock) {
    OpenBoth();  // b keeps the files open, and with them whatever a leaves behind
    a->UserWriteLockRecord(1);
    a->UserWriteLockRecord(6);
    // Record 6 is locked both by the user and for a cursor, and closing must drop both.
    a->AddCursorRecordWriteLock(6);
    a->UserLockSemaphore(7);
    // Closing without flushing still releases the record locks, the cursor lock and the semaphore
    // while b keeps the files open.
    a->CloseTable(false);
    EXPECT_TRUE(NothingLocked());
    a->OpenTable();
    // After reopening, the object remembers none of the earlier locks.
    EXPECT_FALSE(a->CheckForRecordWriteLock(1));
    EXPECT_FALSE(a->CheckForCursorRecordWriteLock(6));

    a->WriteLockTable();
    // Holding both the internal write lock and the user table lock, the close must release each.
    a->UserWriteLockTable();
    a->CloseTable(false);
    EXPECT_TRUE(NothingLocked());

    a->OpenTable();
    a->StartTransaction();
    a->UserReadLockTable();  // skipped: the transaction protects the table
    a->UserWriteLockRecord(2);
    a.reset();  // a data directory freed in the middle of a transaction
    EXPECT_TRUE(NothingLocked());
    // b's write lock succeeding shows that destroying a released the transaction byte and the
    // record lock.
    EXPECT_FALSE(b->WriteLockTable());
    b->WriteUnlockTable();
}

}  // namespace
}  // namespace strata::testing_table
