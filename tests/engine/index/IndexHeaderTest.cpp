// The index file's header: a new file's image, the check on open against damaged headers,
// the definition operations and their errors, emptying, change detection and encryption.
#include "engine/format/FieldSubTypes.h"
#include "support/Scrambler.h"
#include "support/SupportSettings.h"
#include "tests/engine/index/IndexFileFixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace strata::index_testing {
namespace {

// Reads the header's bytes straight from the file, bypassing TIndexFile, so a test sees exactly
// what is on disk; the read is not checked for success.
TIndexHeader ReadHeaderBytes(const std::string& path) {
    TIndexHeader header;
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    return header;
}

// Opening with in and out together keeps the file from being truncated, so only the header bytes
// at offset 0 are overwritten and the pages after them stay.
void WriteHeaderBytes(const std::string& path, const TIndexHeader& header) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
}

// A new file holds only its 4096-byte header; IndexCount counts secondary indexes and so is 0, and
// the empty primary index that the fixture adds leaves NoPrimaryIndex set, with only the
// record-status and text slots defined.
TEST_F(IndexFileTest, NewFileHasOnlyTheEnginesOwnIndexes) {
    file->WriteHeader(true);
    EXPECT_EQ(std::filesystem::file_size(FileName()), 4096u);
    const TIndexHeader header = ReadHeaderBytes(FileName());
    EXPECT_EQ(header.LastUpdateStamp, 1);
    EXPECT_EQ(header.VersionNum, 5);
    EXPECT_EQ(header.NextPhysicalPageNumber, 1);
    EXPECT_EQ(header.IndexCount, 0);
    EXPECT_EQ(header.ActualRecordCount, 0);
    EXPECT_EQ(header.NoPrimaryIndex, 1);
    EXPECT_EQ(header.HeaderModified, 1);  // written as it stood
    const TIndexDefinition& recordStatus = header.IndexDefinitions[RecordStatusIndexSlot];
    EXPECT_EQ(recordStatus.IndexName.Get(), "Sys Deleted");
    EXPECT_EQ(recordStatus.KeySize, 5);
    EXPECT_EQ(recordStatus.Compression, icNone);
    const TIndexDefinition& text = header.IndexDefinitions[TextIndexSlot];
    EXPECT_EQ(text.IndexName.Get(), "Sys Text");
    EXPECT_EQ(text.KeySize, 68);
    EXPECT_EQ(text.Compression, icFull);

    // The unforced write returns false here and, since the forced one that follows yields stamp 2,
    // it writes nothing; the forced write stores HeaderModified as it then stands, 0.
    EXPECT_FALSE(file->WriteHeader(false));
    EXPECT_TRUE(file->WriteHeader(true));
    EXPECT_EQ(ReadHeaderBytes(FileName()).HeaderModified, 0);
    EXPECT_EQ(ReadHeaderBytes(FileName()).LastUpdateStamp, 2);
}

// The fields of the stand-in table the header tests index.
struct TTableFields {
    // Field numbers for the damages and the definition errors to use, with the table so that the
    // lambdas can build definitions over it.
    const TTestTable* Table;
    std::uint16_t Code, Name, Photo, Notes, Age, Long;
};

// A table with a primary index, two secondary indexes and a text index, written and closed.
class IndexHeaderCheckTest : public IndexFileTest {
protected:
    // The fields are added before the base SetUp, so the index file is created over a table that
    // already has them; a primary index, ByName in slot 1, ByAge in slot 2 and a text index over
    // Notes are then defined, and Reopen writes and checks them before the file is closed so that
    // each test opens the file from disk itself.
    void SetUp() override {
        fields = {&table,
                  table.AddStringField("Code", 24),
                  table.AddStringField("Name", 24),
                  table.AddBlobField("Photo", stGraphic),
                  table.AddBlobField("Notes", stMemo),
                  table.AddIntegerField("Age"),
                  table.AddStringField("Long", 250)};
        IndexFileTest::SetUp();
        file->AddPrimaryIndex(MakeIndexDefinition(table, "", {fields.Code}, {.Unique = true}));
        file->AddSecondaryIndex(MakeIndexDefinition(table, "ByName", {fields.Name}, {.Compression = icFull}));
        file->AddSecondaryIndex(MakeIndexDefinition(table, "ByAge", {fields.Age}, {}));
        TIndexDefinition text = file->GetIndexDefinition(TextIndexSlot);
        text.KeyFieldCount = 1;
        text.KeyFields[0] = fields.Notes;
        file->SetIndexDefinition(TextIndexSlot, text);
        Reopen();
        file->CloseFile();
    }

    TTableFields fields{};
};

TIndexDefinition& Slot(TIndexHeader& header, int slot) { return header.IndexDefinitions[slot]; }

struct THeaderDamage {
    const char* Name;
    std::function<void(TIndexHeader&, const TTableFields&)> Damage;
    int Code;
};

// Each entry changes one value of the valid header image, then the error code the check must
// raise; the " byname" case shows that the leading space and the case do not keep it apart from
// slot 1's "ByName".
const THeaderDamage HeaderDamages[] = {
    {"another version", [](TIndexHeader& h, auto&) { h.VersionNum = 4; }, STRATA_OLDVERSION},
    {"more than 30 secondary indexes", [](TIndexHeader& h, auto&) { h.IndexCount = 31; }, STRATA_HEADERCORRUPT},
    {"more indexes than slots", [](TIndexHeader& h, auto&) { h.IndexCount = 33; }, STRATA_HEADERCORRUPT},
    {"no pages before the first", [](TIndexHeader& h, auto&) { h.NextPhysicalPageNumber = 0; }, STRATA_HEADERCORRUPT},
    {"a named primary index", [](TIndexHeader& h, auto&) { Slot(h, 0).IndexName.Set("P"); }, STRATA_HEADERCORRUPT},
    {"a primary index that is not unique", [](TIndexHeader& h, auto&) { Slot(h, 0).Unique = 0; }, STRATA_HEADERCORRUPT},
    {"a name starting with a digit", [](TIndexHeader& h, auto&) { Slot(h, 1).IndexName.Set("1Name"); }, STRATA_HEADERCORRUPT},
    {"two names differing in case only", [](TIndexHeader& h, auto&) { Slot(h, 2).IndexName.Set(" byname"); }, STRATA_HEADERCORRUPT},
    {"17 key fields", [](TIndexHeader& h, auto&) { Slot(h, 1).KeyFieldCount = 17; }, STRATA_HEADERCORRUPT},
    {"a field after an empty field slot",
     [](TIndexHeader& h, auto&) {
         // Copies the first key field into the second place and zeroes the first, so the count of
         // 1 now points at an empty slot.
         Slot(h, 1).KeyFields[1] = Slot(h, 1).KeyFields[0].Load();
         Slot(h, 1).KeyFields[0] = 0;
     },
     STRATA_HEADERCORRUPT},
    {"a field that does not exist", [](TIndexHeader& h, auto&) { Slot(h, 1).KeyFields[0] = 99; }, STRATA_HEADERCORRUPT},
    {"a BLOB key field", [](TIndexHeader& h, const TTableFields& f) { Slot(h, 1).KeyFields[0] = f.Photo; }, STRATA_HEADERCORRUPT},
    {"key fields over 522 bytes",
     [](TIndexHeader& h, const TTableFields& f) {
         TIndexDefinition& d = Slot(h, 1);
         d.KeyFieldCount = 3;
         for (int i = 0; i < 3; ++i) d.KeyFields[i] = f.Long;
         // Three 250-character fields come to 3 × 252 + 4 = 760 bytes, well over 522.
         d.KeySize = 3 * 252 + 4;
     },
     STRATA_HEADERCORRUPT},
    {"a key size the fields do not make", [](TIndexHeader& h, auto&) { Slot(h, 2).KeySize = 600; }, STRATA_HEADERCORRUPT},
    {"an unknown compression", [](TIndexHeader& h, auto&) { Slot(h, 1).Compression = 4; }, STRATA_HEADERCORRUPT},
    {"a root past the last page", [](TIndexHeader& h, auto&) { Slot(h, 1).RootPageNumber = 1; }, STRATA_HEADERCORRUPT},
    {"a negative free chain", [](TIndexHeader& h, auto&) { Slot(h, 0).NextFreePageNumber = -5; }, STRATA_HEADERCORRUPT},
    {"a data root past the last page", [](TIndexHeader& h, auto&) { Slot(h, 32).DataRootPageNumber = 7; }, STRATA_HEADERCORRUPT},
    {"a text index over a number", [](TIndexHeader& h, const TTableFields& f) { Slot(h, 32).KeyFields[0] = f.Age; }, STRATA_HEADERCORRUPT},
    {"a record-status key of another size", [](TIndexHeader& h, auto&) { Slot(h, 31).KeySize = 600; }, STRATA_HEADERCORRUPT},
};

// The parameter indexes HeaderDamages, so each damage runs as its own test over a file freshly
// made by SetUp.
class HeaderDamageTest : public IndexHeaderCheckTest, public ::testing::WithParamInterface<int> {};

// Open and check run inside the same action, so an error from either is caught, and it must name
// the table "people".
TEST_P(HeaderDamageTest, IsRefusedWithTheTablesName) {
    const THeaderDamage& damage = HeaderDamages[GetParam()];
    TIndexHeader header = ReadHeaderBytes(FileName());
    damage.Damage(header, fields);
    WriteHeaderBytes(FileName(), header);
    const TRaised raised = RaisedBy([&] {
        file->OpenFile();
        file->CheckHeader();
    });
    EXPECT_EQ(raised.Code, damage.Code) << damage.Name;
    EXPECT_EQ(raised.Table, "people");
}

// Test names come from the descriptions through TestCaseName, "another version" becoming
// "another_version".
INSTANTIATE_TEST_SUITE_P(Damages, HeaderDamageTest, ::testing::Range(0, static_cast<int>(std::size(HeaderDamages))),
                         [](const auto& info) { return TestCaseName(HeaderDamages[info.param].Name); });

// At 100 bytes the file is shorter than its header, so opening fails with a read error and leaves
// the file closed.
TEST_F(IndexHeaderCheckTest, CutHeaderIsAReadError) {
    std::filesystem::resize_file(FileName(), 100);
    EXPECT_EQ(RaisedBy([&] { file->OpenFile(); }).Code, STRATA_READERR);
    EXPECT_FALSE(file->GetIsOpen());
}

// The count of 2 is ByName and ByAge alone; "BYNAME" is found with case ignored, while "ByCode" is
// not, since the primary index has no name.
TEST_F(IndexHeaderCheckTest, IntactHeaderPassesAndKeepsItsDefinitions) {
    file->OpenFile();
    EXPECT_NO_THROW(file->CheckHeader());
    EXPECT_EQ(file->GetIndexCount(), 2);
    EXPECT_FALSE(file->GetNoPrimaryIndex());
    EXPECT_TRUE(file->GetKeyUnique(0));
    EXPECT_TRUE(file->IndexExists("BYNAME"));
    EXPECT_FALSE(file->IndexExists("ByCode"));
}

// An action on the opened file, the code it must raise, and the field and index names the error
// must carry.
struct TDefinitionError {
    const char* Name;
    std::function<void(TIndexFile&, const TTableFields&)> Act;
    int Code;
    std::string Field;
    std::string Index;
};

const TDefinitionError DefinitionErrors[] = {
    {"a second primary index",
     [](TIndexFile& file, const TTableFields& f) {
         // SetUp already gave the table a primary index, so a second one is a redefinition.
         file.AddPrimaryIndex(MakeIndexDefinition(*f.Table, "", {f.Name}, {.Unique = true}));
     },
     STRATA_PRIMARYKEYREDEFINE, "", ""},
    {"17 key fields",
     [](TIndexFile& file, const TTableFields& f) {
         TIndexDefinition d = MakeIndexDefinition(*f.Table, "Many", {f.Name}, {});
         // The count is raised past the fields actually set, to more key fields than an index may
         // have.
         d.KeyFieldCount = 17;
         file.AddSecondaryIndex(d);
     },
     STRATA_INDEXLIMIT, "", ""},
    {"an empty name",
     [](TIndexFile& file, const TTableFields& f) { file.AddSecondaryIndex(MakeIndexDefinition(*f.Table, "  ", {f.Name}, {})); },
     STRATA_INDEXNAMEREQUIRED, "", ""},
    {"a name starting with a digit",
     [](TIndexFile& file, const TTableFields& f) { file.AddSecondaryIndex(MakeIndexDefinition(*f.Table, "2nd", {f.Name}, {})); },
     STRATA_INVALIDINDEXNAME, "", "2nd"},
    {"a name in use",
     [](TIndexFile& file, const TTableFields& f) { file.AddSecondaryIndex(MakeIndexDefinition(*f.Table, " BYAGE", {f.Name}, {})); },
     STRATA_INDEXEXISTS, "", " BYAGE"},
    {"a BLOB key field",
     [](TIndexFile& file, const TTableFields& f) {
         file.AddSecondaryIndex(MakeIndexDefinition(*f.Table, "ByPhoto", {f.Photo}, {}));
     },
     STRATA_SEARCHCOLREQD, "Photo", "ByPhoto"},
    {"a BLOB primary key field",
     [](TIndexFile& file, const TTableFields& f) {
         // Clearing the primary index first lets the add pass the redefinition check and reach the
         // BLOB check, which names the index "Primary".
         file.SetNoPrimaryIndex(true);
         file.AddPrimaryIndex(MakeIndexDefinition(*f.Table, "", {f.Photo}, {.Unique = true}));
     },
     STRATA_SEARCHCOLREQD, "Photo", "Primary"},
    {"a 31st secondary index",
     [](TIndexFile& file, const TTableFields& f) {
         // ByName and ByAge already take two places, so Index3 onwards are added until Index31,
         // the 31st secondary index, is refused.
         for (int i = 3; i <= 31; ++i)
             file.AddSecondaryIndex(MakeIndexDefinition(*f.Table, "Index" + std::to_string(i), {f.Name}, {}));
     },
     STRATA_INDEXLIMIT, "", ""},
};

class DefinitionErrorTest : public IndexHeaderCheckTest, public ::testing::WithParamInterface<int> {};

// Beyond the code and its contexts, a refused definition must leave a header that still passes its
// check and holds no more than MaxSecondaryIndexes; the database context is the directory's path.
TEST_P(DefinitionErrorTest, IsRefusedWithItsContexts) {
    const TDefinitionError& error = DefinitionErrors[GetParam()];
    file->OpenFile();
    const TRaised raised = RaisedBy([&] { error.Act(*file, fields); });
    EXPECT_EQ(raised.Code, error.Code) << error.Name;
    EXPECT_EQ(raised.Field, error.Field);
    EXPECT_EQ(raised.Index, error.Index);
    EXPECT_EQ(raised.Table, "people");
    EXPECT_EQ(raised.Database, dir.Path());
    EXPECT_LE(file->GetIndexCount(), MaxSecondaryIndexes);
    EXPECT_NO_THROW(file->CheckHeader());
}

INSTANTIATE_TEST_SUITE_P(Definitions, DefinitionErrorTest,
                         ::testing::Range(0, static_cast<int>(std::size(DefinitionErrors))),
                         [](const auto& info) { return TestCaseName(DefinitionErrors[info.param].Name); });

// Clearing the primary index leaves slot 0 with key size 0; adding one without fields keeps the
// table without a primary index, while adding one with fields sets it, unique and with its given
// name "Ignored" dropped.
TEST_F(IndexHeaderCheckTest, PrimaryIndexWithoutFieldsMeansNone) {
    file->OpenFile();
    file->SetNoPrimaryIndex(true);
    EXPECT_EQ(file->GetIndexDefinition(0).KeySize, 0);
    file->AddPrimaryIndex(TIndexDefinition{});
    EXPECT_TRUE(file->GetNoPrimaryIndex());
    file->AddPrimaryIndex(MakeIndexDefinition(table, "Ignored", {fields.Age}, {.Unique = true}));
    EXPECT_FALSE(file->GetNoPrimaryIndex());
    EXPECT_EQ(file->GetIndexDefinition(0).IndexName.Get(), "");
    EXPECT_TRUE(file->GetKeyUnique(0));
    EXPECT_NO_THROW(file->CheckHeader());
}

}  // namespace
}  // namespace strata::index_testing

namespace strata::index_testing {
namespace {

class IndexDefinitionsTest : public IndexFileTest {
protected:
    void SetUp() override {
        // Added before the base SetUp, so the file is created over a table that already has the
        // field.
        name = table.AddStringField("Name", 24);
        IndexFileTest::SetUp();
    }

    void AddIndex(const char* indexName) {
        file->AddSecondaryIndex(MakeIndexDefinition(table, indexName, {name}, {.Compression = icNone}));
    }

    // Names repeat every 37 records, so within the 300 records each name recurs, and the record ID
    // keeps the keys apart.
    std::vector<std::uint8_t> KeyOf(std::uint8_t slot, int record) {
        return MakeStringKey(table, file->GetIndexDefinition(slot), {"Name" + std::to_string(record % 37)}, record);
    }

    void Fill(std::uint8_t slot) {
        for (int record = 1; record <= KeysPerIndex; ++record) Insert(slot, KeyOf(slot, record), record);
    }

    void Empty(std::uint8_t slot) {
        for (int record = 1; record <= KeysPerIndex; ++record) Remove(slot, KeyOf(slot, record));
    }

    // Every key must be found and point back to the record it was inserted for.
    bool HoldsAllKeys(std::uint8_t slot) {
        for (int record = 1; record <= KeysPerIndex; ++record) {
            TIndexPath path = PathOf(slot);
            std::int32_t found = 0;
            if (!SearchIndexKeys(*file, path, KeyOf(slot, record).data(), &found) || found != record) return false;
        }
        return true;
    }

    static constexpr int KeysPerIndex = 300;  // three leaves and a root each
    std::uint16_t name = 0;
};

// Slots 1 to 4 hold A to D; deleting D and then B moves C down to slot 2 and puts B's definition,
// with its free chain, in slot 3, the first unused slot, while slot 4 keeps D's chain; E, added
// later into slot 3, takes over B's chain, so filling it needs no new pages.
TEST_F(IndexDefinitionsTest, DeletedIndexTakesItsFreeChainToTheFirstUnusedSlot) {
    for (const char* indexName : {"A", "B", "C", "D"}) AddIndex(indexName);
    for (std::uint8_t slot = 1; slot <= 4; ++slot) Fill(slot);
    Empty(4);
    const std::int32_t chainOfD = file->GetIndexDefinition(4).NextFreePageNumber;
    file->DeleteIndex(4, true);
    Empty(2);
    const std::int32_t chainOfB = file->GetIndexDefinition(2).NextFreePageNumber;
    ASSERT_NE(chainOfB, 0);
    file->DeleteIndex(2, true);

    EXPECT_EQ(file->GetIndexCount(), 2);
    EXPECT_EQ(file->GetIndexDefinition(2).IndexName.Get(), "C");
    EXPECT_EQ(file->GetIndexDefinition(3).IndexName.Get(), "B");
    EXPECT_EQ(file->GetIndexDefinition(3).NextFreePageNumber, chainOfB);
    EXPECT_EQ(file->GetIndexDefinition(4).NextFreePageNumber, chainOfD);
    EXPECT_FALSE(file->IndexExists("b"));
    EXPECT_TRUE(file->IndexExists("c"));
    EXPECT_TRUE(HoldsAllKeys(2));  // its cached pages moved with it
    ASSERT_NO_THROW(CheckIndexFilePages(*file));

    Reopen();
    EXPECT_TRUE(HoldsAllKeys(2));
    ASSERT_NO_THROW(CheckIndexFilePages(*file));
    // Counted after the reopen, so the fill of E below can be compared against it.
    const std::int32_t pagesBefore = file->GetPhysicalPagesUsed();
    AddIndex("E");
    EXPECT_EQ(file->GetIndexDefinition(3).NextFreePageNumber, chainOfB);
    Fill(3);
    EXPECT_EQ(file->GetPhysicalPagesUsed(), pagesBefore);  // B's pages served E
    EXPECT_TRUE(HoldsAllKeys(3));
    ASSERT_NO_THROW(CheckIndexFilePages(*file));
}

// Clearing cuts the file back to its header and zeroes the page count, the record count, the roots
// and the free chains, and marks the header modified; the definitions stay, so the index can be
// filled again and survives a reopen.
TEST_F(IndexDefinitionsTest, ClearHeaderEmptiesEveryIndexAndKeepsTheDefinitions) {
    AddIndex("A");
    Fill(1);
    // A nonzero record count, so that clearing has one to reset.
    file->SetActualRecordCount(KeysPerIndex);
    Flush();
    file->ClearHeader();
    EXPECT_EQ(std::filesystem::file_size(FileName()), 4096u);
    EXPECT_EQ(file->GetPhysicalPagesUsed(), 0);
    EXPECT_EQ(file->GetActualRecordCount(), 0);
    EXPECT_EQ(file->GetRootPageNumber(1), 0);
    EXPECT_EQ(file->GetIndexDefinition(1).NextFreePageNumber, 0);
    EXPECT_TRUE(file->GetHeaderModified());
    EXPECT_TRUE(file->IndexExists("A"));
    Fill(1);
    EXPECT_TRUE(HoldsAllKeys(1));
    Reopen();
    EXPECT_TRUE(HoldsAllKeys(1));
    EXPECT_NO_THROW(CheckIndexFilePages(*file));
}

// Two TIndexFile objects open the same file; once the first writes a changed header, the second's
// check finds the newer stamp and takes the header's values, and a second check finds nothing new.
TEST_F(IndexDefinitionsTest, AnotherOpenerSeesTheNewStamp) {
    Flush();
    file->CloseFile();
    TIndexFile first(table);
    TIndexFile second(table);
    for (TIndexFile* opener : {&first, &second}) {
        opener->SetFileName(FileName());
        opener->OpenFile();
    }
    EXPECT_FALSE(second.CheckForChanges());
    first.SetActualRecordCount(5);
    first.WriteHeader(false);
    EXPECT_TRUE(second.CheckForChanges());
    EXPECT_EQ(second.GetActualRecordCount(), 5);
    EXPECT_EQ(second.GetLastUpdateStamp(), first.GetLastUpdateStamp());
    EXPECT_FALSE(second.CheckForChanges());
}

TEST_F(IndexDefinitionsTest, EncryptedTableScramblesHeaderAndPages) {
    table.Encrypted = true;
    AddIndex("A");
    Fill(1);
    Reopen();
    EXPECT_TRUE(HoldsAllKeys(1));
    EXPECT_NO_THROW(CheckIndexFilePages(*file));

    const std::string bytes = testing_files::ReadWholeFile(FileName());
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(file->GetFileSize()));
    std::string header = bytes.substr(0, IndexHeaderSize);
    // Scrambled on disk, the byte at offset 8 no longer equals IndexFileVersion.
    EXPECT_NE(static_cast<std::uint8_t>(header[8]), IndexFileVersion);
    DecryptBuffer(header.data(), IndexHeaderSize, SupportSettings().DataKey);
    TIndexHeader image = file->GetHeader();
    // The byte at offset 3979 is taken as HeaderModified, so the comparison covers the rest of the
    // header against the image in memory.
    image.HeaderModified = static_cast<std::uint8_t>(header[3979]);  // as it stood when written
    EXPECT_EQ(std::memcmp(header.data(), &image, IndexHeaderSize), 0);
    // The 300 keys need a root above the leaves, so slot 1's root page, decrypted with the same
    // key, starts with the type ptRootUpper.
    std::string root = bytes.substr(static_cast<std::size_t>(PageOffset(file->GetRootPageNumber(1))), IndexPageSize);
    DecryptBuffer(root.data(), IndexPageSize, SupportSettings().DataKey);
    EXPECT_EQ(root[0], ptRootUpper);
}

}  // namespace
}  // namespace strata::index_testing
