// Transactions of a data directory: nothing reaches the files before the commit, a rollback
// forgets every change, tables opened meanwhile join and tables closed meanwhile stay until
// the end, and a table that cannot join undoes the start for all.
#include "tests/engine/session/SessionFixture.h"
#include "tests/engine/table/TableLockFixture.h"

namespace strata::testing_session {
namespace {

class DirectoryTransactionsTest : public SessionTest {
protected:
    void SetUp() override {
        Create("a");
        Create("b");
        a = Open("a", false);
        b = Open("b", false);
    }

    TDataTable* a = nullptr;
    TDataTable* b = nullptr;
};

TEST_F(DirectoryTransactionsTest, ACommitWritesEveryTableAtOnceAndEndsTheTransaction) {
    directory->StartTransaction();
    EXPECT_TRUE(directory->GetInTransaction());
    EXPECT_TRUE(a->GetInTransaction());
    EXPECT_TRUE(a->GetLockState().TransactionLocked);
    for (int i = 1; i <= 3; ++i) Append(*a, static_cast<std::uint8_t>(i));
    Append(*b, 9);
    EXPECT_EQ(DiskSize("a.DAT"), FriendsFirstSlot);  // nothing written yet
    EXPECT_EQ(DiskSize("b.DAT"), FriendsFirstSlot);

    directory->CommitTransaction(true, false);
    EXPECT_FALSE(directory->GetInTransaction());
    EXPECT_FALSE(a->GetInTransaction());
    EXPECT_FALSE(a->GetLockState().TransactionLocked);
    EXPECT_FALSE(b->GetLockState().WriteLocked);
    EXPECT_EQ(DiskSize("a.DAT"), FriendsFirstSlot + 3 * FriendsRecordSize);
    EXPECT_EQ(DiskSize("b.DAT"), FriendsFirstSlot + FriendsRecordSize);
    EXPECT_NO_THROW(a->CheckHeaders());
}

TEST_F(DirectoryTransactionsTest, ARollbackForgetsEveryChange) {
    Append(*a, 1);
    directory->StartTransaction();
    Append(*a, 2);
    Append(*b, 3);
    directory->RollbackTransaction();
    EXPECT_FALSE(a->GetInTransaction());
    EXPECT_EQ(a->GetPhysicalRecordsUsed(), 1);
    EXPECT_EQ(b->GetPhysicalRecordsUsed(), 0);
    EXPECT_EQ(DiskSize("b.DAT"), FriendsFirstSlot);
}

TEST_F(DirectoryTransactionsTest, TablesOpenedMeanwhileJoinAndTablesClosedMeanwhileStayToTheEnd) {
    Create("c");
    directory->StartTransaction();
    TDataTable* c = Open("c", false);
    EXPECT_TRUE(c->GetInTransaction());
    Append(*c, 5);

    ASSERT_EQ(directory->CloseDataTable(c, false, false, false), 0);
    EXPECT_NE(directory->FindDataTable("c", false), nullptr);  // the transaction still holds it
    EXPECT_NO_THROW(directory->CheckInvariants());

    directory->CommitTransaction(true, false);
    EXPECT_EQ(directory->FindDataTable("c", false), nullptr);
    EXPECT_EQ(DiskSize("c.DAT"), FriendsFirstSlot + FriendsRecordSize);
}

TEST_F(DirectoryTransactionsTest, ATableThatCannotJoinUndoesTheStartForAll) {
    // Another session's transaction holds b's write byte.
    TDataSession other(false);
    TDataDirectory& otherDirectory = other.OpenDataDirectory("BASE", dir.Path());
    TDataTable* held = nullptr;
    ASSERT_EQ(otherDirectory.OpenDataTable("b", held, false, false, false, false, false, false), 0);
    otherDirectory.StartTransaction();

    testing_table::TPauseRecorder pauses;  // the lock's retries are counted, not slept
    EXPECT_EQ(Raised([&] { directory->StartTransaction(); }).Code, 10249);
    EXPECT_FALSE(directory->GetInTransaction());
    EXPECT_FALSE(a->GetInTransaction());
    EXPECT_FALSE(a->GetLockState().TransactionLocked);
    EXPECT_FALSE(b->GetInTransaction());

    otherDirectory.RollbackTransaction();
    directory->StartTransaction();  // free again
    EXPECT_TRUE(b->GetInTransaction());
    directory->RollbackTransaction();
    other.FreeDataDirectories();
}

}  // namespace
}  // namespace strata::testing_session
