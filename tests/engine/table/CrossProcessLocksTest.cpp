// One table shared by this test process and a helper child process: their byte-range locks,
// the open-mode lock of an exclusive open, locks dying with their process, and changes of one
// process seen by the other through the update stamps.
#include "tests/engine/table/TableLockFixture.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace strata::testing_table {
namespace {

using testing_support::ChildProcess;

// A cursor that takes its table's read lock before the cache reads records, as cursors do
// when the session does not check for changes before every read.
class TReadLockingCursor : public TRecordCursor {
public:
    explicit TReadLockingCursor(TDataTable& table) : Table(table) {}
    bool ReadLockForRecordRead() override { return Table.ReadLockTable(); }

private:
    TDataTable& Table;
};

class CrossProcessLockTest : public TableLockTest {
protected:
    void SetUp() override { ASSERT_TRUE(child.Started()) << "the helper did not start: " << FILE_LAYER_HELPER; }

    std::string ChildOpens(bool exclusive) { return child.Ask("open " + dir.Path() + (exclusive ? " 1" : " 0")); }

    ChildProcess child;
};

TEST_F(CrossProcessLockTest, ARecordLockOfAnotherProcessOutlastsTheRetriesButNotTheProcess) {
    ASSERT_EQ(ChildOpens(false), "ok");
    ASSERT_EQ(child.Ask("lockrecord 1"), "ok");
    a = Opened(settingsA);

    EXPECT_EQ(Raised([&] { a->UserWriteLockRecord(1); }).Code, STRATA_RECLOCKFAILED);
    EXPECT_EQ(pauses.LockAttempts(4294967293), TestLockRetries + 1);
    EXPECT_EQ(pauses.Pauses(TestLockWait), TestLockRetries);
    EXPECT_TRUE(a->RecordIsLocked(1));
    EXPECT_EQ(Raised([&] { a->UserWriteLockTable(); }).Code, STRATA_LOCKED);

    a->UserWriteLockRecord(2);
    EXPECT_EQ(child.Ask("locktable"), "error 10241");
    EXPECT_EQ(child.Ask("lockrecord 2"), "error 10258");
    EXPECT_EQ(child.Ask("lockrecord 3"), "ok");

    child.Kill();  // no chance to unlock anything
    EXPECT_FALSE(a->RecordIsLocked(1));
    EXPECT_FALSE(a->UserWriteLockRecord(1));
    EXPECT_FALSE(a->RecordIsLocked(3));
}

TEST_F(CrossProcessLockTest, AnotherProcessesChangesAreSeenWhenTheFileMustBeRead) {
    a = Opened(settingsA);
    for (const std::uint8_t value : {1, 2}) {
        a->WriteLockTable();
        Append(*a, value);
        a->WriteUnlockTable();
    }
    a->FreeBuffers(false, false);
    TReadLockingCursor cursor(*a);
    EXPECT_EQ(LastByte(*a, 1, cursor), 1);
    a->ReadUnlockTable();

    ASSERT_EQ(ChildOpens(false), "ok");
    ASSERT_EQ(child.Ask("modify 1 5"), "ok");
    ASSERT_EQ(child.Ask("modify 2 6"), "ok");
    // Found in the cache: nothing is checked, the old contents are returned.
    EXPECT_EQ(LastByte(*a, 1, cursor), 1);
    // Read from the file: the read lock finds the moved stamps, the caches go, and the fetch
    // is refused so that the caller starts over.
    EXPECT_EQ(LastByte(*a, 2, cursor), -1);
    EXPECT_EQ(a->GetDataFile().GetCachedRecordCount(), 0u);
    a->ReadUnlockTable();
    EXPECT_EQ(LastByte(*a, 1, cursor), 5);
    EXPECT_EQ(LastByte(*a, 2, cursor), 6);
    a->ReadUnlockTable();

    ASSERT_EQ(child.Ask("append 7"), "ok");
    EXPECT_TRUE(a->ReadLockTable());
    EXPECT_EQ(a->GetPhysicalRecordsUsed(), 3);
    EXPECT_EQ(LastByte(*a, 3, cursor), 7);
    a->ReadUnlockTable();
}

TEST_F(CrossProcessLockTest, AnExclusiveOpenKeepsTheOtherProcessOut) {
    ASSERT_EQ(ChildOpens(true), "ok");
    a = std::make_unique<TDataTable>(settingsA, dir.Path(), "base");
    try {
        a->OpenTable();
        ADD_FAILURE() << "opened a table held exclusively by another process";
    } catch (const EStrataEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), STRATA_OSEACCES);
        EXPECT_EQ(error.EngineMessage(), "Access denied to table '" + DataPath() + "'");
    }
    EXPECT_FALSE(a->GetIsOpen());

    ASSERT_EQ(child.Ask("close"), "ok");
    a->SetExclusive(true);
    a->OpenTable();
    EXPECT_EQ(ChildOpens(false), "error 11013");
    EXPECT_EQ(ChildOpens(true), "error 11013");
}

TEST_F(CrossProcessLockTest, ReadersInTwoProcessesProceedAndKeepAWriterOut) {
    ASSERT_EQ(ChildOpens(false), "ok");
    ASSERT_EQ(child.Ask("readlock"), "ok");
    a = Opened(settingsA);
    EXPECT_FALSE(a->ReadLockTable());
    a->ReadUnlockTable();

    EXPECT_EQ(Raised([&] { a->WriteLockTable(); }).Code, STRATA_LOCKTIMEOUT);
    EXPECT_EQ(pauses.LockAttempts(WriteLockRegionOffset), LockAttempts);
    EXPECT_TRUE(NothingLocked());

    ASSERT_EQ(child.Ask("readunlock"), "ok");
    EXPECT_FALSE(a->WriteLockTable());
    EXPECT_EQ(child.Ask("readlock"), "error 10249");
    EXPECT_EQ(child.Ask("append 1"), "error 10249");
    a->WriteUnlockTable();
    EXPECT_EQ(child.Ask("append 1"), "ok");
}

}  // namespace
}  // namespace strata::testing_table
