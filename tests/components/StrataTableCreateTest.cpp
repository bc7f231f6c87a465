// Creating tables through the table component: the address book's table from its persistent
// fields exactly as the strata tool makes it, the primary index's place, tables without a primary
// index, and creations that are refused without touching any file.
#include "engine/format/FieldTypeMap.h"
#include "engine/format/TableFileNames.h"
#include "engine/table/DataTable.h"
#include "schema/FriendsTable.h"
#include "tests/components/StrataTableFixture.h"
#include "tools/strata/ToolSupport.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>

namespace components::testing {
namespace {

using StrataTableCreateTest = StrataTableTest;

// The three files a table consists of; the first test compares each of them byte for byte between
// the component's table and the tool's.
constexpr std::string_view Extensions[] = {strata::DataFileExtension, strata::IndexFileExtension,
                                           strata::BlobFileExtension};

// The file's bytes, with the data file's time of creation (LastUpdated, 8 bytes at 27) zeroed.
std::string TableFileBytes(const std::string& table, std::string_view extension) {
    std::string bytes = testing_files::ReadWholeFile(table + std::string(extension));
    // Only the data file carries the creation time, and two tables made moments apart would differ
    // there; 35 = 27 + 8 is the smallest size that holds it, so a shorter file is returned
    // unpatched instead of being written past its end.
    if (extension == strata::DataFileExtension && bytes.size() >= 35) bytes.replace(27, 8, 8, '\0');
    return bytes;
}

// The address book's table is made twice from one definition, once by the tool's own file creation
// and once through the component from persistent fields, and the two must give identical files.
TEST_F(StrataTableCreateTest, TheFriendsTableFromItsPersistentFieldsIsTheOneTheToolMakes) {
    // The tool's process has the engine initialised; here the default session does it.
    Default().Open();
    // The tool's copy gets its own directory so that both tables can carry the file name "base".
    std::filesystem::create_directory(dir.Path() + "tool");
    strata::tool::CreateTableFiles(strata::tool::SplitTablePath(dir.Path() + "tool/base"),
                                   strata::schema::FriendsTableDefinition());

    TStrataTable table;
    std::vector<std::unique_ptr<framework::TField>> fields;
    for (const strata::TFieldDefinition& definition : strata::schema::FriendsTableDefinition().FieldDefinitions) {
        // The definition's engine type and subtype are mapped to a framework field type; the
        // dereference requires that every field of this definition has a mapping.
        const framework::TFieldType type = *strata::GetFrameworkFieldType(definition.DataType, definition.SubType);
        fields.push_back(framework::CreateFieldOfType(type, definition.FieldName.Get()));
        // Only string fields take their size from the definition here.
        if (type == framework::ftString) fields.back()->SetSize(definition.Size);
        // Attaching each field to the table is what lets CreateTable take the structure from these
        // persistent fields.
        fields.back()->SetDataSet(&table);
    }
    // A calculated field has no place in the table.
    fields.push_back(std::make_unique<framework::TStringField>());
    // If this field reached the files, they would no longer match the tool's, which has no such
    // field.
    fields.back()->SetFieldName("Age");
    fields.back()->SetFieldKind(framework::fkCalculated);
    fields.back()->SetDataSet(&table);

    std::filesystem::create_directory(dir.Path() + "BASE");
    table.SetTableName(dir.Path() + "BASE/base");
    // The table must not exist yet, or CreateTable is refused with the table-exists code, as a
    // later test shows.
    ASSERT_FALSE(table.Exists());
    table.CreateTable();
    for (std::string_view extension : Extensions) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(TableFileBytes(dir.Path() + "BASE/base", extension),
                  TableFileBytes(dir.Path() + "tool/base", extension));
    }

    // An exclusive open succeeds only if creating the table left no cursor holding it.
    table.SetExclusive(true);
    table.Open();
    EXPECT_TRUE(table.IsEmpty());
    // The field found by name has the schema's field number, so the order of the fields follows
    // the definition.
    EXPECT_EQ(table.FieldByName("e-mail").GetFieldNo(), strata::schema::ffEmail);
}

using TIndexRow = std::tuple<std::string, std::string, framework::TIndexOptions>;

// Flattens the index definitions into tuples so that a whole list can be checked with one
// comparison.
std::vector<TIndexRow> Rows(const framework::TIndexDefs& indexes) {
    std::vector<TIndexRow> rows;
    for (int i = 0; i < indexes.Count(); ++i) rows.emplace_back(indexes[i].Name, indexes[i].Fields, indexes[i].Options);
    return rows;
}

TEST_F(StrataTableCreateTest, ThePrimaryIndexGoesFirstWhereverItStandsInTheList) {
    using namespace framework;
    TStrataTable creator;
    Name(creator);
    creator.GetFieldDefs().Add("Nick", ftString, 25);
    // The fourth argument marks Family as required; this is checked after reading the structure
    // back.
    creator.GetFieldDefs().Add("Family", ftString, 25, true);
    creator.GetFieldDefs().Add("DR", ftDate);
    creator.GetIndexDefs().Add("ByFamily", "Family", ixCaseInsensitive | ixDescending);
    // The primary index, which has no name, is placed between the two secondary ones.
    creator.GetIndexDefs().Add("", "Nick", ixPrimary);
    creator.GetIndexDefs().Add("ByDate", "DR;Family", ixUnique);
    creator.CreateTable();
    // CreateTable reorders the creator's own definitions too, moving the primary index to the
    // front.
    EXPECT_EQ(creator.GetIndexDefs()[0].Fields, "Nick");

    // What the table holds, read back by another component.
    TStrataTable reader;
    Name(reader);
    // The reader is never opened here; Update reads the definitions from the files.
    reader.GetIndexDefs().Update();
    // The primary index comes first and gains ixUnique although only ixPrimary was given; the
    // secondary indexes keep their given order.
    EXPECT_EQ(Rows(reader.GetIndexDefs()), (std::vector<TIndexRow>{
                                               {"", "Nick", ixPrimary | ixUnique},
                                               {"ByFamily", "Family", ixCaseInsensitive | ixDescending},
                                               {"ByDate", "DR;Family", ixUnique},
                                           }));
    // Required survives the round trip: Family, at position 1, is required and Nick is not.
    EXPECT_TRUE(reader.GetFieldDefs()[1].Required);
    EXPECT_FALSE(reader.GetFieldDefs()[0].Required);

    // Opened in the table's default order, the primary index's.
    reader.Open();
    Append(reader, {"Vera", "Smirnova"});
    Append(reader, {"Anna", "Petrova"});
    // Vera was added before Anna, yet Anna comes first, because the order is the primary index
    // over Nick.
    EXPECT_EQ(Nicks(reader), (std::vector<std::string>{"Anna", "Vera"}));
}

TEST_F(StrataTableCreateTest, WithoutAPrimaryDefinitionFirstTheTableHasNoPrimaryIndex) {
    struct TCase {
        const char* What;
        std::vector<framework::TIndexDef> Indexes;
        int SecondaryIndexes;
    };
    // The two cases name their tables "t0" and "t1" after SecondaryIndexes, so each case creates a
    // table of its own.
    const TCase cases[] = {
        {"no index definitions", {}, 0},
        {"one secondary index", {{"ByFamily", "Family", 0}}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string name = std::string("t") + std::to_string(c.SecondaryIndexes);
        TStrataTable table;
        Name(table, name);
        table.GetFieldDefs().Add("Nick", framework::ftString, 25);
        table.GetFieldDefs().Add("Family", framework::ftString, 25);
        for (const framework::TIndexDef& index : c.Indexes) table.GetIndexDefs().Add(index.Name, index.Fields, index.Options);
        table.CreateTable();

        TStrataTable reader;
        Name(reader, name);
        reader.GetIndexDefs().Update();
        // Only secondary indexes are reported, because no primary index exists.
        EXPECT_EQ(reader.GetIndexDefs().Count(), c.SecondaryIndexes);
        reader.Open();
        // The engine's index file is reached through the open component's handle to check its
        // header directly.
        const strata::TIndexFile& indexFile = reader.GetHandle()->GetTable()->GetIndexFile();
        EXPECT_TRUE(indexFile.GetNoPrimaryIndex());
        EXPECT_EQ(indexFile.GetIndexCount(), c.SecondaryIndexes);
        // Physical order: the records as they were added.
        Append(reader, {"Vera", "Smirnova"});
        Append(reader, {"Anna", "Petrova"});
        // With no primary index, the records come back in the order they were appended.
        EXPECT_EQ(Nicks(reader), (std::vector<std::string>{"Vera", "Anna"}));
    }
}

TEST_F(StrataTableCreateTest, CreatingOverAnExistingTableFailsAndChangesNothing) {
    MakeContacts({{"Vera", "Smirnova"}});
    const std::string path = dir.Path() + "contacts";
    // Snapshots of the existing table's files, for checking that the refused creation leaves them
    // unchanged.
    const std::string data = testing_files::ReadWholeFile(path + ".DAT");
    const std::string index = testing_files::ReadWholeFile(path + ".IDX");

    TStrataTable table;
    Name(table);
    // A different structure, which would replace the contacts table if the creation went through.
    table.GetFieldDefs().Add("Other", framework::ftString, 10);
    EXPECT_EQ(EngineCodeOf([&] { table.CreateTable(); }), strata::STRATA_TABLEEXISTS);
    EXPECT_EQ(testing_files::ReadWholeFile(path + ".DAT"), data);
    EXPECT_EQ(testing_files::ReadWholeFile(path + ".IDX"), index);
    // The failed creation leaves no database linked to the component.
    EXPECT_EQ(table.GetDatabase(), nullptr);

    // Nothing of the attempt stays in the way of the next user.
    table.SetExclusive(true);
    // The same component still opens exclusively, so the attempt left no cursor holding the table.
    table.Open();
    EXPECT_EQ(Nicks(table), std::vector<std::string>{"Vera"});
}

// The message of whatever the operation raises.
template <typename Operation>
std::string FailureOf(Operation&& operation) {
    // Any std::exception is caught, and "(no error)" is returned when nothing is thrown, so a
    // missing failure shows up as a mismatch in the message.
    try {
        operation();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

TEST_F(StrataTableCreateTest, ARefusedDefinitionMakesNoFile) {
    struct TCase {
        const char* What;
        std::function<void(TStrataTable&)> Define;
        std::string Failure;
    };
    const TCase cases[] = {
        {"an index over a field the table lacks",
         [](TStrataTable& table) { table.GetIndexDefs().Add("ByAge", "Nick;Age", 0); }, "Field 'Age' not found"},
        {"more secondary indexes than the file has slots",
         [](TStrataTable& table) {
             // The loop runs MaxSecondaryIndexes + 1 times, one index more than the limit.
             for (int i = 0; i <= strata::MaxSecondaryIndexes; ++i)
                 table.GetIndexDefs().Add("ByNick" + std::to_string(i), "Nick", 0);
         },
         "Strata Engine Error # 9487"},
        {"a field name the engine refuses",
         [](TStrataTable& table) { table.GetFieldDefs().Add("1st", framework::ftString, 5); },
         "Strata Engine Error # 10038"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TStrataTable table;
        Name(table);
        table.GetFieldDefs().Add("Nick", framework::ftString, 25);
        c.Define(table);
        const std::string failure = FailureOf([&] { table.CreateTable(); });
        // Only the start of the message is compared, so any detail after it does not matter.
        EXPECT_EQ(failure.substr(0, c.Failure.size()), c.Failure);
        // Every case uses the name "contacts", so a file left behind would show up here and in the
        // cases after it.
        EXPECT_FALSE(std::filesystem::exists(dir.Path() + "contacts.DAT"));
        EXPECT_FALSE(std::filesystem::exists(dir.Path() + "contacts.IDX"));
        EXPECT_EQ(table.GetDatabase(), nullptr);
    }
}

}  // namespace
}  // namespace components::testing
