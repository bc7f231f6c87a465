// Databases: temporary ones for directories named directly, their reference counts and
// connections, explicit ones and their name rules, shared handles, transactions, listing
// tables, and what stopping the session does to them.
#include "components/ComponentErrors.h"
#include "components/StrataDatabase.h"
#include "tests/components/ComponentsFixture.h"

#include <QObject>

#include <algorithm>
#include <stdexcept>

namespace components::testing {
namespace {

using DatabaseTest = ComponentsTest;

// OpenDatabase with a directory path makes a temporary database on the first call and returns that
// same object on the second, counting two users.
TEST_F(DatabaseTest, APathNamesATemporaryDatabaseThatItsUsersShare) {
    TStrataSession& session = Default();
    TStrataDatabase& first = session.OpenDatabase(dir.Path());
    TStrataDatabase& second = session.OpenDatabase(dir.Path());
    EXPECT_EQ(&second, &first);
    EXPECT_TRUE(first.GetTemporary());
    EXPECT_EQ(first.GetDirectory(), dir.Path());
    EXPECT_EQ(first.GetRefCount(), 2);
    ASSERT_TRUE(first.GetConnected());
    EXPECT_EQ(first.GetHandle()->GetDirectoryPath(), dir.Path());
    // A path is no alias: the engine directory has no name.
    EXPECT_EQ(first.GetHandle()->GetDirectoryName(), "");

    // With KeepConnections (the default) the last user leaves it connected until the session stops.
    session.CloseDatabase(first);
    // Two CloseDatabase calls balance the two OpenDatabase calls and take the count from 2 to 0.
    // FindDatabase still finds the database by its path, and another OpenDatabase reuses it.
    session.CloseDatabase(first);
    EXPECT_EQ(first.GetRefCount(), 0);
    EXPECT_TRUE(first.GetConnected());
    EXPECT_EQ(session.FindDatabase(dir.Path()), &first);
    EXPECT_EQ(&session.OpenDatabase(dir.Path()), &first);
}

// Without KeepConnections, the session count drops from 1 to 0 only when the second user closes,
// and the engine then holds no open directory.
TEST_F(DatabaseTest, WithoutKeepConnectionsTheLastUserFreesATemporaryDatabase) {
    TStrataSession& session = Default();
    session.SetKeepConnections(false);
    TStrataDatabase& database = session.OpenDatabase(dir.Path());
    session.OpenDatabase(dir.Path());
    session.CloseDatabase(database);
    EXPECT_EQ(session.GetDatabaseCount(), 1);
    session.CloseDatabase(database);
    EXPECT_EQ(session.GetDatabaseCount(), 0);
    EXPECT_FALSE(session.GetHandle().GetHasOpenDirectories());
}

// Two paths that differ only in the case of their last part give two separate databases. An alias,
// by contrast, matches the explicit database's name without regard to case; opening it that way
// counts one user, and the engine directory takes the database's name.
TEST_F(DatabaseTest, PathsCountTheirCaseAndAliasesDoNot) {
    TStrataSession& session = Default();
    const std::string upper = dir.Path() + "Data/";
    const std::string lower = dir.Path() + "data/";
    EXPECT_NE(&session.OpenDatabase(upper), &session.OpenDatabase(lower));

    TStrataDatabase explicitOne;
    explicitOne.SetDatabaseName("Friends");
    explicitOne.SetDirectory(dir.Path());
    EXPECT_EQ(&session.OpenDatabase("FRIENDS"), &explicitOne);
    EXPECT_EQ(explicitOne.GetRefCount(), 1);
    EXPECT_EQ(explicitOne.GetHandle()->GetDirectoryName(), "Friends");
}

// Each form is refused: a drive with a backslash, a drive followed directly by a name, and a
// leading slash. The refused name is not stored, so the name stays empty, and Open fails on the
// missing name without connecting.
TEST_F(DatabaseTest, AnExplicitDatabaseRefusesAPathAsItsName) {
    TStrataDatabase database;
    for (const char* name : {"C:\\data", "C:data", "/srv/data"}) {
        EXPECT_EQ(DatabaseErrorOf([&] { database.SetDatabaseName(name); }),
                  std::string("Database name ") + name + " is not valid.");
    }
    EXPECT_EQ(database.GetDatabaseName(), "");
    EXPECT_EQ(DatabaseErrorOf([&] { database.Open(); }), "Database name is missing.");
    EXPECT_FALSE(database.GetConnected());
}

// While the temporary "Friends" is in use, the explicit database cannot take that name in any
// case. Once its only user closes it, the name is granted, and the session's count stays at 1. A
// second explicit database asking for the same name is refused.
TEST_F(DatabaseTest, ANameAnotherDatabaseHasIsRefusedUnlessItIsAnIdleTemporaryOne) {
    TStrataSession& session = Default();
    TStrataDatabase& temporary = session.OpenDatabase("Friends");
    TStrataDatabase database;
    EXPECT_EQ(DatabaseErrorOf([&] { database.SetDatabaseName("friends"); }), "Database name friends already exists.");
    session.CloseDatabase(temporary);
    database.SetDatabaseName("Friends");
    EXPECT_EQ(session.GetDatabaseCount(), 1);

    TStrataDatabase duplicate;
    EXPECT_EQ(DatabaseErrorOf([&] { duplicate.SetDatabaseName("Friends"); }), "Database name Friends already exists.");
}

// Each of the four setters throws the same message while the database is open. Close leaves the
// engine with no open directory. A bad session name makes Open fail without connecting, and an
// exception from BeforeConnect passes through Open and also leaves the database unconnected.
TEST_F(DatabaseTest, PropertiesChangeOnlyWhileClosedAndAFailedOpenLeavesItClosed) {
    TStrataDatabase database;
    database.SetDatabaseName("Friends");
    database.SetDirectory(dir.Path());
    database.Open();
    const std::string open = "Cannot perform this operation on an open database.";
    EXPECT_EQ(DatabaseErrorOf([&] { database.SetDatabaseName("Other"); }), open);
    EXPECT_EQ(DatabaseErrorOf([&] { database.SetDirectory("/"); }), open);
    EXPECT_EQ(DatabaseErrorOf([&] { database.SetSessionName("Other"); }), open);
    EXPECT_EQ(DatabaseErrorOf([&] { database.SetHandleShared(true); }), open);
    database.Close();
    EXPECT_FALSE(Default().GetHandle().GetHasOpenDirectories());

    database.SetSessionName("Nowhere");
    EXPECT_EQ(DatabaseErrorOf([&] { database.Open(); }), "Session name Nowhere is not valid.");
    EXPECT_FALSE(database.GetConnected());
    database.SetSessionName("");
    database.BeforeConnect = [](TStrataDatabase&) { throw std::runtime_error("refused"); };
    EXPECT_THROW(database.Open(), std::runtime_error);
    EXPECT_FALSE(database.GetConnected());
}

// Opening by alias gives the explicit database one user. Turning KeepConnection off while that
// user remains keeps it connected. When the last user closes, it disconnects but stays in the
// session's list. With no users after a direct Open, turning KeepConnection off disconnects it at
// once.
TEST_F(DatabaseTest, WithoutKeepConnectionAnExplicitDatabaseClosesWhenUnused) {
    TStrataDatabase database;
    database.SetDatabaseName("Friends");
    database.SetDirectory(dir.Path());
    TStrataSession& session = Default();
    session.OpenDatabase("Friends");
    database.SetKeepConnection(false);
    EXPECT_TRUE(database.GetConnected());
    session.CloseDatabase(database);
    EXPECT_FALSE(database.GetConnected());
    EXPECT_EQ(session.GetDatabaseCount(), 1);

    database.SetKeepConnection(true);
    database.Open();
    database.SetKeepConnection(false);
    EXPECT_FALSE(database.GetConnected());
}

// Two databases with HandleShared set and the same name get one engine handle, used twice, even
// though their directories differ. After first closes, the handle still lists the table made in
// first's directory.
TEST_F(DatabaseTest, SharedHandlesUseOneDirectoryThatOutlivesEitherDatabase) {
    MakeTable(dir.Path(), "base");
    QObject form;
    TStrataDatabase first;
    first.SetHandleShared(true);
    first.SetDatabaseName("Shared");
    first.SetDirectory(dir.Path());
    first.Open();
    TStrataDatabase second(&form);
    second.SetHandleShared(true);
    second.SetDatabaseName("Shared");
    second.SetDirectory("/");
    second.Open();
    ASSERT_EQ(second.GetHandle(), first.GetHandle());
    EXPECT_EQ(first.GetHandle()->GetUseCount(), 2);
    // An owner's own database comes first.
    EXPECT_EQ(Default().DoFindDatabase("Shared", &form), &second);
    // With no owner given, the lookup returns the database that has no owner.
    EXPECT_EQ(Default().DoFindDatabase("Shared", nullptr), &first);

    first.Close();
    std::vector<std::string> names;
    second.GetHandle()->ListTableNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"base"});
    second.Close();
    EXPECT_FALSE(Default().GetHandle().GetHasOpenDirectories());

    // After both shared databases have closed, their name is still taken, so a database without
    // HandleShared cannot claim it.
    TStrataDatabase unshared;
    EXPECT_EQ(DatabaseErrorOf([&] { unshared.SetDatabaseName("Shared"); }), "Database name Shared already exists.");
}

// StartTransaction needs an open database. Commit and Rollback without a transaction, and a second
// StartTransaction, each throw a message naming the database. Both Commit and Rollback end the
// transaction.
TEST_F(DatabaseTest, TransactionsGoThroughTheDataDirectory) {
    TStrataDatabase database;
    database.SetDatabaseName("Friends");
    database.SetDirectory(dir.Path());
    EXPECT_EQ(DatabaseErrorOf([&] { database.StartTransaction(); }),
              "Cannot perform this operation on a closed database.");
    database.Open();
    const std::string none = "Database Friends has no active transaction.";
    EXPECT_EQ(DatabaseErrorOf([&] { database.Commit(); }), none);
    EXPECT_EQ(DatabaseErrorOf([&] { database.Rollback(); }), none);

    database.StartTransaction();
    EXPECT_TRUE(database.GetHandle()->GetInTransaction());
    EXPECT_EQ(DatabaseErrorOf([&] { database.StartTransaction(); }),
              "Database Friends already has an active transaction.");
    database.Commit();
    EXPECT_FALSE(database.GetInTransaction());
    database.StartTransaction();
    database.Rollback();
    EXPECT_FALSE(database.GetInTransaction());
}

// GetTableNames replaces the vector's contents, so the stale entry is gone. The names are sorted
// first because only the set of names is checked. Listing goes through a temporary database for
// the path, which is left with no users but still listed under the default KeepConnections.
TEST_F(DatabaseTest, GetTableNamesListsTheDirectorysTables) {
    MakeTable(dir.Path(), "base");
    MakeTable(dir.Path(), "other");
    std::vector<std::string> names{"stale"};
    Default().GetTableNames(dir.Path(), names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"base", "other"}));
    EXPECT_EQ(Default().FindDatabase(dir.Path())->GetRefCount(), 0);
}

// A database built with a session pointer takes that session's name. Closing the session
// disconnects the explicit database and frees the temporary one, taking the count from 2 to 1.
TEST_F(DatabaseTest, StoppingTheSessionFreesTemporaryDatabasesAndClosesExplicitOnes) {
    TStrataSession& other = Sessions().OpenSession("Other");
    TStrataDatabase database(nullptr, &other);
    EXPECT_EQ(database.GetSessionName(), "Other");
    database.SetDatabaseName("Friends");
    database.SetDirectory(dir.Path());
    database.Open();
    other.OpenDatabase(dir.Path());
    EXPECT_EQ(other.GetDatabaseCount(), 2);

    other.Close();
    EXPECT_FALSE(database.GetConnected());
    EXPECT_EQ(other.GetDatabaseCount(), 1);

    // A database outliving its session finds it again by name, or fails to.
    Sessions().FreeSession(other);
    // Once the session is freed, the database's session pointer is null. Open looks the session up
    // by name again, failing until a session with that name exists once more.
    EXPECT_EQ(database.GetSession(), nullptr);
    EXPECT_EQ(DatabaseErrorOf([&] { database.Open(); }), "Session name Other is not valid.");
    Sessions().AddSession("Other");
    database.Open();
    EXPECT_EQ(database.GetSession(), Sessions().FindSession("Other"));
}

}  // namespace
}  // namespace components::testing
