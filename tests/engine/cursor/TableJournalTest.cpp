// Flushes through the rollback journal: a write that fails in a live process, a writer killed
// in the middle of a flush, and journals that are not this table's.
//
// Each change runs on a fresh copy of the prepared table; a clean run counts its write calls,
// and the faults strike a spread of them. After a failure or a crash the table, opened again
// (in another process after a crash), must be the one before the change or the one after it,
// never between.
#include "tests/engine/cursor/JournaledChanges.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <set>

namespace strata::testing_cursor {
namespace {

// How many write calls of a change are struck: the first ones, the last ones and some between.
constexpr int StruckWrites = 7;

// Counts like its base and kills the process at its Nth write call.
class TKillAtWrite : public platform::FaultInjector {
public:
    explicit TKillAtWrite(int n) : KillAt(n) {}
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        if (CallCount(platform::Call::Write) + 1 == KillAt) ::kill(::getpid(), SIGKILL);
        return FaultInjector::Write(fd, buffer, count);
    }

private:
    int KillAt;
};

class TableJournalTest : public JournaledChangesTest {
protected:
    // The change on a fresh copy without faults: its write calls and the friends after it.
    static int CleanRun(const TChange& change, TFriendLines& after) {
        const std::string path = FreshTable("clean");
        platform::FaultInjector counter;
        {
            TEditor editor(path, change.Exclusive);
            change.Run(*editor);
            editor.Close();
        }
        const int writes = counter.CallCount(platform::Call::Write);
        TEditor reader(path, false);
        after = ReadFriends(*reader);
        return writes;
    }

    // The write calls to strike of a change that makes `writes` of them.
    static std::set<int> Spread(int writes) {
        std::set<int> struck;
        for (int i = 0; i < StruckWrites; ++i) struck.insert(1 + static_cast<int>(std::int64_t{writes - 1} * i / (StruckWrites - 1)));
        struck.insert(2);
        return struck;
    }
};

TEST_F(TableJournalTest, AChangeWhoseWriteFailsLeavesTheTableAsBefore) {
    for (const TChange& change : Changes()) {
        TFriendLines after;
        const int writes = CleanRun(change, after);
        ASSERT_NE(after, Before) << change.Name;
        for (const int n : Spread(writes)) {
            SCOPED_TRACE(std::string(change.Name) + ", write " + std::to_string(n) + " of " + std::to_string(writes));
            const std::string path = FreshTable("failing");
            int code = 0;
            {
                platform::FaultInjector faults;
                faults.Fail(platform::Call::Write, ENOSPC, {.skip = n - 1});
                try {
                    TEditor editor(path, change.Exclusive);
                    change.Run(*editor);
                    editor.Close();
                } catch (const EStrataEngineError& error) {
                    code = error.ErrorCode();
                }
            }
            EXPECT_EQ(code, STRATA_WRITEERR);
            EXPECT_EQ(Reopened(path), Before);
        }
    }
}

TEST_F(TableJournalTest, AWriterKilledInAFlushIsRolledBackByTheNextProcess) {
    for (const TChange& change : Changes()) {
        TFriendLines after;
        const int writes = CleanRun(change, after);
        for (const int n : Spread(writes)) {
            SCOPED_TRACE(std::string(change.Name) + ", killed at write " + std::to_string(n) + " of " +
                         std::to_string(writes));
            const std::string path = FreshTable("killed");
            const pid_t child = ::fork();
            if (child == 0) {
                TKillAtWrite killer(n);
                TEditor editor(path, change.Exclusive);
                change.Run(*editor);
                editor.Close();
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended otherwise";
            // The next opener here is another process than the writer.
            const TFriendLines found = Reopened(path);
            EXPECT_TRUE(found == Before || found == after);
        }
    }
}

// A full disk during a large load in one transaction (as an import makes it): the load fails
// with 9218 and the 20 friends stay, also when the disk stays full while the table is put
// back (the journal then waits for the next open).
TEST_F(TableJournalTest, AFullDiskDuringALoadKeepsTheOldFriends) {
    for (const bool staysFull : {false, true}) {
        SCOPED_TRACE(staysFull ? "the disk stays full" : "one write fails");
        const std::string path = FreshTable("full");
        int code = 0;
        {
            platform::FaultInjector faults;
            faults.Fail(platform::Call::Write, ENOSPC, {.skip = 3, .times = staysFull ? -1 : 1});
            TEditor editor(path, true);
            TDataCursor& cursor = *editor;
            try {
                InTransaction(cursor, [&] {
                    for (int i = 0; i < 40; ++i) AppendFriend(cursor, "import" + std::to_string(i), 20'000, i);
                });
            } catch (const EStrataEngineError& error) {
                code = error.ErrorCode();
            }
            try {
                editor.Close();
            } catch (const EStrataEngineError&) {  // the disk may still be full
            }
        }
        EXPECT_EQ(code, STRATA_WRITEERR);
        EXPECT_EQ(Reopened(path), Before);
    }
}

// Journals the next open must not apply: each is noted and removed, and the table stays as
// it is.
TEST_F(TableJournalTest, JournalsThatAreNotThisTablesAreIgnored) {
    // A real journal, left by a writer of `table` killed in the middle of a large load.
    const auto leftJournal = [](const std::string& path, const std::string& table) {
        const pid_t child = ::fork();
        if (child == 0) {
            TKillAtWrite killer(4);  // after the journal of the first flush, in its table writes
            TEditor editor(path, true, table);
            Changes().back().Run(*editor);
            editor.Close();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string journalPath = path + table + ".JNL";
        EXPECT_TRUE(std::filesystem::exists(journalPath));
        std::string bytes(std::filesystem::file_size(journalPath), '\0');
        std::FILE* file = std::fopen(journalPath.c_str(), "rb");
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        return bytes;
    };
    const std::string foreign = leftJournal(FreshTable("other", "other"), "other");
    // A journal of this table grown since: its files were longer than the copy's.
    const std::string grownPath = FreshTable("grown");
    {
        TEditor editor(grownPath, true);
        AppendFriend(*editor, "grown", LargePhotoSize, 1);
    }
    const std::string grown = leftJournal(grownPath, "base");
    ASSERT_GT(grown.size(), 40u);
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Note;
    };
    const TCase cases[] = {
        {"torn in its header", grown.substr(0, 20), "torn"},
        {"another table's", foreign, "written for another table"},
        {"not a journal", std::string(64, 'j'), "not a journal"},
        {"longer files than the table's", grown, "does not match the files"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = FreshTable("ignored");
        std::FILE* file = std::fopen((path + "base.JNL").c_str(), "wb");
        std::fwrite(c.Bytes.data(), 1, c.Bytes.size(), file);
        std::fclose(file);
        ::testing::internal::CaptureStderr();
        const TFriendLines found = Reopened(path);
        const std::string note = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(found, Before);
        EXPECT_NE(note.find(std::string("journal ignored, not applied: ") + c.Note), std::string::npos) << note;
    }
}

}  // namespace
}  // namespace strata::testing_cursor
