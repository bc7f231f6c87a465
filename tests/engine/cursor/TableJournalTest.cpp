// Flushes through the rollback journal: a write that fails in a live process, a writer killed
// in the middle of a flush, and journals that are not this table's.
//
// A friends table (index on Nick, photos) of 20 friends is prepared once. Each change below
// runs on a fresh copy of it; a clean run counts its write calls, and the faults strike a
// spread of them. After a failure or a crash the table, opened again (in another process
// after a crash), must be the one before the change or the one after it, never between,
// `VerifyTable`-clean and without a journal left beside it.
#include "engine/cursor/DataCursor.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/verify/TableVerify.h"
#include "platform/FaultInjection.h"
#include "schema/FriendsTable.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"
#include "tests/engine/cursor/NickIndexedFriendsTable.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace strata::testing_cursor {
namespace {

using testing_files::TestDirectory;
using TBytes = std::vector<std::uint8_t>;

constexpr std::uint16_t NickField = schema::ffNick;
constexpr std::uint16_t PhotoField = schema::ffFoto;
constexpr int PreparedFriendCount = 20;
// Large enough that the exclusive load's BLOB blocks overflow their cache and are written to
// make room before the close commits them.
constexpr std::uint32_t LargePhotoSize = 400'000;
// How many write calls of a change are struck: the first ones, the last ones and some between.
constexpr int StruckWrites = 7;

void Check(TErrorCode code) {
    if (code != STRATA_NONE) throw std::runtime_error("BLOB call answered " + std::to_string(code));
}

// One session on the directory with one cursor on "base".
class TEditor {
public:
    TEditor(const std::string& path, bool exclusive, const std::string& table = "base") {
        Session.SetLockRetries(2);
        Session.SetLockWait(5);
        Directory = &Session.OpenDataDirectory("BASE", path);
        Cursor = std::make_unique<TDataCursor>(*Directory);
        Cursor->SetTableName(table);
        Cursor->SetExclusive(exclusive);
        Cursor->OpenCursor();
        Cursor->SetIndexPos(NoIndexPos);
    }
    ~TEditor() {
        try {
            Close();
        } catch (const std::exception&) {  // a failing close is the test's to see through Close
        }
    }
    void Close() {
        if (Cursor != nullptr) {
            std::unique_ptr<TDataCursor> closing = std::move(Cursor);
            closing->CloseCursor(false);
        }
        Session.FreeDataDirectories();
    }
    TDataCursor& operator*() { return *Cursor; }

private:
    TDataSession Session{false};
    TDataDirectory* Directory = nullptr;
    std::unique_ptr<TDataCursor> Cursor;
};

std::string Nick(TDataCursor& cursor, std::span<const std::uint8_t> record) {
    TBytes value(cursor.GetFieldDefinition(NickField).PhysicalSize + 1);
    bool isNull = false;
    cursor.GetField(NickField, record, isNull, value);
    return isNull ? std::string() : std::string(reinterpret_cast<const char*>(value.data()));
}

// Every live friend as "nick:photo size:photo checksum", in slot order.
std::vector<std::string> ReadFriends(TDataCursor& cursor) {
    std::vector<std::string> lines;
    TBytes record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == STRATA_NONE) {
        const TBytes photo = ReadWholeBlob(cursor, PhotoField, record);
        std::uint64_t hash = 1469598103934665603ull;
        for (std::uint8_t byte : photo) hash = (hash ^ byte) * 1099511628211ull;
        lines.push_back(Nick(cursor, record) + ":" + std::to_string(photo.size()) + ":" + std::to_string(hash));
    }
    return lines;
}

void AppendFriend(TDataCursor& cursor, const std::string& nick, std::uint32_t photoSize, std::uint32_t seed) {
    TBytes record(cursor.GetRecordSize());
    cursor.InitRecord(record);
    cursor.PutField(NickField, record, false, false, {reinterpret_cast<const std::uint8_t*>(nick.data()), nick.size()});
    Check(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, false));
    if (photoSize > 0) Check(cursor.PutBlob(PhotoField, record, false, PhotoBytes(photoSize, seed), 0));
    cursor.AppendRecord(record, true);
}

// The current record of the friend with this nick, locked for editing.
TBytes GoToFriend(TDataCursor& cursor, const std::string& nick) {
    TBytes record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == STRATA_NONE)
        if (Nick(cursor, record) == nick && cursor.GetCurrentRecord(record, true) == STRATA_NONE) return record;
    throw std::runtime_error("no friend " + nick);
}

// A change as a user makes it, from opening the table to closing it.
struct TChange {
    const char* Name;
    bool Exclusive;
    std::function<void(TDataCursor&)> Run;
};

const std::vector<TChange>& Changes() {
    static const std::vector<TChange> changes{
        {"shared append with a photo", false, [](TDataCursor& c) { AppendFriend(c, "anna", 3000, 7); }},
        {"shared modify of key and photo", false,
         [](TDataCursor& c) {
             TBytes record = GoToFriend(c, "friend05");
             const std::string nick = "zoya";
             c.PutField(NickField, record, false, false,
                        {reinterpret_cast<const std::uint8_t*>(nick.data()), nick.size()});
             Check(c.OpenBlob(PhotoField, record, false, bmReadWrite, false));
             Check(c.TruncateBlob(PhotoField, record, false, 0));
             Check(c.PutBlob(PhotoField, record, false, PhotoBytes(5000, 9), 0));
             c.ModifyRecord(record, true, true);
         }},
        {"shared delete", false, [](TDataCursor& c) { c.DeleteRecord(GoToFriend(c, "friend11"), true); }},
        {"exclusive load and close", true,
         [](TDataCursor& c) {
             for (int i = 0; i < 8; ++i) AppendFriend(c, "load" + std::to_string(i), LargePhotoSize, 100 + i);
         }},
    };
    return changes;
}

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

class TableJournalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Support = std::make_unique<TSupportScope>();
        Work = std::make_unique<TestDirectory>();
        const std::string path = *Work / "prepared/";
        std::filesystem::create_directory(path);
        testing_cursor::CreateNickIndexedFriendsTable(path);
        TEditor editor(path, true);
        for (int i = 0; i < PreparedFriendCount; ++i)
            AppendFriend(*editor, "friend" + std::string(i < 10 ? "0" : "") + std::to_string(i), i % 3 == 0 ? 0 : 700, i);
        Before = ReadFriends(*editor);
        editor.Close();
    }
    static void TearDownTestSuite() {
        Work.reset();
        Support.reset();
    }

    // A fresh copy of the prepared table, named `table`; its directory.
    static std::string FreshTable(const std::string& name, const std::string& table = "base") {
        const std::string path = *Work / name + "/";
        std::filesystem::remove_all(path);
        std::filesystem::create_directory(path);
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::copy_file(*Work / "prepared/base" + extension, path + table + extension);
        return path;
    }

    // The change on a fresh copy without faults: its write calls and the friends after it.
    static int CleanRun(const TChange& change, std::vector<std::string>& after) {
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

    // The table opened afresh, in this process: its friends; it is sound and no journal is left.
    static std::vector<std::string> Reopened(const std::string& path) {
        TEditor editor(path, false);
        EXPECT_FALSE(std::filesystem::exists(path + "base.JNL"));
        for (const TTableProblem& problem : VerifyTable(*(*editor).GetTable())) ADD_FAILURE() << problem.Text;
        return ReadFriends(*editor);
    }

    static std::unique_ptr<TSupportScope> Support;
    static std::unique_ptr<TestDirectory> Work;
    static std::vector<std::string> Before;
};

std::unique_ptr<TSupportScope> TableJournalTest::Support;
std::unique_ptr<TestDirectory> TableJournalTest::Work;
std::vector<std::string> TableJournalTest::Before;

TEST_F(TableJournalTest, AChangeWhoseWriteFailsLeavesTheTableAsBefore) {
    for (const TChange& change : Changes()) {
        std::vector<std::string> after;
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
        std::vector<std::string> after;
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
            const std::vector<std::string> found = Reopened(path);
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
                cursor.GetTable()->StartTransaction();
                for (int i = 0; i < 40; ++i) AppendFriend(cursor, "import" + std::to_string(i), 20'000, i);
                cursor.GetTable()->CommitBuffers(true, true);
                cursor.GetTable()->EndTransaction();
            } catch (const EStrataEngineError& error) {
                code = error.ErrorCode();
                cursor.GetTable()->RollbackTransaction();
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
        const std::vector<std::string> found = Reopened(path);
        const std::string note = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(found, Before);
        EXPECT_NE(note.find(std::string("journal ignored, not applied: ") + c.Note), std::string::npos) << note;
    }
}

}  // namespace
}  // namespace strata::testing_cursor
