// The whole-table check on a sound table and on tables damaged, byte by byte in the closed
// files, in each of their three files: each damage is reported naming its file and place, and
// the check neither throws nor runs forever on loops and links out of the file.
#include "engine/format/FieldValues.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/format/TableFileNames.h"
#include "engine/verify/TableVerify.h"
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/engine/table/FriendsTable.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace strata::testing_cursor {
namespace {

using TBytes = std::vector<std::uint8_t>;

constexpr std::uint16_t NameField = 1;
constexpr std::uint16_t AmountField = 2;
constexpr std::uint16_t PhotoField = 3;
constexpr std::uint8_t ByNameSlot = 1;

// Name, Amount (the primary index) and Photo; the secondary index "ByName" keeps its keys
// uncompressed, so that a test can find a key's bytes in its page.
TTableDefinition PhotoTableDefinition() {
    TTableDefinition definition;
    definition.FieldDefinitions = testing_table::Prepared({
        EncodeFieldDefinition("Name", ftString, 20),
        EncodeFieldDefinition("Amount", ftInteger, 0),
        EncodeFieldDefinition("Photo", ftGraphic, 0),
    });
    definition.IndexDefinitions[PrimaryIndexSlot].KeyFields[0] = AmountField;
    TIndexDefinition& byName = definition.IndexDefinitions[ByNameSlot];
    byName.IndexName.Set("ByName");
    byName.KeyFields[0] = NameField;
    byName.Compression = icNone;
    definition.IndexCount = 1;
    VerifyIndexInformation(definition.FieldDefinitions, definition.IndexDefinitions, definition.IndexCount, false,
                           {"", "base"});
    return definition;
}

// Six records "n1" ... "n6" in slots 1 ... 6, the first four with a photo of three blocks;
// then "n2" and "n5" deleted, so that slot 5 heads the chain of deleted slots (5 -> 2) and
// the photo of slot 2 lies on the BLOB file's free chain.
class TableVerifyTest : public CursorTest {
protected:
    TableVerifyTest() : CursorTest(PhotoTableDefinition()) {}

    // SetUp builds the sound table the tests damage: it appends six records, deletes two, and
    // records the block and page numbers that the damage offsets need, all through one cursor.
    void SetUp() override {
        TDataCursor& cursor = OpenCursor();
        // RecordSize is kept because SlotOffset still needs it after the cursor is closed.
        RecordSize = cursor.GetRecordSize();
        for (std::int32_t amount = 1; amount <= 6; ++amount) {
            TBytes record(RecordSize);
            cursor.InitRecord(record);
            const std::string name = "n" + std::to_string(amount);
            cursor.PutField(NameField, record, false, false,
                            {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
            // The amount is stored as its four raw bytes in this machine's order.
            cursor.PutField(AmountField, record, false, false, {reinterpret_cast<const std::uint8_t*>(&amount), 4});
            if (amount <= 4) {
                // Each photo is filled with its own amount, so the photos of different records
                // differ byte for byte.
                const TBytes photo(1000, static_cast<std::uint8_t>(amount));
                ASSERT_EQ(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, false), STRATA_NONE);
                ASSERT_EQ(cursor.PutBlob(PhotoField, record, false, photo, 0), STRATA_NONE);
            }
            cursor.AppendRecord(record, true);
            // The reference is read back from the record as it was appended; its first block
            // number is where the BLOB damages are aimed.
            if (amount == 1)
                FirstPhoto = GetBlobReference(cursor.GetCurrentRecordBuffer(), cursor.GetFieldDefinition(PhotoField));
        }
        // Slot 2 is deleted before slot 5, which is why slot 5 heads the chain and links on to
        // slot 2.
        for (const std::int32_t gone : {2, 5}) {
            TBytes record(RecordSize);
            cursor.SetToBegin();
            // Each search starts again from the beginning. The loop stops on the wanted record or
            // when reading fails, so the assertion below catches a record that was not found.
            while (cursor.GetNextRecord(record) == STRATA_NONE && Amount(cursor, record) != gone) {
            }
            ASSERT_EQ(Amount(cursor, record), gone);
            cursor.DeleteRecord(record, true);
        }
        // Both root page numbers are read while the table is open. The right-link damage writes
        // the primary root into a "ByName" leaf, so that the link points into another index.
        ByNameRoot = cursor.GetTable()->GetIndexFile().GetRootPageNumber(ByNameSlot);
        PrimaryRoot = cursor.GetTable()->GetIndexFile().GetRootPageNumber(PrimaryIndexSlot);
        // The cursor is closed before any test runs, so Patch and Verify always work on closed
        // files.
        cursor.CloseCursor(false);
        // BlockOffset counts blocks from 1, so a first block number above zero shows that the
        // photo was stored.
        ASSERT_GT(FirstPhoto.FirstBlockNumber, 0);
    }

    static std::int32_t Amount(TDataCursor& cursor, TBytes& record) {
        std::int32_t amount = 0;
        bool isNull = true;
        cursor.GetField(AmountField, record, isNull, {reinterpret_cast<std::uint8_t*>(&amount), 4});
        // -1 stands for a null Amount, which no record made in SetUp has, so the search loop
        // cannot take it for a wanted amount.
        return isNull ? -1 : amount;
    }

    std::vector<TTableProblem> Verify() {
        // Each call opens the files afresh in read-only mode, so verifying sees exactly the bytes
        // on disk and writes nothing back.
        TDataTable table(session->GetSettings(), dir.Path(), "base");
        table.SetReadOnly(true);
        table.OpenTable();
        std::vector<TTableProblem> problems;
        // If VerifyTable throws, this records a failure and leaves the list empty, so the damage
        // test also reports the damage as not found.
        EXPECT_NO_THROW(problems = VerifyTable(table));
        table.CloseTable(false);
        return problems;
    }

    // Overwrites bytes in place. Opening with in and out together keeps the rest of the file,
    // where out alone would truncate it.
    void Patch(std::string_view extension, std::int64_t offset, const TBytes& bytes) {
        std::fstream file(GetTableFilePath(dir.Path(), "base", extension),
                          std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        file.seekp(offset);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // good() turns false if either the seek or the write failed.
        ASSERT_TRUE(file.good());
    }
    static TBytes Int32(std::int32_t value) {
        TBytes bytes(4);
        std::memcpy(bytes.data(), &value, 4);  // the files are little-endian, as this machine
        return bytes;
    }

    std::int64_t SlotOffset(std::int32_t slot) const {
        // The data file holds its header, then one field definition for each of the three fields,
        // then fixed-size records from slot 1 on. For example, slot 3 starts at DataHeaderSize + 3
        // * FieldDefinitionSize + 2 * RecordSize.
        return DataHeaderSize + FieldDefinitionSize * 3 + static_cast<std::int64_t>(slot - 1) * RecordSize;
    }
    // Index pages are numbered from 0, with page 0 at the very start of the file.
    static std::int64_t PageOffset(std::int32_t page) { return page * IndexPageSize; }
    // BLOB blocks are numbered from 1, each 512 bytes, right after the BLOB header: block 1 starts
    // at BlobHeaderSize and block 3 at BlobHeaderSize + 1024.
    static std::int64_t BlockOffset(std::int32_t block) { return BlobHeaderSize + (block - 1) * 512; }

    std::size_t RecordSize = 0;
    TBlobReference FirstPhoto;
    std::int32_t ByNameRoot = 0;
    std::int32_t PrimaryRoot = 0;
};

// Formats the problems for a failure message, one "file: text" per line, or " none" when the list
// is empty.
std::string Listed(const std::vector<TTableProblem>& problems) {
    std::string text;
    for (const TTableProblem& problem : problems) text += "\n  " + problem.File + ": " + problem.Text;
    return text.empty() ? " none" : text;
}

TEST_F(TableVerifyTest, ASoundTableHasNoProblems) {
    const std::vector<TTableProblem> problems = Verify();
    EXPECT_TRUE(problems.empty()) << Listed(problems);
}

TEST_F(TableVerifyTest, DamageInEachFileIsReportedWithItsPlace) {
    // The expected texts are built from the actual block and page numbers, since those depend on
    // how SetUp laid the table out.
    const std::string block = "block " + std::to_string(FirstPhoto.FirstBlockNumber);
    const std::string byNamePage = "page " + std::to_string(ByNameRoot);
    struct TDamage {
        const char* what;
        std::string_view extension;
        std::int64_t offset;
        TBytes bytes;
        const char* file;
        std::vector<std::string> mentions;
    };
    // Each entry names what it damages, its file, the offset and the new bytes, then the file and
    // text fragments that a single reported problem must all contain. The deleted flag is a slot's
    // first byte, and a deleted slot's link follows it at offset 1.
    const std::vector<TDamage> damages = {
        {"a live slot's deleted flag", DataFileExtension, SlotOffset(3), {7}, "data", {"slot 3", "deleted flag 7"}},
        {"a deleted slot's link out of the file", DataFileExtension, SlotOffset(5) + 1, Int32(99), "data",
         {"chain of deleted slots", "slot 5 links to slot 99"}},
        {"a deleted slot linking to itself", DataFileExtension, SlotOffset(5) + 1, Int32(5), "data",
         {"slot 5 links to slot 5 again"}},
        {"the data header's slot count", DataFileExtension, 13, Int32(50), "data", {"header"}},
        {"the index header's count of live records", IndexFileExtension, 3974, Int32(40), "index",
         {"header", "counts 40 live records"}},
        {"a leaf's right link", IndexFileExtension, PageOffset(ByNameRoot) + 7, Int32(PrimaryRoot), "index",
         {"index 'ByName'", "base.IDX, index slot", byNamePage, "right link"}},
        // The first key of "ByName" is "n1"'s: its indicator byte, then the name.
        {"a key's bytes", IndexFileExtension, PageOffset(ByNameRoot) + PageHeaderSize + 1, {'a'}, "index",
         {"index 'ByName'", byNamePage, "slot 1", "another key"}},
        {"a block's signature", BlobFileExtension, BlockOffset(FirstPhoto.FirstBlockNumber) + 10, Int32(12345),
         "blob", {"record slot 1", block, "signature 12345"}},
        {"a block linking to itself", BlobFileExtension, BlockOffset(FirstPhoto.FirstBlockNumber) + 4,
         Int32(FirstPhoto.FirstBlockNumber), "blob", {"record slot 1", block + " links to " + block}},
        {"a block's link out of the file", BlobFileExtension, BlockOffset(FirstPhoto.FirstBlockNumber) + 4,
         Int32(9999), "blob", {"record slot 1", "block 9999, outside the file"}},
        {"the BLOB header's free chain", BlobFileExtension, 9, Int32(999), "blob", {"header"}},
    };
    // The sound bytes of all three files are read once, so that each damage can be undone before
    // the next and each check sees only one damage.
    const std::vector<std::string> files = {std::string(DataFileExtension), std::string(IndexFileExtension),
                                            std::string(BlobFileExtension)};
    const auto read = [&](const std::string& extension) {
        std::ifstream file(GetTableFilePath(dir.Path(), "base", extension), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    std::vector<std::string> sound;
    for (const std::string& extension : files) sound.push_back(read(extension));

    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.what);
        ASSERT_NO_FATAL_FAILURE(Patch(damage.extension, damage.offset, damage.bytes));
        const std::vector<TTableProblem> problems = Verify();
        bool found = false;
        for (const TTableProblem& problem : problems) {
            // A problem matches only if it names the expected file and contains every mention; one
            // matching problem is enough.
            bool all = problem.File == damage.file;
            for (const std::string& mention : damage.mentions)
                all = all && problem.Text.find(mention) != std::string::npos;
            found = found || all;
        }
        EXPECT_TRUE(found) << "found:" << Listed(problems);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Truncating and rewriting restores each file's exact bytes and length.
            std::ofstream file(GetTableFilePath(dir.Path(), "base", files[i]), std::ios::binary | std::ios::trunc);
            file << sound[i];
        }
    }
    // A clean result here shows that the restoring worked, so the earlier checks were not affected
    // by damage left over from one another.
    EXPECT_TRUE(Verify().empty()) << "the files were put back";
}

}  // namespace
}  // namespace strata::testing_cursor
