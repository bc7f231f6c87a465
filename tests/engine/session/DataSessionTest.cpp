// The session: its settings and how tables see them, passwords, and its data directories
// (one per path, counted opens and closes, the default directory, the in-memory store).
#include "platform/OS.h"
#include "tests/engine/session/SessionFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace strata::testing_session {
namespace {

using DataSessionTest = SessionTest;

// Changes the process's current directory for its lifetime.
class CurrentDirectory {
public:
    // Saves the current path before changing it, so the destructor can go back there; the copy
    // members are deleted so that only one object ever restores it.
    explicit CurrentDirectory(const std::string& path) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so later
    // tests start in the directory they expect.
    ~CurrentDirectory() { std::filesystem::current_path(saved_); }

private:
    // The directory that was current when this object was made.
    std::filesystem::path saved_;
};

TEST_F(DataSessionTest, ANewSessionHasTheDefaultSettings) {
    // Made with true, and this session reports GetTrackCursors true, while the fixture's session
    // is made with false.
    const TDataSession fresh(true);
    EXPECT_EQ(fresh.GetLockRetries(), 15);
    EXPECT_EQ(fresh.GetLockWait(), 100);
    EXPECT_EQ(fresh.GetLockProtocol(), lpPessimistic);
    EXPECT_FALSE(fresh.GetStrictChangeDetection());
    EXPECT_FALSE(fresh.GetForceBufferFlush());
    EXPECT_EQ(fresh.GetProgressSteps(), 20);
    EXPECT_EQ(fresh.GetProgressPercent(), 5);
    // The default directory is the current directory at construction with the delimiter appended;
    // comparing it with current_path now works only because nothing changes directory in between.
    EXPECT_EQ(fresh.GetDefaultDirectory(), std::filesystem::current_path().string() + "/");
    EXPECT_EQ(fresh.GetPrivateDirectory(), platform::OSGetTempDirectory());
    EXPECT_TRUE(fresh.GetTrackCursors());
    EXPECT_EQ(fresh.GetPasswordCount(), 0u);
    // A fresh session opens no directory, unlike the fixture's session, which opens one at
    // dir.Path().
    EXPECT_FALSE(fresh.GetHasOpenDirectories());
}

TEST_F(DataSessionTest, TablesSeeASettingChangeAtTheirNextOperation) {
    Create("base");
    TDataTable* table = Open("base", false);
    // The table is already open, and each setting is changed only on the session, yet the table's
    // accessors report the new values without reopening it.
    session->SetForceBufferFlush(true);
    session->SetLockRetries(3);
    session->SetLockWait(7);
    session->SetLockProtocol(lpOptimistic);
    session->SetStrictChangeDetection(true);
    EXPECT_TRUE(table->GetForceBufferFlush());
    EXPECT_EQ(table->GetSettings().LockRetries, 3);
    EXPECT_EQ(table->GetSettings().LockWait, 7);
    EXPECT_EQ(table->GetSettings().LockProtocol, lpOptimistic);
    EXPECT_TRUE(table->GetSettings().StrictChangeDetection);
}

TEST_F(DataSessionTest, ProgressPercentIsAHundredDividedBySteps) {
    // Integer division: 3 steps give 100 / 3 = 33, 100 give 1 and 101 give 0; 0 steps gives 100,
    // the same as 1, rather than a division by zero.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {{0, 100}, {1, 100}, {3, 33}, {100, 1}, {101, 0}};
    for (const auto& [steps, percent] : cases) {
        session->SetProgress(steps);
        // Streaming steps names the failing case in the message.
        EXPECT_EQ(session->GetProgressPercent(), percent) << steps;
    }
}

TEST_F(DataSessionTest, ThePrivateDirectoryIsTrimmedAndEndsWithTheDelimiter) {
    // Blanks on both sides are trimmed and one delimiter is appended: "  X  " becomes "X/".
    session->SetPrivateDirectory("  /var/brisvel/tmp  ");
    EXPECT_EQ(session->GetPrivateDirectory(), "/var/brisvel/tmp/");
    // A path that already ends in the delimiter does not get a second one.
    session->SetPrivateDirectory("/var/work/");
    EXPECT_EQ(session->GetPrivateDirectory(), "/var/work/");
    // An empty or all-blank path leaves the previous private directory in place rather than
    // clearing it.
    for (const char* blank : {"", "   "}) {
        session->SetPrivateDirectory(blank);
        EXPECT_EQ(session->GetPrivateDirectory(), "/var/work/") << '"' << blank << '"';
    }
}

TEST_F(DataSessionTest, PasswordsAreKeptOnceAndComparedWithCase) {
    // An empty password is not stored at all.
    session->AddPassword("");
    EXPECT_EQ(session->GetPasswordCount(), 0u);
    session->AddPassword("Secret");
    // The repeated add is ignored, so three adds of two distinct values give a count of 2.
    session->AddPassword("Secret");
    session->AddPassword("other");
    EXPECT_EQ(session->GetPasswordCount(), 2u);
    EXPECT_TRUE(session->CheckForPassword("Secret"));
    EXPECT_FALSE(session->CheckForPassword("secret"));
    EXPECT_FALSE(session->CheckForPassword("SECRET"));
    EXPECT_FALSE(session->CheckForPassword(""));

    // Deletion matches case as well: "secret" removes nothing and "Secret" survives.
    session->DeletePassword("secret");
    EXPECT_TRUE(session->CheckForPassword("Secret"));
    session->DeletePassword("Secret");
    EXPECT_FALSE(session->CheckForPassword("Secret"));
    EXPECT_TRUE(session->CheckForPassword("other"));
    session->DeleteAllPasswords();
    EXPECT_EQ(session->GetPasswordCount(), 0u);
}

TEST_F(DataSessionTest, OnePathIsOneDirectoryWhateverItsBlanksOrDelimiter) {
    // Paths are compared after trimming and appending the delimiter, so the second open returns
    // the first object and raises its use count; its name stays "Data".
    TDataDirectory& first = session->OpenDataDirectory("Data", "/srv/Brisvel/Data");
    TDataDirectory& second = session->OpenDataDirectory("Other", "  /srv/Brisvel/Data/  ");
    EXPECT_EQ(&second, &first);
    // Another case is another directory here.
    TDataDirectory& other = session->OpenDataDirectory("Other", "/srv/brisvel/DATA");
    EXPECT_NE(&other, &first);
    // Closing the other directory leaves the first one's count alone.
    session->CloseDataDirectory(&other);
    // Two opens of the same path; the fixture's directory is a separate object with its own count.
    EXPECT_EQ(first.GetUseCount(), 2);
    EXPECT_EQ(first.GetDirectoryName(), "Data");
    EXPECT_EQ(first.GetDirectoryPath(), "/srv/Brisvel/Data/");
    EXPECT_NO_THROW(session->CheckInvariants());

    // Each close takes one off the count: 2 becomes 1 here, and the next close brings it to 0.
    session->CloseDataDirectory(&first);
    EXPECT_EQ(first.GetUseCount(), 1);
    session->CloseDataDirectory(&first);
    // Only the fixture's directory is left.
    session->CloseDataDirectory(directory);
    // Once the fixture's directory is closed as well, the session holds none; TearDown only checks
    // the session's invariants after this.
    EXPECT_FALSE(session->GetHasOpenDirectories());
}

TEST_F(DataSessionTest, AnEmptyPathIsTheCurrentDirectoryOfWhenTheSessionWasMade) {
    // Two separate directories, so the directory current at construction differs from the one
    // current when the directory is opened.
    testing_files::TestDirectory then, later;
    std::unique_ptr<TDataSession> made;
    {
        // The scope keeps then current only while the session is constructed, and goes back to the
        // saved directory before later becomes current.
        const CurrentDirectory current(then.Path());
        made = std::make_unique<TDataSession>(false);
    }
    const CurrentDirectory current(later.Path());
    TDataDirectory& opened = made->OpenDataDirectory("BASE", "");
    // Compared with the canonical form of then, because the session took its default from
    // current_path and not from the string that Path returns.
    EXPECT_EQ(opened.GetDirectoryPath(), std::filesystem::canonical(then.Path()).string() + "/");
    // Naming the default directory explicitly finds the same object, so the empty path was stored
    // under that path.
    EXPECT_EQ(&made->OpenDataDirectory("other", made->GetDefaultDirectory()), &opened);
}

// Without a nameable current directory, a disk directory opened without a path must still
// differ from the in-memory store's empty path.
TEST_F(DataSessionTest, ARemovedCurrentDirectoryLeavesARelativeDefault) {
    std::unique_ptr<TDataSession> made;
    {
        testing_files::TestDirectory removed;
        const CurrentDirectory current(removed.Path());
        // The process stays inside the deleted directory while the session is made; current is
        // destroyed before removed, so the old directory is restored before the test directory
        // cleans up.
        std::filesystem::remove(removed.Path());
        made = std::make_unique<TDataSession>(false);
    }
    // With no nameable current directory, the default is the relative "./" rather than an empty
    // string.
    EXPECT_EQ(made->GetDefaultDirectory(), "./");
    TDataDirectory& memory = made->OpenDataDirectory("Memory", "");
    // "BASE" with an empty path resolves to "./", so it cannot be mistaken for the in-memory
    // store, whose path stays empty.
    EXPECT_NE(&made->OpenDataDirectory("BASE", ""), &memory);
    EXPECT_NO_THROW(made->CheckInvariants());
}

TEST_F(DataSessionTest, TheMemoryDirectoryHasNoPathUnlessGivenOne) {
    // The name MEMORY with an empty path selects the in-memory store, which keeps an empty path
    // instead of taking the default directory.
    TDataDirectory& memory = session->OpenDataDirectory("MEMORY", "");
    EXPECT_EQ(memory.GetDirectoryPath(), "");
    EXPECT_TRUE(memory.GetIsMemory());
    // The name is matched without regard to case, so "memory" returns the same store and its count
    // becomes 2.
    EXPECT_EQ(&session->OpenDataDirectory("memory", ""), &memory);
    EXPECT_EQ(memory.GetUseCount(), 2);

    // Given a real path, the memory name opens an ordinary directory with the delimiter appended.
    TDataDirectory& withPath = session->OpenDataDirectory("Memory", "/srv/tables");
    EXPECT_EQ(withPath.GetDirectoryPath(), "/srv/tables/");
    EXPECT_NE(&withPath, &memory);
}

TEST_F(DataSessionTest, ClosingADirectoryNotOpenHereChangesNothing) {
    TDataSession other(false);
    // This directory belongs to another session's list.
    TDataDirectory& foreign = other.OpenDataDirectory("BASE", dir.Path());
    // A directory that is not in this session's list is ignored, and its count stays 1.
    session->CloseDataDirectory(&foreign);
    EXPECT_EQ(foreign.GetUseCount(), 1);
    // A null pointer is ignored as well, without throwing.
    session->CloseDataDirectory(nullptr);

    // A count brought to 0 by hand is not closed again.
    directory->DecUseCount();
    directory->DecUseCount();
    EXPECT_EQ(directory->GetUseCount(), 0);
    // A close that finds a count of 0 leaves the directory in the list, so the session still
    // reports it as open.
    session->CloseDataDirectory(directory);
    EXPECT_TRUE(session->GetHasOpenDirectories());
    // Removes every directory whatever its count, and this is what finally empties the list.
    session->FreeDataDirectories();
    EXPECT_FALSE(session->GetHasOpenDirectories());
}

}  // namespace
}  // namespace strata::testing_session
