// The OS file functions against the real kernel. Two descriptors of one file in this
// process are two open file descriptions, so their OFD locks conflict exactly as those of
// two processes do; the tests with real child processes are in the support tests.
#include "platform/OS.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

namespace platform {
namespace {

using testing_files::PathExists;
using testing_files::ReadWholeFile;
using testing_files::TestDirectory;
using testing_files::WriteWholeFile;

// Each mode joins an access flag with a share flag; the tests below open one file under pairs of
// these to check which may coexist.
constexpr int SharedReadWrite = fmOpenReadWrite | fmShareDenyNone;
constexpr int ExclusiveReadWrite = fmOpenReadWrite | fmShareExclusive;
constexpr int SharedRead = fmOpenRead | fmShareDenyNone;
constexpr int ExclusiveRead = fmOpenRead | fmShareExclusive;

// An open descriptor closed at the end of the scope.
class Descriptor {
public:
    explicit Descriptor(OSHandle handle) : handle_(handle) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }
    OSHandle operator*() const { return handle_; }
    bool Valid() const { return handle_ >= 0; }
    // Marks the handle invalid after closing, so the destructor after an explicit Close does
    // nothing and Valid then reports false.
    void Close() {
        if (handle_ >= 0) OSFileClose(handle_);
        handle_ = InvalidOSHandle;
    }

private:
    OSHandle handle_;
};

class OSFiles : public ::testing::Test {
protected:
    // The default 10 bytes are what the seek and cut tests count on, such as 10 minus 4 giving 6.
    std::string NewFile(const std::string& name, const std::string& contents = "0123456789") {
        const std::string path = dir / name;
        WriteWholeFile(path, contents);
        return path;
    }

    TestDirectory dir;
};

TEST_F(OSFiles, OpeningAMissingFileFailsWithNoSuchFile) {
    EXPECT_EQ(OSFileOpen(dir / "missing.DAT", SharedReadWrite, false), InvalidOSHandle);
    EXPECT_EQ(OSLastError(), ENOENT);
    EXPECT_EQ(OSLastNativeError(), 11010);
    // OSFileOpen leaves errno set to the same ENOENT it reports.
    EXPECT_EQ(errno, ENOENT);
    // A missing directory on the way gives the same native code as a missing file.
    EXPECT_EQ(OSFileOpen(dir / "missing/x.DAT", SharedReadWrite, false), InvalidOSHandle);
    EXPECT_EQ(OSLastNativeError(), 11010);
}

TEST_F(OSFiles, ADirectoryIsNoFile) {
    EXPECT_EQ(OSFileOpen(dir.Path(), SharedRead, false), InvalidOSHandle);
    EXPECT_EQ(OSLastError(), EISDIR);
    // For a directory OSFileExists says no and OSFileAge returns -1, while OSFileAttr still marks
    // it faDirectory.
    EXPECT_FALSE(OSFileExists(dir.Path()));
    EXPECT_EQ(OSFileAge(dir.Path()), -1);
    EXPECT_NE(OSFileAttr(dir.Path()) & faDirectory, 0);
}

TEST_F(OSFiles, CreatedFileIsEmptyAndReadsBackWhatWasWritten) {
    const std::string path = NewFile("base.DAT", "old contents that must go");
    Descriptor file(OSFileCreate(path, false));
    ASSERT_TRUE(file.Valid());
    // The created file is empty: its end is at offset 0 although the path held text before.
    EXPECT_EQ(OSFileSeek(*file, soFromEnd, 0), 0);
    EXPECT_EQ(OSFileWrite(*file, "abcdefgh", 8), 8);
    EXPECT_EQ(OSFileSeek(*file, soFromCurrent, 0), 8);
    EXPECT_EQ(OSFileSeek(*file, soFromBeginning, 2), 2);
    char buffer[16] = {};
    // From offset 2 of the 8 bytes 6 remain, so Read returns 6 of 16, and 0 once at the end.
    EXPECT_EQ(OSFileRead(*file, buffer, 16), 6);  // short at the end of the file
    EXPECT_EQ(std::string(buffer, 6), "cdefgh");
    EXPECT_EQ(OSFileRead(*file, buffer, 4), 0);
    EXPECT_TRUE(OSFileFlush(*file));
    file.Close();
    EXPECT_EQ(ReadWholeFile(path), "abcdefgh");
}

TEST_F(OSFiles, CreateMakesANewFileWithTheUsualPermissions) {
    const std::string path = dir / "new.DAT";
    // Under umask 022 the new file gets mode 0644; the old mask is restored right after so later
    // tests keep theirs.
    const mode_t oldMask = ::umask(022);
    Descriptor file(OSFileCreate(path, false));
    ::umask(oldMask);
    ASSERT_TRUE(file.Valid());
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    // FD_CLOEXEC keeps the descriptor from passing to programs started by exec.
    EXPECT_NE(::fcntl(*file, F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(OSFiles, SetEndOfFileCutsAtTheCurrentPosition) {
    const std::string path = NewFile("cut.DAT");
    Descriptor file(OSFileOpen(path, SharedReadWrite, false));
    ASSERT_TRUE(file.Valid());
    // 10 minus 4 puts the position at 6; cutting there leaves six bytes, which the seek to the end
    // confirms.
    EXPECT_EQ(OSFileSeek(*file, soFromEnd, -4), 6);
    EXPECT_TRUE(OSSetEndOfFile(*file));
    EXPECT_EQ(OSFileSeek(*file, soFromEnd, 0), 6);
    file.Close();
    EXPECT_EQ(ReadWholeFile(path), "012345");
}

TEST_F(OSFiles, BadSeekOriginAndBadHandleFail) {
    const std::string path = NewFile("seek.DAT");
    Descriptor file(OSFileOpen(path, SharedRead, false));
    // 3 is not an origin OSFileSeek accepts, so it fails with EINVAL instead of moving.
    EXPECT_EQ(OSFileSeek(*file, 3, 0), -1);
    EXPECT_EQ(OSLastError(), EINVAL);
    char byte;
    // 12345 is taken as a number no descriptor of this process has, so read and flush fail on it.
    EXPECT_EQ(OSFileRead(12345, &byte, 1), -1);
    EXPECT_EQ(OSLastNativeError(), 11014);
    EXPECT_FALSE(OSFileFlush(12345));
}

TEST_F(OSFiles, WritingThroughAReadOnlyDescriptorFails) {
    const std::string path = NewFile("ro.DAT");
    Descriptor file(OSFileOpen(path, SharedRead, false));
    ASSERT_TRUE(file.Valid());
    EXPECT_EQ(OSFileWrite(*file, "x", 1), -1);
    EXPECT_EQ(OSLastError(), EBADF);
}

// ---- The open-mode lock --------------------------------------------------------------

TEST_F(OSFiles, SharedOpensCoexist) {
    const std::string path = NewFile("shared.DAT");
    Descriptor a(OSFileOpen(path, SharedReadWrite, false));
    Descriptor b(OSFileOpen(path, SharedReadWrite, false));
    Descriptor c(OSFileOpen(path, SharedRead, false));
    EXPECT_TRUE(a.Valid());
    EXPECT_TRUE(b.Valid());
    EXPECT_TRUE(c.Valid());
}

TEST_F(OSFiles, AnExclusiveOpenExcludesEveryOtherOpen) {
    const std::string path = NewFile("exclusive.DAT");
    Descriptor holder(OSFileOpen(path, ExclusiveReadWrite, false));
    ASSERT_TRUE(holder.Valid());
    // An exclusive holder makes every open fail, shared or exclusive, read or read-write, with
    // EBUSY.
    for (int mode : {SharedReadWrite, ExclusiveReadWrite, SharedRead, ExclusiveRead}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(OSFileOpen(path, mode, false), InvalidOSHandle);
        EXPECT_EQ(OSLastError(), EBUSY);
        EXPECT_EQ(OSLastNativeError(), 11013);
    }
    holder.Close();
    Descriptor after(OSFileOpen(path, ExclusiveReadWrite, false));
    EXPECT_TRUE(after.Valid());
}

TEST_F(OSFiles, AnExclusiveOpenIsRefusedWhileAnyoneHasTheFileOpen) {
    const std::string path = NewFile("busy.DAT");
    // Either shared holder, read or read-write, is enough to refuse both exclusive modes; each
    // holder closes at the end of its iteration.
    for (int holderMode : {SharedReadWrite, SharedRead}) {
        Descriptor holder(OSFileOpen(path, holderMode, false));
        ASSERT_TRUE(holder.Valid());
        EXPECT_EQ(OSFileOpen(path, ExclusiveReadWrite, false), InvalidOSHandle);
        EXPECT_EQ(OSFileOpen(path, ExclusiveRead, false), InvalidOSHandle);
        EXPECT_EQ(OSLastNativeError(), 11013);
    }
}

TEST_F(OSFiles, AReadOnlyExclusiveOpenIsStillExclusive) {
    // A read-only descriptor cannot hold a write lock; its exclusivity comes from the
    // marker byte that every shared opener checks.
    const std::string path = NewFile("roexcl.DAT");
    Descriptor holder(OSFileOpen(path, ExclusiveRead, false));
    ASSERT_TRUE(holder.Valid());
    for (int mode : {SharedReadWrite, ExclusiveReadWrite, SharedRead, ExclusiveRead}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(OSFileOpen(path, mode, false), InvalidOSHandle);
        EXPECT_EQ(OSLastNativeError(), 11013);
    }
    // Creating over the held file is refused as well.
    EXPECT_EQ(OSFileCreate(path, false), InvalidOSHandle);
    holder.Close();
    // Once the holder closes, a shared open works again.
    Descriptor shared(OSFileOpen(path, SharedRead, false));
    EXPECT_TRUE(shared.Valid());
}

TEST_F(OSFiles, CreateLeavesAFileThatIsOpenElsewhereAlone) {
    const std::string path = NewFile("keep.DAT", "precious");
    Descriptor holder(OSFileOpen(path, SharedRead, false));
    ASSERT_TRUE(holder.Valid());
    // OSFileCreate checks for other opens before emptying the file, so it fails and the contents
    // stay.
    EXPECT_EQ(OSFileCreate(path, false), InvalidOSHandle);
    EXPECT_EQ(OSLastNativeError(), 11013);
    EXPECT_EQ(ReadWholeFile(path), "precious");
}

TEST_F(OSFiles, ACreatedFileIsHeldExclusively) {
    const std::string path = dir / "created.DAT";
    Descriptor creator(OSFileCreate(path, false));
    ASSERT_TRUE(creator.Valid());
    // OSFileCreate holds the new file exclusively, so even a shared read-only open is refused.
    EXPECT_EQ(OSFileOpen(path, SharedRead, false), InvalidOSHandle);
    EXPECT_EQ(OSLastNativeError(), 11013);
}

// ---- Byte-range locks ----------------------------------------------------------------

TEST_F(OSFiles, OverlappingRangesConflictAcrossDescriptors) {
    const std::string path = NewFile("locks.DAT");
    Descriptor a(OSFileOpen(path, SharedReadWrite, false));
    Descriptor b(OSFileOpen(path, SharedReadWrite, false));
    // Lengths count bytes from the offset, so 100 and 10 lock bytes 100 to 109; 105 and 96 cover
    // 105 to 200 and overlap it.
    ASSERT_TRUE(OSFileLock(*a, 100, 10));  // [100, 109]
    EXPECT_FALSE(OSFileLock(*b, 105, 96));
    EXPECT_FALSE(OSFileLock(*b, 50, 51));  // [50, 100]
    EXPECT_TRUE(OSFileLock(*b, 110, 91));  // [110, 200]
    EXPECT_TRUE(OSFileUnlock(*a, 100, 10));
    // After a releases 100 to 109 the same range is free for b.
    EXPECT_TRUE(OSFileLock(*b, 100, 10));
}

TEST_F(OSFiles, LocksReachTheLastByteBelowFourGigabytes) {
    const std::string path = NewFile("high.DAT");
    Descriptor a(OSFileOpen(path, SharedReadWrite, false));
    Descriptor b(OSFileOpen(path, SharedReadWrite, false));
    // 0xFFFFFFFF, the last byte below 4 GiB, can still be locked.
    ASSERT_TRUE(OSFileLock(*a, 0xFFFFFFFFLL, 1));
    EXPECT_FALSE(OSFileLock(*b, 0xFFFFFFFFLL, 1));
    // 4094967293 plus 200000001 bytes ends at 4294967293, so b is refused at that last byte and
    // allowed at 4094967291, two below the first.
    ASSERT_TRUE(OSFileLock(*a, 4094967293LL, 200000001LL));  // a table-lock-sized region
    EXPECT_FALSE(OSFileLock(*b, 4294967293LL, 1));
    EXPECT_TRUE(OSFileLock(*b, 4094967291LL, 1));
}

TEST_F(OSFiles, RangesOutsideTheLockRegionAreRefused) {
    const std::string path = NewFile("bounds.DAT");
    Descriptor a(OSFileOpen(path, SharedReadWrite, false));
    EXPECT_FALSE(OSFileLock(*a, 0xFFFFFFFFLL, 2));  // would reach the open-mode bytes
    EXPECT_EQ(OSLastError(), EINVAL);
    // An offset of -1 and a length of 0 are refused too, and the bytes at OpenModeLockOffset
    // cannot be released through OSFileUnlock.
    EXPECT_FALSE(OSFileLock(*a, -1, 1));
    EXPECT_FALSE(OSFileLock(*a, 0, 0));
    EXPECT_FALSE(OSFileUnlock(*a, OpenModeLockOffset, 1));
}

TEST_F(OSFiles, UnlockingEverythingKeepsTheOpenModeLock) {
    const std::string path = NewFile("mode.DAT");
    Descriptor holder(OSFileOpen(path, ExclusiveReadWrite, false));
    ASSERT_TRUE(OSFileLock(*holder, 0, 100));
    // Unlocking 0 up to LockRegionLimit drops the range lock on 0 to 99 but not the open-mode
    // lock, which still refuses a shared read.
    ASSERT_TRUE(OSFileUnlock(*holder, 0, LockRegionLimit));
    EXPECT_EQ(OSFileOpen(path, SharedRead, false), InvalidOSHandle);
}

TEST_F(OSFiles, AReadOnlyDescriptorLocksAsExclusivelyAsAWritableOne) {
    const std::string path = NewFile("rolocks.DAT");
    Descriptor reader(OSFileOpen(path, SharedRead, false));
    Descriptor otherReader(OSFileOpen(path, SharedRead, false));
    Descriptor writer(OSFileOpen(path, SharedReadWrite, false));
    ASSERT_TRUE(OSFileLock(*reader, 100, 10));
    // A read-only descriptor's lock on 100 to 109 refuses both the writer and the other reader,
    // while 110 to 200 beside it is free.
    EXPECT_FALSE(OSFileLock(*writer, 105, 96));
    EXPECT_FALSE(OSFileLock(*otherReader, 109, 1));
    EXPECT_TRUE(OSFileLock(*otherReader, 110, 91));
    // ... and in the other direction.
    ASSERT_TRUE(OSFileLock(*writer, 300, 10));
    EXPECT_FALSE(OSFileLock(*reader, 305, 1));
    // The refused read-only lock left nothing behind.
    EXPECT_TRUE(OSFileUnlock(*writer, 300, 10));
    EXPECT_TRUE(OSFileLock(*otherReader, 305, 1));
    EXPECT_TRUE(OSFileUnlock(*reader, 100, 10));
    // The reader's release of 100 to 109 lets the writer take that range.
    EXPECT_TRUE(OSFileLock(*writer, 100, 10));
}

// ---- Delete, rename, temporaries -------------------------------------------------------

TEST_F(OSFiles, DeleteRemovesAClosedFile) {
    const std::string path = NewFile("gone.DAT");
    EXPECT_TRUE(OSFileDelete(path));
    EXPECT_FALSE(PathExists(path));
    // Deleting a second time fails with the missing-file code.
    EXPECT_FALSE(OSFileDelete(path));
    EXPECT_EQ(OSLastNativeError(), 11010);
}

TEST_F(OSFiles, DeleteAndRenameRefuseAFileThatIsOpen) {
    const std::string path = NewFile("open.DAT");
    Descriptor holder(OSFileOpen(path, SharedRead, false));
    // While any descriptor has the file open, delete and rename both fail with 11013 and the file
    // stays.
    EXPECT_FALSE(OSFileDelete(path));
    EXPECT_EQ(OSLastNativeError(), 11013);
    EXPECT_FALSE(OSFileRename(path, dir / "moved.DAT"));
    EXPECT_EQ(OSLastNativeError(), 11013);
    EXPECT_TRUE(PathExists(path));
    holder.Close();
    // Once the holder is closed the same rename succeeds.
    EXPECT_TRUE(OSFileRename(path, dir / "moved.DAT"));
}

TEST_F(OSFiles, RenameNeverReplacesAFile) {
    const std::string from = NewFile("from.DAT", "from");
    const std::string to = NewFile("to.DAT", "to");
    // Rename refuses an existing target with EEXIST and leaves both files as they were; to a free
    // name it moves the file.
    EXPECT_FALSE(OSFileRename(from, to));
    EXPECT_EQ(OSLastError(), EEXIST);
    EXPECT_EQ(OSLastNativeError(), 11047);
    EXPECT_EQ(ReadWholeFile(to), "to");
    EXPECT_TRUE(OSFileRename(from, dir / "third.DAT"));
    EXPECT_EQ(ReadWholeFile(dir / "third.DAT"), "from");
    EXPECT_FALSE(PathExists(from));
}

TEST_F(OSFiles, ATemporaryOpenIsDeletedWhenClosed) {
    const std::string path = NewFile("scratch.TMP");
    // The true flag makes this open temporary: the file exists while open and is deleted by the
    // close.
    Descriptor file(OSFileOpen(path, ExclusiveReadWrite, true));
    ASSERT_TRUE(file.Valid());
    EXPECT_TRUE(PathExists(path));
    file.Close();
    EXPECT_FALSE(PathExists(path));
}

TEST_F(OSFiles, ATemporaryCreateIsKeptWhenClosed) {
    const std::string path = dir / "kept.TMP";
    // With OSFileCreate the same flag does not delete the file on close.
    Descriptor file(OSFileCreate(path, true));
    ASSERT_TRUE(file.Valid());
    file.Close();
    EXPECT_TRUE(PathExists(path));
}

// ---- Attributes, age, existence, listing ----------------------------------------------

TEST_F(OSFiles, AttributesOfAPlainFile) {
    const std::string path = NewFile("plain.DAT");
    // Root passes write-access checks whatever the mode bits, so the read-only case is checked
    // only for other users.
    if (testing_files::RunningAsRoot()) {
        EXPECT_EQ(OSFileAttr(path), faNormal);
    } else {
        EXPECT_EQ(OSFileAttr(path), faNormal);
        ::chmod(path.c_str(), 0444);
        EXPECT_EQ(OSFileAttr(path), faReadOnly);
    }
    // A missing path gives -1 and the missing-file code.
    EXPECT_EQ(OSFileAttr(dir / "none"), -1);
    EXPECT_EQ(OSLastNativeError(), 11010);
}

TEST_F(OSFiles, AgeIsThePackedLocalLastWriteTime) {
    const std::string path = NewFile("aged.DAT");
    std::tm local{};
    local.tm_year = 2020 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 17;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 31;
    local.tm_isdst = -1;
    // Access and modification time are both set to the local time built above; tm_mon counts
    // months from 0, and tm_isdst -1 lets mktime decide on daylight saving.
    const struct timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const std::uint32_t age = static_cast<std::uint32_t>(OSFileAge(path));
    // From the top bits down the packed value holds the year less 1980 (40 here), the month from 1
    // (tm_mon 4 gives 5), the day, hour, minute and the seconds halved (31 gives 15).
    EXPECT_EQ(age >> 25, 40u);
    EXPECT_EQ((age >> 21) & 0xF, 5u);
    EXPECT_EQ((age >> 16) & 0x1F, 17u);
    EXPECT_EQ((age >> 11) & 0x1F, 13u);
    EXPECT_EQ((age >> 5) & 0x3F, 45u);
    EXPECT_EQ(age & 0x1F, 15u);

    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), epoch, 0), 0);
    // Time 0 lies before the earliest packable time, so OSFileAge returns -1 although the file
    // exists.
    EXPECT_EQ(OSFileAge(path), -1);  // before the DOS epoch ...
    EXPECT_TRUE(OSFileExists(path));  // ... yet the file is there
    EXPECT_EQ(OSFileAge(dir / "none"), -1);
}

TEST_F(OSFiles, ListingMatchesTheMaskCaseSensitivelyAndSkipsDirectories) {
    NewFile("base.DAT");
    NewFile("base.IDX");
    NewFile("other.DAT");
    NewFile("lower.dat");
    ASSERT_EQ(::mkdir((dir / "folder.DAT").c_str(), 0755), 0);
    // The list starts with a stale entry to show that OSListFiles clears it before filling.
    std::vector<std::string> list{"stale"};
    OSListFiles(list, dir / "*.DAT", false);
    // Matching is case-sensitive, so lower.dat is left out, and the folder.DAT directory is
    // skipped; false drops the extension from the names.
    EXPECT_EQ(list, (std::vector<std::string>{"base", "other"}));
    OSListFiles(list, dir / "*.DAT", true);
    EXPECT_EQ(list, (std::vector<std::string>{"base.DAT", "other.DAT"}));
    OSListFiles(list, dir / "base*", true);
    EXPECT_EQ(list, (std::vector<std::string>{"base.DAT", "base.IDX"}));
    // A mask in a missing directory yields an empty list, not an error.
    OSListFiles(list, dir / "nothing/*", true);
    EXPECT_TRUE(list.empty());
}

TEST_F(OSFiles, SizeAndTimeStampOfTheFirstMatchingFile) {
    NewFile("a.BLB", "12345");
    NewFile("b.BLB", "1234567");
    EXPECT_EQ(OSSizeOfFile(dir / "b.BLB"), 7);
    // A mask gives the size of a matching file, here the 5 of a.BLB; no match gives 0.
    EXPECT_EQ(OSSizeOfFile(dir / "*.BLB"), 5);
    EXPECT_EQ(OSSizeOfFile(dir / "*.NONE"), 0);
    const auto stamp = OSTimeStampOfFile(dir / "a.BLB");
    // The file was just written, so its time stamp lies within minutes of now.
    EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - stamp), std::chrono::minutes(5));
    // A missing file gives the default time point instead of an error.
    EXPECT_EQ(OSTimeStampOfFile(dir / "none"), std::chrono::system_clock::time_point{});
}

}  // namespace
}  // namespace platform
