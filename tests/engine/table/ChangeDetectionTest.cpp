// Noticing another session's changes through the files' update stamps: which stamp moved
// decides which caches a table object drops.
#include "tests/engine/table/TableLockFixture.h"

#include <gtest/gtest.h>

namespace strata::testing_table {
namespace {

// Uses the lock fixture's two table objects a and b, made from two settings, to stand for two
// sessions.
TEST_F(TableLockTest, EachMovedStampDropsWhatItMadeStale) {
    struct TCase {
        const char* Change;
        std::function<void(TDataTable&)> MadeBy;
        bool Detected;
        bool RecordsDropped;
        bool BlocksDropped;
    };
    // Moving the data or index header stamp, or appending, drops cached records; moving the BLOB
    // header stamp drops cached blocks; changing nothing drops neither.
    const TCase cases[] = {
        {"none", [](TDataTable&) {}, false, false, false},
        {"data header", [](TDataTable& t) { t.GetDataFile().WriteHeader(true); }, true, true, false},
        {"index header", [](TDataTable& t) { t.GetIndexFile().WriteHeader(true); }, true, true, false},
        {"BLOB header", [](TDataTable& t) { t.GetBlobFile().WriteHeader(true); }, true, false, true},
        {"append", [](TDataTable& t) { Append(t, 9); }, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Change);
        // A fresh a for each case, so each case starts with one cached record and one cached
        // block.
        a = Opened(settingsA);
        Append(*a, 1);
        TBlobCursor blobCursor;
        // Taking a free BLOB block and releasing it leaves exactly one block cached.
        a->GetBlobFile().GetNextFreeBlock(blobCursor).Release();
        // The flush writes the record and block to disk while they stay cached, as the two ASSERTs
        // check.
        a->FlushBuffers(false, false, false, true, false);
        ASSERT_EQ(a->GetDataFile().GetCachedRecordCount(), 1u);
        ASSERT_EQ(a->GetBlobFile().GetCachedBlockCount(), 1u);
        const std::int32_t records = a->GetPhysicalRecordsUsed();
        // b is opened after a's flush, so it starts from the same stamps that a holds.
        b = Opened(settingsB);

        c.MadeBy(*b);
        // ReadLockTable reports true only when a stamp on disk differs from the one a holds.
        EXPECT_EQ(a->ReadLockTable(), c.Detected);
        EXPECT_EQ(a->GetDataFile().GetCachedRecordCount(), c.RecordsDropped ? 0u : 1u);
        EXPECT_EQ(a->GetBlobFile().GetCachedBlockCount(), c.BlocksDropped ? 0u : 1u);
        // The headers held are those on disk now.
        EXPECT_EQ(a->GetPhysicalRecordsUsed(), b->GetPhysicalRecordsUsed());
        EXPECT_EQ(a->GetDataFile().GetLastUpdateStamp(), b->GetDataFile().GetLastUpdateStamp());
        EXPECT_EQ(a->GetIndexFile().GetLastUpdateStamp(), b->GetIndexFile().GetLastUpdateStamp());
        EXPECT_EQ(a->GetBlobFile().GetLastUpdateStamp(), b->GetBlobFile().GetLastUpdateStamp());
        // Only the append changes the record count, by one; header rewrites leave it alone.
        EXPECT_EQ(a->GetPhysicalRecordsUsed(), records + (std::string(c.Change) == "append" ? 1 : 0));
        a->ReadUnlockTable();
        // After the reload a's stamps match the disk, so the next read lock finds nothing new.
        EXPECT_FALSE(a->ReadLockTable());  // seen once, not again
        a->ReadUnlockTable();
        EXPECT_NO_THROW(a->CheckInvariants());
        // Both objects are dropped so the next case starts from new ones.
        a.reset();
        b.reset();
    }
}

}  // namespace
}  // namespace strata::testing_table
