// Changes made by other sessions and processes while a cursor is open: when the cursor sees
// them, that it stays on its record, what the lock operations absorb, and a walk while
// another process appends and deletes.
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/support/ChildProcess.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace strata::testing_cursor {
namespace {

using CursorChangesTest = CursorTest;

TEST_F(CursorChangesTest, UnderStrictDetectionTheNextReadSeesAppendsAndStaysOnItsRecord) {
    session->SetStrictChangeDetection(true);
    Append({10, 20, 30});
    TDataCursor& cursor = OpenCursor();
    cursor.SetToRecordNumber(2);
    Append({40});
    EXPECT_EQ(cursor.GetRecordCount(), 3);  // nothing read yet
    EXPECT_EQ(cursor.GetCurrentRecord(), STRATA_NONE);
    EXPECT_EQ(Current(cursor), 20);
    EXPECT_EQ(cursor.GetRecordCount(), 4);
    EXPECT_EQ(Walk(cursor, true), (std::vector<std::int32_t>{30, 40}));

    // The record it stands on goes: the next one takes its place; with none after it, the
    // cursor runs out instead of returning a record twice.
    cursor.SetToRecordNumber(2);
    DeleteRecord(Writer(), 2);
    EXPECT_EQ(cursor.GetCurrentRecord(), STRATA_NONE);
    EXPECT_EQ(Current(cursor), 30);
    DeleteRecord(Writer(), 4);
    EXPECT_EQ(cursor.GetNextRecord(), STRATA_EOF);
    EXPECT_EQ(cursor.GetRecordCount(), 2);
}

TEST_F(CursorChangesTest, ACursorBeforeTheFirstOrAfterTheLastRecordStaysThereThroughChanges) {
    session->SetStrictChangeDetection(true);
    Append({10, 20});
    TDataCursor& cursor = OpenCursor();
    DeleteRecord(Writer(), 1);
    Append({30});
    EXPECT_EQ(cursor.GetNextRecord(), STRATA_NONE);
    EXPECT_EQ(Current(cursor), 20);
    cursor.SetToEnd();
    Append({40});
    EXPECT_EQ(cursor.GetPriorRecord(), STRATA_NONE);
    EXPECT_EQ(Current(cursor), 40);
}

TEST_F(CursorChangesTest, WithoutStrictDetectionChangesShowWhenTheFilesAreReadOrRefreshed) {
    Append({10, 20, 30});
    TDataCursor& cursor = OpenCursor();
    cursor.SetToRecordNumber(2);
    Append({40});
    // Every record is cached: nothing is read from the files, so nothing is noticed.
    EXPECT_EQ(cursor.GetCurrentRecord(), STRATA_NONE);
    EXPECT_EQ(cursor.GetRecordCount(), 3);
    cursor.Refresh();
    EXPECT_EQ(cursor.GetRecordCount(), 4);
    EXPECT_EQ(Current(cursor), 20);

    // A record the cache does not hold is read under the read lock, which finds the change.
    TDataCursor& other = OpenCursor();
    other.GetTable()->FreeBuffers(false, false);
    Append({50});
    EXPECT_EQ(cursor.GetNextRecord(), STRATA_NONE);
    EXPECT_EQ(Current(cursor), 30);
    EXPECT_EQ(cursor.GetRecordCount(), 5);

    // The record a move reaches turns out deleted when it is read, with none after it: the
    // move runs out rather than fall back on the record it came from.
    cursor.SetToRecordNumber(4);
    other.GetTable()->FreeBuffers(false, false);
    DeleteRecord(Writer(), 5);
    EXPECT_EQ(cursor.GetNextRecord(), STRATA_EOF);
    EXPECT_EQ(Current(cursor), 40);
    EXPECT_EQ(cursor.GetRecordCount(), 4);
}

TEST_F(CursorChangesTest, TableLocksTakenThroughTheCursorAbsorbTheChangesTheyFind) {
    Append({10, 20});
    TDataCursor& cursor = OpenCursor();
    const std::vector<std::pair<const char*, std::pair<std::function<bool()>, std::function<void()>>>> locks = {
        {"ReadLockTable", {[&] { return cursor.ReadLockTable(); }, [&] { cursor.ReadUnlockTable(); }}},
        {"WriteLockTable", {[&] { return cursor.WriteLockTable(); }, [&] { cursor.WriteUnlockTable(); }}},
        {"UserReadLockTable", {[&] { return cursor.UserReadLockTable(); }, [&] { cursor.UserReadUnlockTable(); }}},
        {"UserWriteLockTable", {[&] { return cursor.UserWriteLockTable(); }, [&] { cursor.UserWriteUnlockTable(); }}},
        {"UserWriteLockRecord",
         {[&] { return cursor.UserWriteLockRecord(1); },
          [&] {
              cursor.UserWriteUnlockRecord(1);
              cursor.ReadUnlockTable();
          }}},
    };
    std::int32_t expected = 2;
    for (const auto& [name, lock] : locks) {
        SCOPED_TRACE(name);
        cursor.SetToRecordNumber(1);
        Append({100});
        ++expected;
        EXPECT_TRUE(lock.first());
        lock.second();
        EXPECT_EQ(cursor.GetRecordCount(), expected);
        EXPECT_EQ(cursor.GetPhysicalRecordNumber(), 1);
        EXPECT_NO_THROW(cursor.CheckInvariants());
    }
}

TEST_F(CursorChangesTest, AnExclusiveCursorTakesNoLocks) {
    Append({10});
    CloseWriter();
    TDataCursor& cursor = NewCursor();
    cursor.SetExclusive(true);
    cursor.OpenCursor();
    EXPECT_FALSE(cursor.ReadLockTable());
    EXPECT_FALSE(cursor.GetTable()->GetLockState().ReadLocked);
    session->SetStrictChangeDetection(true);
    EXPECT_EQ(cursor.GetNextRecord(), STRATA_NONE);
    EXPECT_FALSE(cursor.GetTable()->GetLockState().ReadLocked);
}

// One process walks the table back and forth while another appends and deletes: every record
// returned is live and whole, the walk keeps its order, and afterwards the cursor counts what
// the writer left.
class CursorAcrossProcessesTest : public CursorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CursorAcrossProcessesTest, AWalkerReturnsOnlyWholeLiveRecordsWhileAnotherProcessWrites) {
    const bool strict = GetParam();
    for (std::int32_t amount = 1; amount <= 60; ++amount) AppendRecord(Writer(), amount);
    CloseWriter();
    session->SetStrictChangeDetection(strict);
    testing_support::ChildProcess child;
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Ask("open " + dir.Path()), "ok");
    TDataCursor& cursor = OpenCursor();

    std::string churned;
    std::atomic<bool> done = false;
    std::thread writerThread([&] {
        churned = child.Ask("churn 7 1000", std::chrono::seconds(120));
        done = true;
    });
    int walks = 0;
    while (!done || walks < 2) {
        for (bool forward : {true, false}) {
            // Without strict detection the walker learns of changes when it reads the files.
            if (!strict) cursor.Refresh();
            std::int32_t last = forward ? 0 : std::numeric_limits<std::int32_t>::max();
            std::vector<std::uint8_t> buffer(cursor.GetRecordSize());
            while ((forward ? cursor.GetNextRecord(buffer) : cursor.GetPriorRecord(buffer)) == STRATA_NONE) {
                ASSERT_GT(AmountOf(*cursor.GetTable(), buffer), 0) << "a deleted or torn record";
                const std::int32_t at = cursor.GetPhysicalRecordNumber();
                ASSERT_TRUE(forward ? at > last : at < last) << "the walk went back on itself";
                last = at;
            }
        }
        ++walks;
    }
    writerThread.join();
    ASSERT_EQ(churned.rfind("ok ", 0), 0u) << churned;
    const std::int32_t live = std::stoi(churned.substr(3));
    cursor.Refresh();
    EXPECT_EQ(cursor.GetActualRecordCount(), live);
    EXPECT_EQ(cursor.GetRecordCount(), live);
    cursor.SetToBegin();
    EXPECT_EQ(Walk(cursor, true).size(), static_cast<std::size_t>(live));
    EXPECT_NO_THROW(cursor.CheckInvariants());
}

INSTANTIATE_TEST_SUITE_P(ChangeDetection, CursorAcrossProcessesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Strict") : std::string("OnReads");
                         });

}  // namespace
}  // namespace strata::testing_cursor
