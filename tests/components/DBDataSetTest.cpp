// The dataset's link to its database: the database flags, the cursor flag around opening and
// closing, sharing temporary databases, names that change only while unlinked, and the
// dataset's session.
#include "components/StrataDBDataSet.h"
#include "components/StrataDatabase.h"
#include "tests/components/EngineDataSet.h"

#include <QObject>

#include <functional>
#include <stdexcept>

namespace components::testing {
namespace {

// Every test's datasets open the address book's table, empty, in the test's directory.
class DBDataSetTest : public EngineTableTest {
protected:
    // MakeFriends with no records runs before every test body, so the table file exists before any
    // Open asks CreateHandle for a cursor on it.
    void SetUp() override { MakeFriends({}); }
};

// Both datasets name the directory by its path, so the session hands them one temporary database
// whose reference count and dataset count each rise by one per open dataset, here to 2 and 2, and
// fall by one per Close.
TEST_F(DBDataSetTest, TwoDatasetsNamingTheSamePathShareOneTemporaryDatabase) {
    TEngineDataSet first;
    TEngineDataSet second;
    first.SetDatabaseName(dir.Path());
    second.SetDatabaseName(dir.Path());
    first.Open();
    second.Open();
    TStrataDatabase* database = first.GetDatabase();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(second.GetDatabase(), database);
    EXPECT_TRUE(database->GetTemporary());
    // dfCursorOpen stays raised while the dataset holds its cursor; Close lowers it and also
    // unlinks the database.
    EXPECT_TRUE(first.GetDBFlag(dfCursorOpen));
    EXPECT_EQ(database->GetRefCount(), 2);
    EXPECT_EQ(database->GetDataSetCount(), 2);

    first.Close();
    EXPECT_EQ(first.GetDatabase(), nullptr);
    EXPECT_FALSE(first.GetDBFlag(dfCursorOpen));
    EXPECT_EQ(database->GetRefCount(), 1);
    second.Close();
    // KeepConnections keeps it for the next opening.
    EXPECT_EQ(database->GetRefCount(), 0);
    EXPECT_TRUE(database->GetConnected());
    // Because the idle database stayed connected, reopening finds that same object again instead
    // of making a new one.
    first.Open();
    EXPECT_EQ(first.GetDatabase(), database);
}

// With KeepConnections off, the session lists the temporary database until its last user closes.
// After the first Close the count is still 1, and after the second it is 0, with no engine
// directory left open.
TEST_F(DBDataSetTest, WithoutKeepConnectionsClosingTheLastDatasetFreesTheTemporaryDatabase) {
    TStrataSession& session = Default();
    session.SetKeepConnections(false);
    TEngineDataSet first;
    TEngineDataSet second;
    first.SetDatabaseName(dir.Path());
    second.SetDatabaseName(dir.Path());
    first.Open();
    second.Open();
    first.Close();
    EXPECT_EQ(session.GetDatabaseCount(), 1);
    second.Close();
    EXPECT_EQ(session.GetDatabaseCount(), 0);
    EXPECT_FALSE(session.GetHandle().GetHasOpenDirectories());
}

// CreateHandle throws when failOpen is set. Open passes the exception on but leaves nothing
// behind: the dataset is inactive, the cursor flag is down, no database is linked, and the session
// lists no temporary database.
TEST_F(DBDataSetTest, AFailedOpeningLowersTheCursorFlag) {
    Default().SetKeepConnections(false);
    TEngineDataSet dataSet;
    dataSet.SetDatabaseName(dir.Path());
    dataSet.failOpen = true;
    EXPECT_THROW(dataSet.Open(), std::runtime_error);
    EXPECT_FALSE(dataSet.GetActive());
    EXPECT_FALSE(dataSet.GetDBFlag(dfCursorOpen));
    EXPECT_EQ(dataSet.GetDatabase(), nullptr);
    EXPECT_EQ(Default().GetDatabaseCount(), 0);
}

// The DB flags hold the database link. Lowering a flag that was never raised links nothing. The
// first raised flag links the database, and however many flags are up the dataset holds one
// reference. The link stays until the last raised flag is lowered, and then, with KeepConnections
// off, the session drops the database.
TEST_F(DBDataSetTest, TheFirstFlagLinksTheDatabaseAndTheLastUnlinksIt) {
    Default().SetKeepConnections(false);
    TEngineDataSet dataSet;
    dataSet.SetDatabaseName(dir.Path());
    dataSet.SetDBFlag(dfFieldDefs, false);
    EXPECT_EQ(dataSet.GetDatabase(), nullptr);

    dataSet.SetDBFlag(dfTableWork, true);
    dataSet.SetDBFlag(dfTableWork, true);
    dataSet.SetDBFlag(dfFieldDefs, true);
    TStrataDatabase* database = dataSet.GetDatabase();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->GetRefCount(), 1);
    dataSet.SetDBFlag(dfTableWork, false);
    EXPECT_EQ(dataSet.GetDatabase(), database);
    dataSet.SetDBFlag(dfFieldDefs, false);
    EXPECT_EQ(dataSet.GetDatabase(), nullptr);
    EXPECT_EQ(Default().GetDatabaseCount(), 0);
}

// While the dataset is open, renaming either name throws the open-dataset message. Once it is
// closed but still linked through dfTableWork, both renames throw the open-database message
// instead. A rename succeeds only after the flag is lowered.
TEST_F(DBDataSetTest, NamesChangeOnlyWhileClosedAndUnlinked) {
    TEngineDataSet dataSet;
    dataSet.SetDatabaseName(dir.Path());
    dataSet.Open();
    for (const auto& change : {std::function<void()>([&] { dataSet.SetDatabaseName("Other"); }),
                               std::function<void()>([&] { dataSet.SetSessionName("Other"); })}) {
        EXPECT_EQ(DatabaseErrorOf(change), "Cannot perform this operation on an open dataset");
    }
    // Setting the database name to the value it already has raises no error, even while the
    // dataset is open.
    EXPECT_NO_THROW(dataSet.SetDatabaseName(dir.Path()));
    dataSet.Close();

    dataSet.SetDBFlag(dfTableWork, true);
    EXPECT_EQ(DatabaseErrorOf([&] { dataSet.SetDatabaseName("Other"); }),
              "Cannot perform this operation on an open database.");
    EXPECT_EQ(DatabaseErrorOf([&] { dataSet.SetSessionName("Other"); }),
              "Cannot perform this operation on an open database.");
    dataSet.SetDBFlag(dfTableWork, false);
    dataSet.SetDatabaseName("Other");
    EXPECT_EQ(dataSet.GetDatabaseName(), "Other");
}

// With no session name set, or an unknown one, GetDBSession falls back to the default session.
// Open, however, rejects the unknown name and links nothing. A known name gives that session:
// opening starts it, and the temporary database belongs to it.
TEST_F(DBDataSetTest, TheDatasetsSessionIsItsDatabasesElseTheNamedOneElseTheDefault) {
    TStrataSession& other = Sessions().AddSession("Other");
    TEngineDataSet dataSet;
    EXPECT_EQ(&dataSet.GetDBSession(), &Default());
    dataSet.SetSessionName("Nowhere");
    EXPECT_EQ(&dataSet.GetDBSession(), &Default());
    EXPECT_EQ(DatabaseErrorOf([&] { dataSet.Open(); }), "Session name Nowhere is not valid.");
    EXPECT_EQ(dataSet.GetDatabase(), nullptr);

    dataSet.SetSessionName("Other");
    EXPECT_EQ(&dataSet.GetDBSession(), &other);
    dataSet.SetDatabaseName(dir.Path());
    dataSet.Open();
    EXPECT_TRUE(other.GetActive());
    EXPECT_EQ(dataSet.GetDatabase()->GetSession(), &other);
    EXPECT_EQ(&dataSet.GetDBSession(), &other);
}

// A dataset and a database with the same QObject owner match by database name without regard to
// case. The link gives the database one reference and makes this dataset its only one, at index 0.
TEST_F(DBDataSetTest, ADatasetFindsItsOwnersDatabaseByAlias) {
    QObject form;
    TStrataDatabase database(&form);
    database.SetDatabaseName("Friends");
    database.SetDirectory(dir.Path());
    TEngineDataSet dataSet(&form);
    dataSet.SetDatabaseName("friends");
    dataSet.Open();
    EXPECT_EQ(dataSet.GetDatabase(), &database);
    EXPECT_EQ(database.GetRefCount(), 1);
    ASSERT_EQ(database.GetDataSetCount(), 1);
    EXPECT_EQ(&database.GetDataSet(0), &dataSet);
}

// Closing the database closes every dataset linked to it and empties its dataset list. Destroying
// it also unlinks a dataset held only by a flag and lowers that flag.
TEST_F(DBDataSetTest, ClosingOrDestroyingTheDatabaseClosesItsDatasets) {
    auto database = std::make_unique<TStrataDatabase>();
    database->SetDatabaseName("Friends");
    database->SetDirectory(dir.Path());
    TEngineDataSet first;
    TEngineDataSet second;
    first.SetDatabaseName("Friends");
    second.SetDatabaseName("Friends");
    first.Open();
    second.Open();
    database->Close();
    EXPECT_FALSE(first.GetActive());
    EXPECT_FALSE(second.GetActive());
    EXPECT_EQ(first.GetDatabase(), nullptr);
    EXPECT_EQ(database->GetDataSetCount(), 0);

    first.Open();
    second.SetDBFlag(dfTableWork, true);
    // reset destroys the database while first is open and second is linked only through
    // dfTableWork.
    database.reset();
    EXPECT_FALSE(first.GetActive());
    EXPECT_EQ(first.GetDatabase(), nullptr);
    EXPECT_EQ(second.GetDatabase(), nullptr);
    EXPECT_FALSE(second.GetDBFlag(dfTableWork));
}

}  // namespace
}  // namespace components::testing
