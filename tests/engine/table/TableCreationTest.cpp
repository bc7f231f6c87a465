// Making a new table: the checks of its definition in their order and with their codes, the
// values they fill in, and the three files the address book's table starts with.
#include "engine/format/FieldSubTypes.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/table/DataTable.h"
#include "tests/engine/record/DataFileFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace strata::testing_table {
namespace {

// The address book's fields as a caller gives them: names, types and sizes, numbered by
// position, nothing derived.
TTableDefinition GivenFriendsDefinition() {
    // Keeps each prepared field's name, type, size and number but zeroes PhysicalSize and Offset,
    // so CheckNewTableDefinition has to derive them again before the tests compare its results
    // with the prepared ones.
    TTableDefinition definition;
    for (TFieldDefinition field : FriendsDefinitions()) {
        field.PhysicalSize = 0;
        field.Offset = 0;
        definition.FieldDefinitions.push_back(field);
    }
    return definition;
}

// Fills KeyFields from slot 0 in the order given and counts them in KeyFieldCount; nothing is
// checked here, so the checks under test see exactly what a case wrote, including unknown field
// numbers.
TIndexDefinition IndexOver(const char* name, std::initializer_list<std::uint16_t> fields) {
    TIndexDefinition index;
    index.IndexName.Set(name);
    for (std::uint16_t field : fields) index.KeyFields[index.KeyFieldCount++] = field;
    return index;
}

const TTableNames Names{"/data/", "base"};

// Each call applies its change to a fresh copy of the valid definition, so no case inherits
// another's change; the cases read a Code of 0 as the definition passing.
TRaised Checked(const std::function<void(TTableDefinition&)>& change) {
    TTableDefinition definition = GivenFriendsDefinition();
    change(definition);
    return Raised([&] { CheckNewTableDefinition(definition, Names); });
}

// The shared definition's prepared fields, and the slot figures the tests and benchmarks take
// from it, are what table creation lays out.
TEST(TableDefinitionChecksTest, TheAddressBooksPreparedFieldsAreTheOnesCreationLaysOut) {
    // Compared byte for byte with memcmp, so every byte of each definition must match, not just
    // the members a test reads.
    const std::vector<TFieldDefinition> prepared = schema::FriendsFieldDefinitions();
    const std::vector<TFieldDefinition> expected = FriendsDefinitions();
    ASSERT_EQ(prepared.size(), expected.size());
    for (std::size_t i = 0; i < prepared.size(); ++i)
        EXPECT_EQ(std::memcmp(&prepared[i], &expected[i], sizeof(TFieldDefinition)), 0) << "field " << i + 1;
    const TFieldDefinition& last = prepared.back();
    // Each field takes PhysicalSize plus one byte from its Offset, as Prepared steps the offset,
    // so the record ends one byte past the last field's data.
    EXPECT_EQ(last.Offset + last.PhysicalSize + 1, FriendsRecordSize);
    // The first record slot follows the data header and one FieldDefinitionSize entry for each of
    // the thirteen fields.
    EXPECT_EQ(DataHeaderSize + FieldDefinitionSize * static_cast<std::int64_t>(prepared.size()), FriendsFirstSlot);
}

TEST(TableDefinitionChecksTest, EachFaultRaisesItsCodeInTheOrderTheChecksRun) {
    struct TCase {
        const char* What;
        std::function<void(TTableDefinition&)> Change;
        int Code;
    };
    const auto field = [](TTableDefinition& d, int position) -> TFieldDefinition& {
        return d.FieldDefinitions.at(static_cast<std::size_t>(position - 1));
    };
    // Each case damages an otherwise valid definition. Where a case sets two faults, the expected
    // code is the one of the check that runs first.
    const TCase cases[] = {
        {"the friends table", [](TTableDefinition&) {}, 0},
        {"encrypted without a password",
         [](TTableDefinition& d) {
             // A password of only blanks counts as none and raises the same 10015 as a
             // 16-character password.
             d.Encrypted = true;
             d.Password = "   ";
         },
         10015},
        {"a password of 16 characters",
         [](TTableDefinition& d) {
             d.Encrypted = true;
             d.Password = std::string(16, 'p');
         },
         10015},
        {"a locale this system lacks",
         [](TTableDefinition& d) {
             d.LanguageID = 0x3FF;
             d.SortID = 0;
         },
         15878},
        {"1025 fields", [](TTableDefinition& d) { d.FieldDefinitions.resize(1025, d.FieldDefinitions[0]); }, 9492},
        {"31 secondary indexes", [](TTableDefinition& d) { d.IndexCount = 31; }, 9487},
        {"blocks of 63 bytes", [](TTableDefinition& d) { d.BlobBlockSize = 63; }, 9498},
        {"structure before fields",
         [&](TTableDefinition& d) {
             // Block size 0 and type 0 together: the block size check answers 9498 first, where
             // type 0 alone raises 10000.
             d.BlobBlockSize = 0;
             field(d, 1).DataType = 0;
         },
         9498},
        {"an empty name", [&](TTableDefinition& d) { field(d, 2).FieldName.Set("   "); }, 10038},
        {"a name starting with a digit", [&](TTableDefinition& d) { field(d, 2).FieldName.Set("2nd"); }, 10038},
        {"a name in another case and blanks", [&](TTableDefinition& d) { field(d, 3).FieldName.Set(" nick "); }, 10038},
        {"names equal in their first 30 characters",
         [&](TTableDefinition& d) {
             // The two names differ only in their 31st character, so they collide once names are
             // cut to 30 characters, the same cut seen on the 35-character name further down.
             field(d, 1).FieldName.Set(std::string(30, 'N') + "1");
             field(d, 2).FieldName.Set(std::string(30, 'N') + "2");
         },
         10038},
        {"a duplicate field number", [&](TTableDefinition& d) { field(d, 2).FieldNumber = 1; }, 10000},
        {"a number that is not the position", [&](TTableDefinition& d) { field(d, 13).FieldNumber = 14; }, 10000},
        {"type 0", [&](TTableDefinition& d) { field(d, 4).DataType = 0; }, 10000},
        {"a string of 251", [&](TTableDefinition& d) { field(d, 4).Size = 251; }, 10000},
        {"a date default that is no date", [&](TTableDefinition& d) { field(d, 7).DefaultValue.Set("31.12.2004"); },
         10006},
        {"a date maximum keyword", [&](TTableDefinition& d) { field(d, 7).MaxValue.Set("current_date"); }, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Checked(c.Change).Code, c.Code);
    }
}

TEST(TableDefinitionChecksTest, FieldsAreTrimmedClearedSizedAndLaidOut) {
    TTableDefinition definition;
    definition.FieldDefinitions = {
        EncodeFieldDefinition("  Name  ", ftString, 20), EncodeFieldDefinition("ID", ftInteger, 7),
        EncodeFieldDefinition(std::string(35, 'L'), ftBCD, 0), EncodeFieldDefinition("Born", ftDate, 0)};
    // Numbered by position, because the checks refuse any other numbering with 10000.
    for (std::size_t i = 0; i < definition.FieldDefinitions.size(); ++i)
        definition.FieldDefinitions[i].FieldNumber = static_cast<std::uint16_t>(i + 1);
    // An auto-increment field is placed at the record ID's bytes instead of taking room in the run
    // of fields.
    definition.FieldDefinitions[1].SubType = stAutoInc;
    definition.FieldDefinitions[2].Decimals = 2;
    definition.FieldDefinitions[3].Decimals = 2;
    // The checks change the definition in place: trimming, cutting, sizing and placing its fields.
    CheckNewTableDefinition(definition, Names);

    const auto& fields = definition.FieldDefinitions;
    EXPECT_EQ(fields[0].FieldName.Get(), "Name");
    // Name is the first field that takes room, so it starts at 9, right after the record header.
    // The ID before it sits inside that header.
    EXPECT_EQ(fields[0].Offset, 9);
    EXPECT_EQ(fields[1].Size, 0);    // a size the type does not declare
    EXPECT_EQ(fields[1].Offset, 5);  // the record ID's bytes
    EXPECT_EQ(fields[2].FieldName.Get(), std::string(30, 'L'));
    // The BCD field follows Name directly, skipping ID: 9 plus Name's physical size plus its one
    // extra byte.
    EXPECT_EQ(fields[2].Offset, 9 + fields[0].PhysicalSize + 1);
    EXPECT_EQ(fields[2].PhysicalDecimals, 2);  // BCD keeps its decimals
    // The Decimals of 2 given for the date field is cleared. The BCD field keeps its 2.
    EXPECT_EQ(fields[3].Decimals, 0);          // a date has none
    EXPECT_EQ(fields[3].Offset, fields[2].Offset + fields[2].PhysicalSize + 1);
}

TEST(TableDefinitionChecksTest, IndexRules) {
    struct TCase {
        const char* What;
        std::function<void(TTableDefinition&)> Change;
        int Code;
    };
    const TCase cases[] = {
        {"a secondary index on Nick",
         [](TTableDefinition& d) {
             // Slot 0 of IndexDefinitions is the primary index, so the first secondary index goes
             // in slot 1 and IndexCount counts only secondaries.
             d.IndexCount = 1;
             d.IndexDefinitions[1] = IndexOver("ByNick", {1});
         },
         0},
        {"a name starting with a digit",
         [](TTableDefinition& d) {
             d.IndexCount = 1;
             d.IndexDefinitions[1] = IndexOver("1st", {1});
         },
         10022},
        {"an empty name",
         [](TTableDefinition& d) {
             d.IndexCount = 1;
             d.IndexDefinitions[1] = IndexOver("", {1});
         },
         10022},
        {"the same name in another case",
         [](TTableDefinition& d) {
             d.IndexCount = 2;
             d.IndexDefinitions[1] = IndexOver("ByNick", {1});
             d.IndexDefinitions[2] = IndexOver(" BYNICK", {2});
         },
         10027},
        {"a gap in the key fields",
         [](TTableDefinition& d) {
             d.IndexCount = 1;
             d.IndexDefinitions[1] = IndexOver("ByNick", {1});
             // Key field 3 sits in slot 2 while slot 1 stays empty, which the checks reject with
             // 10023, the same code as an unknown field.
             d.IndexDefinitions[1].KeyFields[2] = 3;
         },
         10023},
        {"a field that does not exist",
         [](TTableDefinition& d) {
             d.IndexCount = 1;
             // Field 14 is past the last of the thirteen fields.
             d.IndexDefinitions[1] = IndexOver("ByX", {14});
         },
         10023},
        {"a primary key on a field that does not exist",
         [](TTableDefinition& d) {
             d.IndexDefinitions[0] = IndexOver("", {2, 14});
         },
         10023},
        {"a BLOB key field",
         [](TTableDefinition& d) {
             d.IndexCount = 1;
             // Field 8 is a BLOB field. The same 12292 answers a text index over a date field
             // below.
             d.IndexDefinitions[1] = IndexOver("ByFoto", {8});
         },
         12292},
        {"keys over 522 bytes",
         [](TTableDefinition& d) {
             // Fields 11 to 13 at 250 each give a key of at least 750 bytes, well above the 522
             // allowed.
             d.FieldDefinitions[12].Size = 250;
             d.FieldDefinitions[11].Size = 250;
             d.FieldDefinitions[10].Size = 250;
             d.IndexCount = 1;
             d.IndexDefinitions[1] = IndexOver("Wide", {11, 12, 13});
         },
         10026},
        {"a text index over Opis", [](TTableDefinition& d) { d.IndexDefinitions[TextIndexSlot] = IndexOver("", {13}); },
         0},
        {"a text index over a date",
         [](TTableDefinition& d) { d.IndexDefinitions[TextIndexSlot] = IndexOver("", {7}); }, 12292},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts from an unchanged definition, so one case's index slots never reach the
        // next.
        TTableDefinition definition = GivenFriendsDefinition();
        c.Change(definition);
        const TRaised raised = Raised([&] { CheckNewTableDefinition(definition, Names); });
        EXPECT_EQ(raised.Code, c.Code);
    }

    // What the checks fill in: key sizes with the record ID of a non-unique index, a
    // primary index without a name and unique, its unknown field ending its list.
    TTableDefinition definition = GivenFriendsDefinition();
    // An unknown field in the middle of the primary's list, with field 2 after it, is refused with
    // 10023 rather than ending the list.
    definition.IndexDefinitions[0] = IndexOver("Named", {1, 14, 2});
    definition.IndexCount = 1;
    definition.IndexDefinitions[1] = IndexOver("ByNickAndDate", {1, 7});
    // A root page given for a new index is not kept; the checks reset it to 0.
    definition.IndexDefinitions[1].RootPageNumber = 9;
    EXPECT_EQ(Raised([&] { CheckNewTableDefinition(definition, Names); }).Code, 10023);
    definition.IndexDefinitions[0] = IndexOver("Named", {1});
    CheckNewTableDefinition(definition, Names);
    EXPECT_EQ(definition.IndexDefinitions[0].IndexName.Get(), "");
    EXPECT_EQ(definition.IndexDefinitions[0].Unique, 1);
    // Each key field adds its size plus one byte: 26 + 1 for field 1. The non-unique secondary
    // adds 4 + 1 for field 7 and the 4 bytes of the record ID.
    EXPECT_EQ(definition.IndexDefinitions[0].KeySize, 26 + 1);
    EXPECT_EQ(definition.IndexDefinitions[1].KeySize, 26 + 1 + 4 + 1 + 4);
    EXPECT_EQ(definition.IndexDefinitions[1].KeyFieldCount, 2);
    EXPECT_EQ(definition.IndexDefinitions[1].RootPageNumber, 0);

    // A table that is to have no primary index: an unknown field ends the primary's list.
    definition.IndexDefinitions[0] = IndexOver("", {14, 1});
    // Called directly with its last flag true: the unknown field 14 comes first, so the primary
    // keeps no fields and no key size.
    VerifyIndexInformation(definition.FieldDefinitions, definition.IndexDefinitions, 1, true, Names);
    EXPECT_EQ(definition.IndexDefinitions[0].KeyFieldCount, 0);
    EXPECT_EQ(definition.IndexDefinitions[0].KeySize, 0);
}

class TableCreationTest : public DataFileTest {};

TEST_F(TableCreationTest, TheFriendsTableStartsWithExactlyTheseFiles) {
    TSessionSettings settings;
    const std::string tableDirectory = dir / "table/";
    std::filesystem::create_directory(tableDirectory);
    TTableDefinition definition = GivenFriendsDefinition();
    definition.UserMajorVersion = 1;
    // The definition is checked before CreateTable, so creation receives derived sizes and
    // offsets, as a caller would give it.
    CheckNewTableDefinition(definition, {tableDirectory, "base"});
    {
        // Scoped so the table is closed and its files are complete before their bytes are read
        // below.
        TDataTable table(settings, tableDirectory, "base");
        table.SetExclusive(true);
        table.CreateTable(definition);
        table.CloseTable(false);
    }
    // The data file: what the data file writes for the prepared definitions, but for the time.
    CreateWritten(FriendsDefinitions());
    std::string expected = FileBytes();
    std::string actual = testing_files::ReadWholeFile(tableDirectory + "base.DAT");
    // Asserted first, so the replaces below cannot run past the end of a short file.
    ASSERT_EQ(actual.size(), expected.size());
    // Eight bytes at offset 27 are cleared in both images so that only the time of writing may
    // differ.
    constexpr std::size_t lastUpdated = 27;
    actual.replace(lastUpdated, 8, 8, '\0');
    expected.replace(lastUpdated, 8, 8, '\0');
    EXPECT_EQ(actual, expected);

    const std::string index = testing_files::ReadWholeFile(tableDirectory + "base.IDX");
    ASSERT_EQ(index.size(), static_cast<std::size_t>(IndexHeaderSize));
    EXPECT_EQ(LoadLE(index, 0, 4), 1u);     // LastUpdateStamp
    EXPECT_EQ(LoadLE(index, 8, 1), 5u);     // VersionNum
    // The index file is only its header: page 1 is the next to be used, so no page exists yet.
    EXPECT_EQ(LoadLE(index, 9, 4), 1u);     // NextPhysicalPageNumber: no pages
    EXPECT_EQ(LoadLE(index, 13, 1), 0u);    // IndexCount
    EXPECT_EQ(LoadLE(index, 3978, 1), 1u);  // NoPrimaryIndex
    // Index definitions start at offset 14, right after IndexCount at 13, and take 120 bytes each.
    // Slot 31 is at 3734 and slot 32 at 3854, ending at 3974 before NoPrimaryIndex at 3978.
    const auto slot = [&](int n) { return 14 + 120 * static_cast<std::size_t>(n); };
    EXPECT_EQ(LoadLE(index, slot(0) + 31, 2), 0u);  // no primary key
    EXPECT_EQ(index.substr(slot(31) + 1, 11), "Sys Deleted");
    EXPECT_EQ(LoadLE(index, slot(31) + 31, 2), 5u);
    EXPECT_EQ(index.substr(slot(32) + 1, 8), "Sys Text");
    EXPECT_EQ(LoadLE(index, slot(32) + 31, 2), 68u);
    EXPECT_EQ(LoadLE(index, slot(32) + 36, 1), 3u);  // Compression

    const std::string blob = testing_files::ReadWholeFile(tableDirectory + "base.BLB");
    ASSERT_EQ(blob.size(), static_cast<std::size_t>(BlobHeaderSize));
    EXPECT_EQ(LoadLE(blob, 0, 4), 1u);   // LastUpdateStamp
    EXPECT_EQ(LoadLE(blob, 8, 1), 5u);   // VersionNum
    // No free block (0), and block 1 is the first the BLOB file will add, matching a file that is
    // only its header.
    EXPECT_EQ(LoadLE(blob, 9, 4), 0u);   // NextFreeBlockNumber
    EXPECT_EQ(LoadLE(blob, 13, 4), 1u);  // NextPhysicalBlockNumber

    TDataTable table(settings, tableDirectory, "base");
    table.OpenTable();
    // The three files as created must pass the same header check the damaged cases fail.
    EXPECT_NO_THROW(table.CheckHeaders());
    table.CloseTable(false);
}

TEST_F(TableCreationTest, DamagedFilesFailTheirHeaderCheckNamingTheTable) {
    TSessionSettings settings;
    struct TCase {
        const char* What;
        std::string_view Extension;
        std::function<void(std::string&)> Damage;
        int Code;
    };
    const TCase cases[] = {
        {"a partial record", DataFileExtension, [](std::string& b) { b += std::string(100, 'x'); }, 8961},
        {"a record the header does not count", DataFileExtension, [](std::string& b) { b += std::string(385, '\0'); },
         8961},
        {"a free slot beyond the last", DataFileExtension, [](std::string& b) { StoreLE(b, 9, 1, 4); }, 8961},
        {"another data file version", DataFileExtension, [](std::string& b) { b[8] = 4; }, 12035},
        {"an index page the file lacks", IndexFileExtension, [](std::string& b) { StoreLE(b, 9, 2, 4); }, 8961},
        {"another index file version", IndexFileExtension, [](std::string& b) { b[8] = 6; }, 12035},
        {"a BLOB block the file lacks", BlobFileExtension, [](std::string& b) { StoreLE(b, 13, 3, 4); }, 8961},
        {"another BLOB file version", BlobFileExtension, [](std::string& b) { b[8] = 0; }, 12035},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTableDefinition definition = GivenFriendsDefinition();
        // Each case creates the table again and then damages exactly one of its files.
        CheckNewTableDefinition(definition, {dir.Path(), "base"});
        {
            TDataTable table(settings, dir.Path(), "base");
            table.SetExclusive(true);
            table.CreateTable(definition);
            table.CloseTable(false);
        }
        const std::string path = GetTableFilePath(dir.Path(), "base", c.Extension);
        std::string bytes = testing_files::ReadWholeFile(path);
        c.Damage(bytes);
        testing_files::WriteWholeFile(path, bytes);

        TDataTable table(settings, dir.Path(), "base");
        table.SetExclusive(true);
        // Opening succeeds despite the damage; only CheckHeaders finds it, and the error it raises
        // must name the table.
        table.OpenTable();
        const TRaised raised = Raised([&] { table.CheckHeaders(); });
        EXPECT_EQ(raised.Code, c.Code);
        EXPECT_EQ(raised.Table, "base");
        table.CloseTable(false);
        EXPECT_EQ(testing_files::ReadWholeFile(path), bytes);  // nothing written to a table that failed its check
    }
}

}  // namespace
}  // namespace strata::testing_table
