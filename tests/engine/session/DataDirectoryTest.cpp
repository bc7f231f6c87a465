// The data directory: its registry of table objects (sharing, exclusive use, freeing), which
// tables exist and their names, temporary names, the in-memory store, names that would leave
// the directory, the tracking lists and what freeing the directory writes.
#include "platform/OS.h"
#include "support/FileLayer.h"
#include "tests/engine/session/SessionFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace strata::testing_session {
namespace {

using DataDirectoryTest = SessionTest;

// What temporary table names start with: the first five digits of the thread's identifier.
std::string ThreadPrefix() {
    // Takes the absolute value of the thread identifier in decimal and keeps at most its first
    // five digits; an identifier such as 4242 gives the shorter prefix "4242".
    return std::to_string(std::llabs(static_cast<long long>(platform::OSGetCurrentThreadId()))).substr(0, 5);
}

// Creating registers an exclusive object with one use, and only closing that use removes the
// entry. The data file then holds the header alone: FriendsFirstSlot bytes and no slots.
TEST_F(DataDirectoryTest, ACreatedTableIsRegisteredUntilItsCreationCloses) {
    TDataTable* table = nullptr;
    ASSERT_EQ(directory->CreateDataTable("base", FriendsTable(), false, false, table), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->GetExclusive());
    EXPECT_EQ(table->GetUseCount(), 1);
    EXPECT_EQ(directory->FindDataTable("base", false), table);
    EXPECT_NO_THROW(directory->CheckInvariants());

    ASSERT_EQ(directory->CloseDataTable(table, false, false, false), 0);
    EXPECT_EQ(directory->GetTableCount(), 0u);
    EXPECT_EQ(DiskSize("base.DAT"), FriendsFirstSlot);
    EXPECT_TRUE(OnDisk("base.IDX"));
    EXPECT_TRUE(OnDisk("base.BLB"));
    EXPECT_TRUE(directory->DataTableExists("base", false));
    // Lookups trim blanks and accept the data file extension, so " base.dat " names the same
    // table. Asking with the in-memory flag finds nothing, since no in-memory table was created.
    EXPECT_TRUE(directory->DataTableExists(" base.dat ", false));
    EXPECT_FALSE(directory->DataTableExists("base", true));
    EXPECT_FALSE(directory->DataTableExists("other", false));
}

// Each shared open of one name returns the same registered object and adds one use. The object
// stays open until the last client close.
TEST_F(DataDirectoryTest, ASecondSharedOpenSharesTheObjectAndTheLastCloseFreesIt) {
    Create("base");
    TDataTable* first = Open("base", false);
    // The blanks and the extension are stripped before lookup, so this returns the first object,
    // now with a use count of 2.
    TDataTable* second = Open(" base.DAT ", false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetUseCount(), 2);
    EXPECT_EQ(directory->GetClientUseCount(first), 2);

    // The query engine's own opens of source and result tables are not client opens.
    TDataTable* source = nullptr;
    // The third argument marks the open as the engine's own. It shares the object but leaves the
    // client count at 2, both on open and on the matching close.
    ASSERT_EQ(directory->OpenDataTable("base", source, true, false, false, false, false, false), 0);
    EXPECT_EQ(source, first);
    EXPECT_EQ(directory->GetClientUseCount(first), 2);
    ASSERT_EQ(directory->CloseDataTable(source, false, true, false), 0);
    EXPECT_EQ(directory->GetClientUseCount(first), 2);

    ASSERT_EQ(directory->CloseDataTable(first, false, false, false), 0);
    // One client close of two only lowers the count; the table stays open and the directory still
    // reports open tables.
    EXPECT_TRUE(first->GetIsOpen());
    EXPECT_EQ(directory->GetClientUseCount(first), 1);
    EXPECT_TRUE(directory->GetHasOpenTables());
    EXPECT_NO_THROW(directory->CheckInvariants());

    ASSERT_EQ(directory->CloseDataTable(second, false, false, false), 0);
    EXPECT_EQ(directory->GetTableCount(), 0u);
    EXPECT_FALSE(directory->GetHasOpenTables());
}

// A second open is refused whenever either open asks for exclusive use, unless the override flag
// is set. Two shared opens succeed.
TEST_F(DataDirectoryTest, ExclusiveUseRefusesASecondOpenUnlessOverridden) {
    struct Case {
        bool firstExclusive;
        bool secondExclusive;
        bool overrideExclusive;
        int expected;
    };
    const Case cases[] = {
        {true, false, false, Refused}, {false, true, false, Refused}, {true, true, false, Refused},
        {false, false, false, 0},      {true, false, true, 0},        {false, true, true, 0},
    };
    Create("base");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstExclusive << c.secondExclusive << c.overrideExclusive);
        TDataTable* first = Open("base", c.firstExclusive);
        // Seeded with a non-null sentinel, so the check below shows that a refused open writes
        // nullptr into the out parameter.
        TDataTable* second = reinterpret_cast<TDataTable*>(1);
        EXPECT_EQ(directory->OpenDataTable("base", second, false, false, false, false, c.overrideExclusive,
                                           c.secondExclusive),
                  c.expected);
        EXPECT_EQ(second, c.expected == 0 ? first : nullptr);
        // A refused open adds no use to the first object and leaves its exclusive flag as it was.
        EXPECT_EQ(first->GetUseCount(), c.expected == 0 ? 2 : 1);
        EXPECT_EQ(first->GetExclusive(), c.firstExclusive);
        if (c.expected == 0) {
            ASSERT_EQ(directory->CloseDataTable(second, false, false, false), 0);
        }
        ASSERT_EQ(directory->CloseDataTable(first, false, false, false), 0);
        // Each case closes what it opened, so the next case starts from an empty registry.
        EXPECT_EQ(directory->GetTableCount(), 0u);
    }
}

// While one use is open, creating over the name, deleting, renaming to another name and renaming
// onto itself are all refused. None of them touches the files or the use count.
TEST_F(DataDirectoryTest, ATableInUseCannotBeCreatedDeletedOrRenamed) {
    Create("base");
    TDataTable* open = Open("base", false);
    TDataTable* created = nullptr;
    EXPECT_EQ(directory->CreateDataTable("base", FriendsTable(), false, false, created), Refused);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(directory->DeleteDataTable(" base.dat ", false), Refused);
    EXPECT_EQ(directory->RenameDataTable("base", "other", false, false), Refused);
    EXPECT_EQ(directory->RenameDataTable("base", "base", true, false), Refused);

    EXPECT_EQ(open->GetUseCount(), 1);
    EXPECT_EQ(DiskSize("base.DAT"), FriendsFirstSlot);
    EXPECT_TRUE(OnDisk("base.IDX"));
    EXPECT_TRUE(OnDisk("base.BLB"));
    EXPECT_FALSE(OnDisk("other.DAT"));
    EXPECT_FALSE(OnDisk("base.DBK"));
}

// CloseDataTable checks the pointer against the registry. An object built outside it for the same
// directory and name, and a null pointer, both return NotRegistered.
TEST_F(DataDirectoryTest, ClosingAnObjectThatIsNotRegisteredIsRefused) {
    TDataTable stray(session->GetSettings(), dir.Path(), "base");
    EXPECT_EQ(directory->CloseDataTable(&stray, false, false, false), NotRegistered);
    EXPECT_EQ(directory->CloseDataTable(nullptr, false, false, false), NotRegistered);
}

// The open raises the no-such-file error and names the full path of the data file. The out
// parameter ends up nullptr, and the registry stays empty.
TEST_F(DataDirectoryTest, AFailedOpenRegistersNothing) {
    TDataTable* table = reinterpret_cast<TDataTable*>(1);
    const auto raised = Raised(
        [&] { directory->OpenDataTable("missing", table, false, false, false, false, false, false); });
    EXPECT_EQ(raised.Code, STRATA_OSENOENT);
    EXPECT_EQ(raised.Table, dir / "missing.DAT");
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(directory->GetTableCount(), 0u);
}

// Two names are one table exactly when the file list takes their data files for one file: on
// this system disk names differ by case.
TEST_F(DataDirectoryTest, NamesAreTheSameTableWhenTheirDataFilesAreTheSameFile) {
    Create("base");
    TDataTable* disk = Open("base", false);
    EXPECT_EQ(Open(" base.dat ", false), disk);
    // The disk lookup keeps the case of the base name, so "BASE" looks for a file that does not
    // exist, and it fails without adding a registry entry.
    EXPECT_EQ(Raised([&] { Open("BASE", false); }).Code, STRATA_OSENOENT);
    EXPECT_EQ(directory->GetTableCount(), 1u);
}

// One name can have a disk object and an in-memory object open at once, counted as two entries.
// The test is skipped in builds without in-memory files.
TEST_F(DataDirectoryTest, InMemoryAndDiskTablesOfOneNameAreDifferentEntries) {
    if (!MemoryFilesAvailable()) GTEST_SKIP() << "no in-memory files in this build";
    Create("base");
    Create("base", true);
    TDataTable* disk = Open("base", false);
    TDataTable* memory = Open("base", false, true);
    EXPECT_NE(memory, disk);
    EXPECT_TRUE(memory->GetInMemory());
    // In-memory names are compared without regard to case.
    EXPECT_EQ(Open(" BASE.DAT ", false, true), memory);
    EXPECT_EQ(directory->GetTableCount(), 2u);
}

// A second directory holds a real base table. The refused names include an absolute path into it
// and a relative path that climbs out and back down into it, as well as a subdirectory, an empty
// name and a blank name.
TEST_F(DataDirectoryTest, DiskTableNamesCannotLeaveTheDirectory) {
    testing_files::TestDirectory elsewhere;
    TDataDirectory& other = session->OpenDataDirectory("other", elsewhere.Path());
    TDataTable* table = nullptr;
    ASSERT_EQ(other.CreateDataTable("base", FriendsTable(), false, false, table), 0);
    ASSERT_EQ(other.CloseDataTable(table, false, false, false), 0);

    const std::string outside = elsewhere.Path() + "base";
    const std::string upward =
        "../" + std::filesystem::path(elsewhere.Path()).parent_path().filename().string() + "/base";
    // Each operation returns Refused for each name instead of raising, and the other directory's
    // data file survives the delete and rename attempts.
    for (const std::string& name : {outside, upward, std::string("sub/base"), std::string(""), std::string("  ")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(directory->DataTableExists(name, false));
        EXPECT_EQ(directory->OpenDataTable(name, table, false, false, false, false, false, false), Refused);
        EXPECT_EQ(directory->CreateDataTable(name, FriendsTable(), false, false, table), Refused);
        EXPECT_EQ(directory->DeleteDataTable(name, false), Refused);
        EXPECT_EQ(directory->RenameDataTable(name, "renamed", false, false), Refused);
    }
    EXPECT_TRUE(testing_files::PathExists(elsewhere / "base.DAT"));
    EXPECT_EQ(directory->GetTableCount(), 0u);
    std::vector<std::string> names;
    directory->ListTableNames(names);
    EXPECT_TRUE(names.empty());
}

// A temporary name is the thread prefix followed by the lowest counter, starting from 0, whose
// data file does not exist yet.
TEST_F(DataDirectoryTest, TemporaryNamesCountUpFromTheThreadIdentifier) {
    const std::string prefix = ThreadPrefix();
    EXPECT_EQ(directory->GetTempDataTableName(false), prefix + "0.DAT");
    // An empty file on disk is enough to take counter 0, so the next name counts on to 1.
    testing_files::WriteWholeFile(dir / (prefix + "0.DAT"), "");
    EXPECT_EQ(directory->GetTempDataTableName(false), prefix + "1.DAT");
    // In-memory names are counted among the in-memory files of the directory only.
    EXPECT_EQ(directory->GetTempDataTableName(true), prefix + "0.DAT");
}

// ListTableNames clears the vector first, so "left over" is gone. It then lists each table once by
// its name without extension and skips files that are not table data files.
TEST_F(DataDirectoryTest, ListingGivesEachTableOnceWithoutExtension) {
    Create("base");
    testing_files::WriteWholeFile(dir / "notes.txt", "");
    std::vector<std::string> names{"left over"};
    directory->ListTableNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"base"});

    // A "Memory" directory lists the in-memory store, never the disk.
    TDataDirectory& memory = session->OpenDataDirectory("MEMORY", "");
    // This directory has an empty path, and its listing comes out empty, again clearing the names
    // left in the vector.
    memory.ListTableNames(names);
    EXPECT_TRUE(names.empty());
}

// A table created with the in-memory flag leaves no data file on disk and exists only when asked
// with that flag. It keeps its appended record across a close and a reopen.
TEST_F(DataDirectoryTest, AMemoryDirectoryKeepsItsTablesInTheProcess) {
    if (!MemoryFilesAvailable()) GTEST_SKIP() << "no in-memory files in this build";
    TDataDirectory& memory = session->OpenDataDirectory("Memory", "");
    TDataTable* table = nullptr;
    ASSERT_EQ(memory.CreateDataTable("base", FriendsTable(), false, true, table), 0);
    Append(*table, 7);
    ASSERT_EQ(memory.CloseDataTable(table, false, false, false), 0);
    EXPECT_FALSE(testing_files::PathExists("base.DAT"));
    EXPECT_TRUE(memory.DataTableExists("base", true));
    EXPECT_FALSE(memory.DataTableExists("base", false));
    std::vector<std::string> names;
    memory.ListTableNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"base"});
    const std::string prefix = ThreadPrefix();
    Create(prefix + "0", true);
    // With counter 0 taken among the in-memory files, the in-memory temporary name counts on to 1,
    // even when asked of the disk directory.
    EXPECT_EQ(directory->GetTempDataTableName(true), prefix + "1.DAT");

    // The uppercase name finds the in-memory table, and the reopened table shows the kept field
    // definitions and the one appended record.
    ASSERT_EQ(memory.OpenDataTable("BASE", table, false, false, false, true, false, false), 0);
    EXPECT_EQ(table->GetDataFile().GetFieldCount(), FriendsDefinitions().size());
    EXPECT_EQ(table->GetPhysicalRecordsUsed(), 1);
    ASSERT_EQ(memory.CloseDataTable(table, false, false, false), 0);

    // Deleting the in-memory table removes its index and blob files from the store as well as its
    // data file.
    ASSERT_EQ(memory.DeleteDataTable("base", true), 0);
    EXPECT_FALSE(memory.DataTableExists("base", true));
    EXPECT_FALSE(FileNameExists("base.IDX", true));
    EXPECT_FALSE(FileNameExists("base.BLB", true));
}

TEST_F(DataDirectoryTest, CursorsAreTrackedOnlyWhenTheSessionAsks) {
    // Cursor pointers are only stored and compared here, so a made-up address serves. The
    // fixture's session does not track cursors, so its directory ignores the add.
    auto* cursor = reinterpret_cast<TDataCursor*>(0x10);
    directory->AddDataCursor(cursor);
    EXPECT_TRUE(directory->GetDataCursors().empty());

    TDataSession tracking(true);
    TDataDirectory& tracked = tracking.OpenDataDirectory("BASE", dir.Path());
    tracked.AddDataCursor(cursor);
    // The list keeps the duplicate add, and one remove takes out a single entry, leaving one.
    tracked.AddDataCursor(cursor);
    tracked.RemoveDataCursor(cursor);
    EXPECT_EQ(tracked.GetDataCursors(), std::vector<TDataCursor*>{cursor});
    EXPECT_NO_THROW(tracking.CheckInvariants());
}

// Appends to an exclusive table stay cached, so the data file keeps its header size. Closing the
// directory writes both slots, growing the file by 2 × FriendsRecordSize.
TEST_F(DataDirectoryTest, FreeingTheDirectoryWritesWhatAnExclusiveTableHasCached) {
    Create("base");
    TDataTable* table = Open("base", true);
    Append(*table, 1);
    Append(*table, 2);
    EXPECT_EQ(DiskSize("base.DAT"), FriendsFirstSlot);
    session->CloseDataDirectory(directory);
    EXPECT_FALSE(session->GetHasOpenDirectories());
    EXPECT_EQ(DiskSize("base.DAT"), FriendsFirstSlot + 2 * FriendsRecordSize);
}

}  // namespace
}  // namespace strata::testing_session
