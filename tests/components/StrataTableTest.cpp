// The table component over real engine tables: its names, whether the table exists, opening in
// an index order, exclusive use, the record count, Locate through a lookup cursor, and reading
// the structure while closed.
#include "components/StrataDatabase.h"
#include "tests/components/StrataTableFixture.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace components::testing {
namespace {

TEST_F(StrataTableTest, ANameWithADirectoryGivesTheDirectoryToTheDatabaseName) {
    struct TCase {
        std::string DatabaseName;
        std::string Name;
        std::string ExpectedDatabase;
        std::string ExpectedTable;
    };
    const TCase cases[] = {
        {"", "/x/BASE/base", "/x/BASE/", "base"},
        {"/old/", "base", "/old/", "base"},
        {"/old/", "BASE/", "BASE/", ""},
        // An empty name counts as one with a directory: the empty one.
        {"/old/", "", "", ""},
        // An in-memory table keeps its database and takes the name as it is.
        {"memory", "/x/base", "memory", "/x/base"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStrataTable table;
        table.SetTableName("before");
        table.SetDatabaseName(c.DatabaseName);
        table.SetTableName(c.Name);
        EXPECT_EQ(table.GetDatabaseName(), c.ExpectedDatabase);
        EXPECT_EQ(table.GetTableName(), c.ExpectedTable);
    }
}

TEST_F(StrataTableTest, NamesAndOpenFlagsChangeOnlyWhileClosed) {
    MakeContacts({});
    TStrataTable table;
    Name(table);
    table.Open();
    const std::function<void()> changes[] = {
        [&] { table.SetTableName("other"); },     [&] { table.SetDatabaseName("/other/"); },
        [&] { table.SetExclusive(true); },        [&] { table.SetReadOnly(true); },
        [&] { table.SetIndexName("ByFamily"); },  [&] { table.SetIndexFieldNames("Family"); },
    };
    for (const auto& change : changes)
        EXPECT_EQ(DatabaseErrorOf(change), "Cannot perform this operation on an open dataset");
    EXPECT_EQ(table.GetTableName(), "contacts");
    EXPECT_EQ(table.GetDatabaseName(), dir.Path());
}

TEST_F(StrataTableTest, WithoutATableNameNothingOpensAndNoStructureIsRead) {
    TStrataTable table;
    table.SetDatabaseName(dir.Path());
    EXPECT_EQ(DatabaseErrorOf([&] { table.Open(); }), "Missing table name.");
    EXPECT_EQ(DatabaseErrorOf([&] { table.GetFieldDefs().Update(); }), "Missing table name.");
    EXPECT_FALSE(table.GetActive());
    EXPECT_EQ(table.GetDatabase(), nullptr);
}

TEST_F(StrataTableTest, ExistsAsksTheEngineOnlyWhenItMustAndUnlinksAfterwards) {
    TStrataTable table;
    EXPECT_FALSE(table.Exists());
    // An empty name needs no engine: the default session was not even started.
    EXPECT_FALSE(Default().GetActive());

    Name(table);
    EXPECT_FALSE(table.Exists());
    EXPECT_EQ(table.GetDatabase(), nullptr);
    MakeContacts({});
    EXPECT_TRUE(table.Exists());

    // Open, the table exists whatever its files do meanwhile.
    table.Open();
    std::filesystem::remove(dir.Path() + "contacts.DAT");
    EXPECT_TRUE(table.Exists());
    table.Close();
    EXPECT_FALSE(table.Exists());

    // An in-memory table is looked for among the in-memory files only.
    MakeContacts({});
    TStrataTable memory;
    memory.SetDatabaseName("Memory");
    memory.SetTableName("contacts");
    EXPECT_TRUE(memory.GetInMemory());
    EXPECT_FALSE(memory.Exists());
}

TEST_F(StrataTableTest, TheIndexToOpenInIsNamedOrFoundByItsFields) {
    MakeContacts({{"Vera", "Smirnova"}, {"Anna", "Petrova"}, {"Boris", "Ivanov"}});
    TStrataTable table;
    Name(table);
    table.Open();
    EXPECT_EQ(Nicks(table), (std::vector<std::string>{"Vera", "Anna", "Boris"}));
    table.Close();

    table.SetIndexName("ByFamily");
    table.Open();
    EXPECT_EQ(Nicks(table), (std::vector<std::string>{"Boris", "Anna", "Vera"}));
    table.Close();

    table.SetIndexName("");
    table.SetIndexFieldNames("family");
    table.Open();
    EXPECT_EQ(Nicks(table), (std::vector<std::string>{"Boris", "Anna", "Vera"}));
    table.Close();

    table.SetIndexFieldNames("Nick");
    EXPECT_EQ(DatabaseErrorOf([&] { table.Open(); }), "No index covers the fields 'Nick'.");
    EXPECT_FALSE(table.GetActive());
    table.SetIndexFieldNames("");
    table.SetIndexName("ByNick");
    EXPECT_EQ(EngineCodeOf([&] { table.Open(); }), strata::STRATA_INVALIDINDEXNAME);
    EXPECT_FALSE(table.GetActive());
    EXPECT_EQ(table.GetDatabase(), nullptr);
}

TEST_F(StrataTableTest, AnExclusiveOpenKeepsEveryOtherCursorOut) {
    MakeContacts({{"Vera", "Smirnova"}});
    TStrataTable first;
    TStrataTable second;
    Name(first);
    Name(second);
    first.SetExclusive(true);
    first.Open();
    EXPECT_EQ(EngineCodeOf([&] { second.Open(); }), strata::STRATA_OSEACCES);
    EXPECT_FALSE(second.GetActive());
    EXPECT_EQ(second.GetDatabase(), nullptr);
    // Reading the structure takes a temporary cursor, refused the same way.
    EXPECT_EQ(EngineCodeOf([&] { second.GetFieldDefs().Update(); }), strata::STRATA_OSEACCES);
    EXPECT_EQ(EngineCodeOf([&] { second.GetIndexDefs().Update(); }), strata::STRATA_OSEACCES);
    EXPECT_EQ(second.GetDatabase(), nullptr);

    first.Close();
    second.Open();
    EXPECT_EQ(Nicks(second), std::vector<std::string>{"Vera"});
}

TEST_F(StrataTableTest, ReadOnlyComesFromTheCursorAndForbidsChanges) {
    MakeContacts({{"Vera", "Smirnova"}});
    TStrataTable table;
    Name(table);
    table.Open();
    EXPECT_FALSE(table.GetReadOnly());
    EXPECT_TRUE(table.GetCanModify());
    table.Close();

    table.SetReadOnly(true);
    table.Open();
    EXPECT_TRUE(table.GetReadOnly());
    EXPECT_FALSE(table.GetCanModify());
    EXPECT_EQ(DatabaseErrorOf([&] { table.Edit(); }), "Cannot modify a read-only dataset");
}

TEST_F(StrataTableTest, ThePhysicalRecordCountNeedsAnOpenTable) {
    MakeContacts({});
    TStrataTable table;
    Name(table);
    EXPECT_EQ(DatabaseErrorOf([&] { table.GetPhysicalRecordCount(); }),
              "Cannot perform this operation on a closed dataset");
    table.Open();
    EXPECT_EQ(table.GetPhysicalRecordCount(), 0);
    Append(table, {"Vera", "Smirnova"});
    Append(table, {"Anna", "Petrova"});
    EXPECT_EQ(table.GetPhysicalRecordCount(), 2);
}

// Records the lookup cursors the dataset core is given.
class TObservedTable : public TStrataTable {
public:
    strata::TDataCursor* lastLookup = nullptr;
    int lookups = 0;

protected:
    strata::TDataCursor* GetLookupCursor(std::string_view keyFields, bool caseInsensitive) override {
        ++lookups;
        lastLookup = TStrataTable::GetLookupCursor(keyFields, caseInsensitive);
        return lastLookup;
    }
};

TEST_F(StrataTableTest, LocateSearchesThroughALookupCursorOnlyWhereAnIndexFits) {
    MakeContacts({{"Vera", "Smirnova"}, {"Anna", "Petrova"}, {"Boris", "Ivanov"}});
    TObservedTable table;
    Name(table);
    table.SetExclusive(true);
    table.Open();
    struct TCase {
        const char* Fields;
        const char* Value;
        framework::TLocateOptions Options;
        bool ThroughIndex;
        const char* Found;
    };
    const TCase cases[] = {
        {"Nick", "Boris", 0, false, "Boris"},
        {"Family", "Petrova", 0, true, "Anna"},
        {"Family", "Iv", framework::loPartialKey, true, "Boris"},
        // ByFamily compares with case: no index fits a search without it.
        {"Family", "smirnova", framework::loCaseInsensitive, false, "Vera"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Fields) + " " + c.Value);
        table.First();
        table.lookups = 0;
        EXPECT_TRUE(table.Locate(c.Fields, {std::string(c.Value)}, c.Options));
        EXPECT_EQ(table.FieldByName("Nick").GetAsString(), c.Found);
        EXPECT_EQ(table.lookups, 1);
        EXPECT_EQ(table.lastLookup != nullptr, c.ThroughIndex);
    }

    // The same fields and case rule reuse the cursor, which sees records added since.
    ASSERT_TRUE(table.Locate("Family", {std::string("Petrova")}, 0));
    strata::TDataCursor* lookup = table.lastLookup;
    Append(table, {"Gleb", "Orlov"});
    table.First();
    EXPECT_TRUE(table.Locate("Family", {std::string("Orlov")}, 0));
    EXPECT_EQ(table.FieldByName("Nick").GetAsString(), "Gleb");
    EXPECT_EQ(table.lastLookup, lookup);

    // Closing frees the lookup cursor with the cursor: nothing keeps the table in use.
    table.Close();
    TStrataTable other;
    Name(other);
    other.SetExclusive(true);
    EXPECT_NO_THROW(other.Open());
}

TEST_F(StrataTableTest, TheStructureIsReadWhileClosedThroughATemporaryCursor) {
    MakeContacts({});
    TStrataTable table;
    Name(table);
    table.GetFieldDefs().Update();
    framework::TFieldDefs& fields = table.GetFieldDefs();
    ASSERT_EQ(fields.Count(), 3);
    EXPECT_EQ(fields[0].Name, "Nick");
    EXPECT_EQ(fields[0].DataType, framework::ftString);
    EXPECT_EQ(fields[0].Size, 25);
    EXPECT_EQ(fields[2].Name, "DR");
    EXPECT_EQ(fields[2].DataType, framework::ftDate);

    table.GetIndexDefs().Update();
    ASSERT_EQ(table.GetIndexDefs().Count(), 1);
    EXPECT_EQ(table.GetIndexDefs()[0].Name, "ByFamily");
    EXPECT_EQ(table.GetIndexDefs()[0].Fields, "Family");
    // Each piece of work lowered its database flag, and its cursor is gone: the table opens
    // exclusively.
    EXPECT_EQ(table.GetDatabase(), nullptr);
    table.SetExclusive(true);
    EXPECT_FALSE(table.GetIndexDefs().GetUpdated());
    EXPECT_NO_THROW(table.Open());
}

}  // namespace
}  // namespace components::testing
