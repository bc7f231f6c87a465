// A table's files as a whole, through the directory: deleting, renaming (to a new name, to
// backup names, to another directory, in memory; undone when a file cannot follow) and
// emptying.
#include "tests/engine/session/SessionFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace strata::testing_session {
namespace {

class TableFileOperationsTest : public SessionTest {
protected:
    // Checks all three extensions, and SCOPED_TRACE names the file that failed.
    void ExpectTableFiles(const std::string& base, bool present) const {
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            SCOPED_TRACE(base + extension);
            EXPECT_EQ(OnDisk(base + extension), present);
        }
    }
};

TEST_F(TableFileOperationsTest, DeletingRemovesAllThreeFiles) {
    Create("base");
    ASSERT_EQ(directory->DeleteDataTable("base", false), 0);
    ExpectTableFiles("base", false);
    EXPECT_FALSE(directory->DataTableExists("base", false));
}

TEST_F(TableFileOperationsTest, DeletingATableWithoutItsIndexFileStillRemovesTheBlobFile) {
    Create("base");
    // Without the index file, the deletion still goes on to remove the data and BLOB files instead
    // of stopping.
    std::filesystem::remove(dir / "base.IDX");
    ASSERT_EQ(directory->DeleteDataTable("base", false), 0);
    ExpectTableFiles("base", false);
}

TEST_F(TableFileOperationsTest, DeletingAMissingTableRaisesNotFound) {
    // A missing table raises an error instead of returning a code, and the error names the data
    // file's path.
    const auto raised = Raised([&] { directory->DeleteDataTable("missing", false); });
    EXPECT_EQ(raised.Code, STRATA_OSENOENT);
    EXPECT_EQ(raised.Table, dir / "missing.DAT");
}

TEST_F(TableFileOperationsTest, RenamingMovesEveryFileToTheNewName) {
    Create("base");
    // Blanks around the new name and its .dat extension are dropped: " other.dat " gives
    // other.DAT, other.IDX and other.BLB.
    ASSERT_EQ(directory->RenameDataTable("base", " other.dat ", false, false), 0);
    ExpectTableFiles("base", false);
    ExpectTableFiles("other", true);
    // The renamed data file is still header-only, so the contents came along unchanged.
    EXPECT_EQ(DiskSize("other.DAT"), FriendsFirstSlot);
    TDataTable* table = Open("other", false);
    ASSERT_NE(table, nullptr);
    // The index file moved too, so the table opens without marking its index missing.
    EXPECT_FALSE(table->GetIndexMissing());
}

TEST_F(TableFileOperationsTest, RenamingToBackupNamesReplacesAnEarlierBackup) {
    Create("base");
    testing_files::WriteWholeFile(dir / "base.DBK", "an earlier backup");
    // With backup names the base name stays, the extensions become DBK, IBK and BBK, and the
    // earlier base.DBK is replaced; its size is now the table header's, not the text's.
    ASSERT_EQ(directory->RenameDataTable("base", "base", true, false), 0);
    ExpectTableFiles("base", false);
    EXPECT_EQ(DiskSize("base.DBK"), FriendsFirstSlot);
    EXPECT_TRUE(OnDisk("base.IBK"));
    EXPECT_TRUE(OnDisk("base.BBK"));
}

TEST_F(TableFileOperationsTest, ANewNameWithADirectoryMovesTheFilesThere) {
    testing_files::TestDirectory elsewhere;
    Create("base");
    // A new name with a directory part moves the files to that directory.
    ASSERT_EQ(directory->RenameDataTable("base", elsewhere / "moved", false, false), 0);
    ExpectTableFiles("base", false);
    for (const char* extension : {".DAT", ".IDX", ".BLB"})
        EXPECT_TRUE(testing_files::PathExists(elsewhere / (std::string("moved") + extension))) << extension;
}

TEST_F(TableFileOperationsTest, ANewNameMustEndInAFileName) {
    Create("base");
    // An empty or blank name, and a directory path with or without trailing blanks, leave no file
    // name; each returns Refused, the negated STRATA_OSEACCES, instead of raising.
    for (const std::string& name : {std::string(""), std::string("   "), dir.Path(), dir.Path() + "  "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(directory->RenameDataTable("base", name, false, false), Refused);
    }
    // A refused rename moves no file.
    ExpectTableFiles("base", true);
}

// Renames never replace a file: when one file of the table cannot follow, the files renamed
// before it are put back, so the table stays whole under its old name.
TEST_F(TableFileOperationsTest, ARenameThatFailsHalfwayIsUndone) {
    Create("base");
    // Only the index file's target is taken, so a single file of the table cannot follow.
    testing_files::WriteWholeFile(dir / "other.IDX", "in the way");
    // The failure is raised, and the rename is undone before the error leaves the call.
    EXPECT_NE(Raised([&] { directory->RenameDataTable("base", "other", false, false); }).Code, 0);
    ExpectTableFiles("base", true);
    EXPECT_FALSE(OnDisk("other.DAT"));
    // The file that was in the way is left untouched.
    EXPECT_EQ(testing_files::ReadWholeFile(dir / "other.IDX"), "in the way");
    EXPECT_NE(Open("base", false), nullptr);
}

TEST_F(TableFileOperationsTest, RenamingAnInMemoryTableKeepsItInItsDirectory) {
    // Skips rather than failing where the file layer has no in-memory files.
    if (!MemoryFilesAvailable()) GTEST_SKIP() << "no in-memory files in this build";
    Create("base", true);
    // The upper-case old name finds the table created as "base", and the last argument selects
    // in-memory files.
    ASSERT_EQ(directory->RenameDataTable("BASE", "other", false, true), 0);
    EXPECT_FALSE(directory->DataTableExists("base", true));
    EXPECT_TRUE(directory->DataTableExists("other", true));
    // The in-memory files keep this directory's path under their new names.
    EXPECT_TRUE(FileNameExists(dir / "other.IDX", true));
    EXPECT_TRUE(FileNameExists(dir / "other.BLB", true));
    EXPECT_NE(Open("other", false, true), nullptr);
}

TEST_F(TableFileOperationsTest, EmptyingCutsEveryFileBackToItsHeader) {
    Create("base");
    // An exclusive open, so appends stay cached until they are flushed or the table is closed.
    TDataTable* table = Open("base", true);
    for (std::uint8_t value = 1; value <= 3; ++value) Append(*table, value);
    // Writing the three records first makes the size checks after emptying show the files being
    // cut back.
    table->FlushBuffers(true, false, false, false, false);
    ASSERT_EQ(DiskSize("base.DAT"), FriendsFirstSlot + 3 * FriendsRecordSize);

    // Emptying resets the counters, so the next free record number is 1 again.
    table->EmptyTable();
    EXPECT_EQ(table->GetPhysicalRecordsUsed(), 0);
    EXPECT_EQ(table->GetNextFreeRecordNumber(), 1);
    // The close writes the emptied files: each is back to the size of its header.
    ASSERT_EQ(directory->CloseDataTable(table, false, false, false), 0);
    EXPECT_EQ(DiskSize("base.DAT"), FriendsFirstSlot);
    EXPECT_EQ(DiskSize("base.IDX"), IndexHeaderSize);
    EXPECT_EQ(DiskSize("base.BLB"), BlobHeaderSize);

    table = Open("base", false);
    EXPECT_EQ(table->GetPhysicalRecordsUsed(), 0);
    // The header read back from disk still checks out.
    EXPECT_NO_THROW(table->GetDataFile().CheckHeader());
}

}  // namespace
}  // namespace strata::testing_session
