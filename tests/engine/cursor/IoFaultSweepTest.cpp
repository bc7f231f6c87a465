// Failing disk calls struck one at a time through a short editing session on a shared table.
//
// The address book's table with an index on Nick and a photo per friend is edited by a fixed
// workload (appends, changes of the key and of the photo, a delete) through one shared cursor,
// every write flushed to disk. A clean run logs each read, write and sync call with the file
// it went to and the step it belonged to, and keeps the table's dump after each step (the
// workload cuts no file: only emptying a table does). Then, for each logged call, the
// workload runs again in a fresh copy of the prepared table with that call failing (a write
// also as one that stops short, the disk then full), and:
//   - the step that struck the failure raises the engine's read, write or OS error and leaves
//     the cursor's count and records as they were before it (reading them may instead be
//     refused, 8962, when the files were left half written);
//   - the process goes on: a fresh cursor appends one more friend, or raises an engine error;
//   - the strata program, run on the table in a new process, either refuses to open it with
//     the engine's error naming the table, or finds it sound with exactly the steps that
//     completed (and the further friend, when it was appended) in its dump;
//   - its repair changes nothing in a sound table, and makes a refused one sound or refuses
//     it with the reason.
// The points that leave a table the engine refuses to open are printed; they do not fail.
#include "engine/cursor/DataCursor.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "platform/FaultInjection.h"
#include "schema/FriendsTable.h"
#include "support/SupportFunctions.h"
#include "tests/engine/cursor/NickIndexedFriendsTable.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace strata::testing_cursor {
namespace {

using testing_files::ReadWholeFile;
using testing_files::TestDirectory;
using TBytes = std::vector<std::uint8_t>;

constexpr std::uint16_t NickField = schema::ffNick;
constexpr std::uint16_t PhotoField = schema::ffFoto;
constexpr std::uint16_t OpisField = schema::ffOpis;
// Short enough to tear every write the engine makes, down to the 8 bytes that spend a journal.
constexpr std::int64_t ShortWriteBytes = 4;
// A strata run that takes longer than this is taken for a hang.
constexpr auto ToolTimeLimit = std::chrono::seconds(20);

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif
// Under the sanitizers each strata run costs several times more, and the reads (most of them
// the header reads of every lock, whose failures all end alike) are the most numerous calls
// that leave a sound table, checked by four runs each: there every other read is struck.
constexpr int SanitizedReadStride = 2;

// A friend as the test keeps it: photo size 0 is none; its bytes follow from the seed.
struct TFriend {
    std::string Nick;
    std::string Opis;
    std::uint32_t PhotoSize = 0;
    std::uint32_t PhotoSeed = 0;
};

// One friend as a line: what the cursor reads back is compared as these lines.
std::string FriendLine(const std::string& nick, const std::string& opis, const TBytes& photo) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint8_t byte : photo) hash = (hash ^ byte) * 1099511628211ull;
    return nick + "|" + opis + "|" + std::to_string(photo.size()) + ":" + std::to_string(hash);
}
std::string FriendLine(const TFriend& f) { return FriendLine(f.Nick, f.Opis, PhotoBytes(f.PhotoSize, f.PhotoSeed)); }

enum class TStepKind { Append, Modify, Delete };

// A step of the workload. Modify: the friend named Nick takes the new nick (when given), the
// Opis and the photo.
struct TStep {
    TStepKind Kind;
    TFriend Friend;
    std::string NewNick = {};
};

const std::vector<TFriend>& PreparedFriends() {
    static const std::vector<TFriend> friends{
        {"petr", "prepared", 600, 1}, {"pavel", "prepared", 300, 2}, {"polina", "prepared", 0, 0}};
    return friends;
}

// Set for the second sweep of writes, where the first append's photo is larger than the BLOB
// block cache: the append then writes blocks to make room in the middle of its write, under
// headers that do not count them yet.
bool LargeFirstPhoto = false;
constexpr std::uint32_t LargePhotoSize = 1'200'000;

const std::vector<TStep>& Workload() {
    static const std::vector<TStep> steps{
        {TStepKind::Append, {"anna", "new", 300, 10}},
        {TStepKind::Append, {"boris", "new", 0, 0}},
        {TStepKind::Modify, {"petr", "moved", 700, 11}, "pyotr"},
        {TStepKind::Delete, {"pavel", ""}},
        {TStepKind::Append, {"clara", "new", 200, 12}},
        {TStepKind::Modify, {"anna", "changed", 0, 0}},
    };
    static const std::vector<TStep> largeFirstPhoto = [] {
        std::vector<TStep> large = steps;
        large[0].Friend.PhotoSize = LargePhotoSize;
        return large;
    }();
    return LargeFirstPhoto ? largeFirstPhoto : steps;
}

// The friends (in slot order: slots are not reused on a table without a primary index) after
// the first `done` steps.
std::vector<std::string> ExpectedLines(std::size_t done) {
    std::vector<TFriend> friends = PreparedFriends();
    for (std::size_t i = 0; i < done; ++i) {
        const TStep& step = Workload()[i];
        auto it = std::find_if(friends.begin(), friends.end(), [&](const TFriend& f) { return f.Nick == step.Friend.Nick; });
        switch (step.Kind) {
        case TStepKind::Append: friends.push_back(step.Friend); break;
        case TStepKind::Modify:
            if (!step.NewNick.empty()) it->Nick = step.NewNick;
            it->Opis = step.Friend.Opis;
            it->PhotoSize = step.Friend.PhotoSize;
            it->PhotoSeed = step.Friend.PhotoSeed;
            break;
        case TStepKind::Delete: friends.erase(it); break;
        }
    }
    std::vector<std::string> lines;
    for (const TFriend& f : friends) lines.push_back(FriendLine(f));
    return lines;
}

const TFriend FurtherFriend{"after", "after the failure", 100, 20};

const char* CallName(platform::Call call) {
    switch (call) {
    case platform::Call::Read: return "read";
    case platform::Call::Write: return "write";
    case platform::Call::DataSync: return "sync";
    default: return "other";
    }
}

// One session on a table directory, its cursors closed before it goes.
class TEditor {
public:
    explicit TEditor(const std::string& path) {
        Session.SetLockRetries(2);
        Session.SetLockWait(5);
        Session.SetForceBufferFlush(true);  // the syncs are struck too
        Directory = &Session.OpenDataDirectory("BASE", path);
    }
    // A failure to close is lost here; Close reports it.
    ~TEditor() {
        try {
            Close();
        } catch (const std::exception&) {
        }
    }
    void Close() {
        for (auto& cursor : Cursors) cursor->CloseCursor(false);
        Cursors.clear();
        Session.FreeDataDirectories();
    }
    // A shared cursor on "base" in physical order.
    TDataCursor& Open() {
        Cursors.push_back(std::make_unique<TDataCursor>(*Directory));
        TDataCursor& cursor = *Cursors.back();
        cursor.SetTableName("base");
        cursor.OpenCursor();
        cursor.SetIndexPos(NoIndexPos);
        return cursor;
    }

private:
    TDataSession Session{false};
    TDataDirectory* Directory = nullptr;
    std::vector<std::unique_ptr<TDataCursor>> Cursors;
};

std::string TextField(TDataCursor& cursor, std::uint16_t field, std::span<const std::uint8_t> record) {
    std::vector<std::uint8_t> value(cursor.GetFieldDefinition(field).PhysicalSize + 1);
    bool isNull = false;
    cursor.GetField(field, record, isNull, value);
    return isNull ? std::string() : std::string(reinterpret_cast<const char*>(value.data()));
}

void PutText(TDataCursor& cursor, std::uint16_t field, std::span<std::uint8_t> record, const std::string& text) {
    cursor.PutField(field, record, false, false, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void CheckBlobCall(TErrorCode code) {
    if (code != STRATA_NONE) throw std::runtime_error("BLOB call answered " + std::to_string(code));
}

// Every live friend the cursor reads back, in slot order.
std::vector<std::string> ReadLines(TDataCursor& cursor) {
    std::vector<std::string> lines;
    TBytes record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == STRATA_NONE) {
        const TBytes photo = ReadWholeBlob(cursor, PhotoField, record);
        lines.push_back(FriendLine(TextField(cursor, NickField, record), TextField(cursor, OpisField, record), photo));
    }
    return lines;
}

// The new photo through an open BLOB, emptied and written whole.
void PutPhoto(TDataCursor& cursor, std::span<std::uint8_t> record, const TFriend& f) {
    CheckBlobCall(cursor.OpenBlob(PhotoField, record, false, bmReadWrite, false));
    CheckBlobCall(cursor.TruncateBlob(PhotoField, record, false, 0));
    if (f.PhotoSize > 0) CheckBlobCall(cursor.PutBlob(PhotoField, record, false, PhotoBytes(f.PhotoSize, f.PhotoSeed), 0));
}

void AppendFriend(TDataCursor& cursor, const TFriend& f) {
    TBytes record(cursor.GetRecordSize());
    cursor.InitRecord(record);
    PutText(cursor, NickField, record, f.Nick);
    PutText(cursor, OpisField, record, f.Opis);
    PutPhoto(cursor, record, f);
    cursor.AppendRecord(record, true);
}

// On the live friend with this nick, its image in `record`, locked for editing.
void GoToFriend(TDataCursor& cursor, const std::string& nick, TBytes& record) {
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == STRATA_NONE)
        if (TextField(cursor, NickField, record) == nick) {
            if (cursor.GetCurrentRecord(record, true) != STRATA_NONE) throw std::runtime_error("no edit on " + nick);
            return;
        }
    throw std::runtime_error("no friend " + nick);
}

void RunStep(TDataCursor& cursor, const TStep& step) {
    if (step.Kind == TStepKind::Append) return AppendFriend(cursor, step.Friend);
    TBytes record(cursor.GetRecordSize());
    GoToFriend(cursor, step.Friend.Nick, record);
    if (step.Kind == TStepKind::Delete) return cursor.DeleteRecord(record, true);
    if (!step.NewNick.empty()) PutText(cursor, NickField, record, step.NewNick);
    PutText(cursor, OpisField, record, step.Friend.Opis);
    PutPhoto(cursor, record, step.Friend);
    cursor.ModifyRecord(record, true, true);
}

// A call the engine made in the clean run: the file it went to and the step it belonged to.
struct TLoggedCall {
    std::string File;
    int Step = -1;
};

// Counts like its base and notes each read, write and sync with its file and step.
class TCallLog : public platform::FaultInjector {
public:
    int Step = -1;
    std::vector<TLoggedCall> Calls[static_cast<int>(platform::Call::Count_)];

    ssize_t Read(int fd, void* buffer, size_t count) override {
        Note(platform::Call::Read, fd);
        return FaultInjector::Read(fd, buffer, count);
    }
    ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset) override {
        Note(platform::Call::Read, fd);
        return FaultInjector::ReadAt(fd, buffer, count, offset);
    }
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        Note(platform::Call::Write, fd);
        return FaultInjector::Write(fd, buffer, count);
    }
    int DataSync(int fd) override {
        Note(platform::Call::DataSync, fd);
        return FaultInjector::DataSync(fd);
    }

private:
    void Note(platform::Call call, int fd) {
        std::error_code ignored;
        const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored);
        Calls[static_cast<int>(call)].push_back({target.filename().string(), Step});
    }
};

struct TToolRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// The strata program with these arguments, in its own process; past the time limit it is
// killed and the run answers exit code -1, "hung".
TToolRun RunTool(const std::string& scratch, const std::vector<std::string>& arguments) {
    const std::string outPath = scratch + "stdout";
    const std::string errPath = scratch + "stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        std::vector<char*> argv{const_cast<char*>(STRATA_TOOL)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(STRATA_TOOL, argv.data());
        ::_exit(127);
    }
    TToolRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + ToolTimeLimit;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            run.Err = "hung";
            return run;
        }
        ::usleep(1000);
    }
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.Out = ReadWholeFile(outPath);
    run.Err = ReadWholeFile(errPath);
    return run;
}

// A way to strike the n-th call of a kind.
struct TStrike {
    platform::Call Kind;
    int Error;
    bool Short;  // a write that lands ShortWriteBytes, the next one failing with Error
    std::string Name() const { return std::string(Short ? "short " : "") + CallName(Kind); }
    void Arm(platform::FaultInjector& faults, int n) const {
        if (Short) {
            faults.Limit(Kind, ShortWriteBytes, {.skip = n});
            faults.Fail(Kind, Error);
        } else {
            faults.Fail(Kind, Error, {.skip = n});
        }
    }
};

// How gtest names the parameter (the struct's padding would show otherwise).
void PrintTo(const TStrike& strike, std::ostream* out) { *out << strike.Name(); }

bool IsFileError(TErrorCode code) {
    return code == STRATA_READERR || code == STRATA_WRITEERR || (code >= STRATA_OSENOENT && code <= STRATA_OSUNKNOWN);
}

// How the strata program found the table on disk.
enum class TVerdict { Sound, Refused, Wrong };

class IoFaultSweepTest : public ::testing::TestWithParam<TStrike> {
protected:
    static void SetUpTestSuite() {
        CleanDumps.clear();
        Support = new TSupportScope;
        Work = new TestDirectory;
        MakePreparedTable(*Work / "prepared/");
        CleanRun();
    }
    static void TearDownTestSuite() {
        delete Work;
        delete Support;
    }

    // The address book's table with the index "ByNick" on Nick and the prepared friends.
    static void MakePreparedTable(const std::string& path) {
        std::filesystem::create_directory(path);
        testing_cursor::CreateNickIndexedFriendsTable(path);
        TEditor editor(path);
        TDataCursor& cursor = editor.Open();
        for (const TFriend& f : PreparedFriends()) AppendFriend(cursor, f);
        editor.Close();
    }

    // The prepared table copied into "run", anything there before removed.
    static std::string FreshTable() {
        const std::string path = *Work / "run/";
        std::filesystem::remove_all(path);
        std::filesystem::create_directory(path);
        for (const char* file : {"base.DAT", "base.IDX", "base.BLB"})
            std::filesystem::copy_file(*Work / "prepared/" + file, path + file);
        return path;
    }

    static TToolRun Tool(const std::vector<std::string>& arguments) { return RunTool(Work->Path(), arguments); }
    static std::string Dump(const std::string& path) {
        const TToolRun run = Tool({"dump", path + "base", "--format", "json", "--blobs"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return run.Out;
    }

    // Without faults: the friends read back after each step and the dumps of the table then,
    // and the dump line of the further friend. Then, in another copy, the calls each step
    // makes, with nothing else running (the fault runs count their calls the same way).
    static void CleanRun() {
        {
            const std::string path = FreshTable();
            TEditor editor(path);
            TDataCursor& cursor = editor.Open();
            CleanDumps.push_back(Dump(path));
            for (std::size_t i = 0; i < Workload().size(); ++i) {
                RunStep(cursor, Workload()[i]);
                ASSERT_EQ(ReadLines(cursor), ExpectedLines(i + 1)) << "clean run, step " << i;
                CleanDumps.push_back(Dump(path));
            }
            AppendFriend(cursor, FurtherFriend);
            const std::string withFurther = Dump(path);
            ASSERT_EQ(withFurther.rfind(CleanDumps.back(), 0), 0u);
            FurtherLine = withFurther.substr(CleanDumps.back().size());
            editor.Close();
            ASSERT_EQ(Tool({"verify", path + "base"}).ExitCode, 0);
        }
        const std::string path = FreshTable();
        TEditor editor(path);
        TDataCursor& cursor = editor.Open();
        TCallLog log;
        for (std::size_t i = 0; i < Workload().size(); ++i) {
            log.Step = static_cast<int>(i);
            RunStep(cursor, Workload()[i]);
        }
        for (int kind = 0; kind < static_cast<int>(platform::Call::Count_); ++kind) Log[kind] = log.Calls[kind];
    }

    // Verify, then (when sound) dump, in a new process: Wrong when verify finds problems, the
    // dump differs from `expected` or the program fails otherwise; `detail` says what it saw.
    static TVerdict Judge(const std::string& path, const std::string& expected, std::string& detail) {
        const TToolRun verify = Tool({"verify", path + "base"});
        if (verify.ExitCode == 1 && verify.Out.empty() && verify.Err.rfind("Strata Engine Error # ", 0) == 0 &&
            verify.Err.find("base") != std::string::npos) {
            detail = verify.Err.substr(0, verify.Err.find('\n'));
            return TVerdict::Refused;
        }
        if (verify.ExitCode != 0) {
            detail = "verify exited " + std::to_string(verify.ExitCode) + ": " + verify.Out + verify.Err;
            return TVerdict::Wrong;
        }
        const TToolRun dump = Tool({"dump", path + "base", "--format", "json", "--blobs"});
        if (dump.ExitCode != 0 || dump.Out != expected) {
            detail = "dump exited " + std::to_string(dump.ExitCode) + " " + dump.Err + ", expected:\n" + expected +
                     "got:\n" + dump.Out;
            return TVerdict::Wrong;
        }
        return TVerdict::Sound;
    }

    // The workload with the n-th call of the strike's kind struck, and the checks after it.
    void StrikeAt(const TStrike& strike, int n) {
        const TLoggedCall& call = Log[static_cast<int>(strike.Kind)][n];
        const TStep& struck = Workload()[call.Step];
        std::ostringstream where;
        where << strike.Name() << " #" << n << " (step " << call.Step << ", "
              << (struck.Kind == TStepKind::Append ? "append " : struck.Kind == TStepKind::Modify ? "modify " : "delete ")
              << struck.Friend.Nick << ", " << call.File << ")";
        SCOPED_TRACE(where.str());

        const std::string path = FreshTable();
        TEditor editor(path);
        TDataCursor& cursor = editor.Open();
        std::size_t done = 0;
        {
            platform::FaultInjector faults;
            strike.Arm(faults, n);
            try {
                for (; done < Workload().size(); ++done) RunStep(cursor, Workload()[done]);
            } catch (const EStrataEngineError& error) {
                EXPECT_TRUE(IsFileError(error.ErrorCode())) << error.what();
            } catch (const std::exception& error) {
                ADD_FAILURE() << "not an engine error: " << error.what();
            }
            EXPECT_GT(faults.CallCount(strike.Kind), n) << "the struck call was never made";
        }
        // The failure struck the step that made the call, and nothing of it shows: the files
        // read back as before, or (left half written) are refused.
        EXPECT_EQ(done, static_cast<std::size_t>(call.Step)) << "the step struck did not fail";
        try {
            cursor.FreeAllBlobs(true);
            cursor.CancelRecord();
            EXPECT_EQ(cursor.GetActualRecordCount(), static_cast<std::int32_t>(ExpectedLines(done).size()));
            EXPECT_EQ(ReadLines(cursor), ExpectedLines(done));
        } catch (const EStrataEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), STRATA_FILECORRUPT) << "reading back after the failure: " << error.what();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "reading back after the failure: " << error.what();
        }

        // The files as the failure left them, read by another process.
        std::string detail;
        const TVerdict onFailure = Judge(path, CleanDumps[done], detail);
        EXPECT_NE(onFailure, TVerdict::Wrong) << "after the failure: " << detail;
        if (onFailure == TVerdict::Refused) Refusals.push_back(where.str() + ": " + detail);

        // The process goes on: a further friend through a fresh cursor, or an engine error.
        bool appended = false;
        try {
            AppendFriend(editor.Open(), FurtherFriend);
            appended = true;
        } catch (const EStrataEngineError&) {
        }
        try {
            editor.Close();
        } catch (const EStrataEngineError&) {
        }
        const TVerdict afterwards = Judge(path, CleanDumps[done] + (appended ? FurtherLine : ""), detail);
        EXPECT_NE(afterwards, TVerdict::Wrong) << "after a further append: " << detail;
        if (afterwards == TVerdict::Refused && onFailure != TVerdict::Refused)
            Refusals.push_back(where.str() + ", after a further append: " + detail);

        // The repair changes nothing in a sound table; one refused it makes sound, or refuses
        // with the reason and leaves it as it is.
        const TToolRun repair = Tool({"repair", path + "base", "--backup", path + "backup"});
        if (afterwards == TVerdict::Sound) {
            EXPECT_EQ(repair.ExitCode, 0) << repair.Err;
            EXPECT_NE(repair.Out.find("sound, nothing changed"), std::string::npos) << repair.Out;
        } else if (repair.ExitCode == 0) {
            EXPECT_EQ(Tool({"verify", path + "base"}).ExitCode, 0) << "after the repair: " << repair.Out;
        } else {
            EXPECT_NE(repair.Err.find("repair refused"), std::string::npos) << repair.Err;
        }
    }

    void Sweep(const TStrike& strike) {
        const int count = static_cast<int>(Log[static_cast<int>(strike.Kind)].size());
        const int stride = SanitizedBuild && strike.Kind == platform::Call::Read ? SanitizedReadStride : 1;
        std::cout << strike.Name() << ": " << count << " calls in the workload, "
                  << (stride == 1 ? "all" : "every other one") << " struck\n";
        for (int n = 0; n < count; n += stride) StrikeAt(strike, n);
    }

    static void PrintRefusals() {
        std::cout << Refusals.size() << " injection points leave a table that refuses to open:\n";
        for (const std::string& refusal : Refusals) std::cout << "  " << refusal << '\n';
        Refusals.clear();
    }

    static inline TSupportScope* Support = nullptr;
    static inline TestDirectory* Work = nullptr;
    static inline std::vector<std::string> CleanDumps;
    static inline std::string FurtherLine;
    static inline std::vector<TLoggedCall> Log[static_cast<int>(platform::Call::Count_)];
    static inline std::vector<std::string> Refusals;
};

TEST_P(IoFaultSweepTest, EveryCallStruckLeavesTheTableSoundOrRefused) {
    Sweep(GetParam());
    PrintRefusals();
}

// The writes again, with the first append's photo larger than the block cache.
class IoFaultRoomFlushTest : public IoFaultSweepTest {
protected:
    static void SetUpTestSuite() {
        LargeFirstPhoto = true;
        IoFaultSweepTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        IoFaultSweepTest::TearDownTestSuite();
        LargeFirstPhoto = false;
    }
};

TEST_P(IoFaultRoomFlushTest, WritesStruckAfterCachesFlushedToMakeRoomLeaveTheTableSoundOrRefused) {
    Sweep(GetParam());
    PrintRefusals();
}

INSTANTIATE_TEST_SUITE_P(Writes, IoFaultRoomFlushTest,
                         ::testing::Values(TStrike{platform::Call::Write, ENOSPC, false},
                                           TStrike{platform::Call::Write, ENOSPC, true}),
                         [](const ::testing::TestParamInfo<TStrike>& info) {
                             return std::string(info.param.Short ? "ShortWrite" : "Write");
                         });

INSTANTIATE_TEST_SUITE_P(Calls, IoFaultSweepTest,
                         ::testing::Values(TStrike{platform::Call::Read, EIO, false},
                                           TStrike{platform::Call::Write, ENOSPC, false},
                                           TStrike{platform::Call::Write, ENOSPC, true},
                                           TStrike{platform::Call::DataSync, EIO, false}),
                         [](const ::testing::TestParamInfo<TStrike>& info) {
                             return std::string(info.param.Short ? "ShortWrite"
                                                                 : info.param.Kind == platform::Call::Read   ? "Read"
                                                                   : info.param.Kind == platform::Call::Write ? "Write"
                                                                   : "DataSync");
                         });

}  // namespace
}  // namespace strata::testing_cursor
