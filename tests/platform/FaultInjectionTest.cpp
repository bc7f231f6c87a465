// The seam of system calls and the OS functions' answers to failing calls.
#include "platform/FaultInjection.h"
#include "platform/OS.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

using testing_files::ReadWholeFile;
using testing_files::TestDirectory;
using testing_files::WriteWholeFile;

// Replaces only Open, failing it with ENFILE as open(2) reports errors; the inner scope below uses
// a plain SystemCalls for real opens.
class FailingOpen : public SystemCalls {
public:
    int Open(const char*, int, mode_t) override {
        errno = ENFILE;
        return -1;
    }
};

TEST(SystemCallsSeam, OverridesNestAndRestore) {
    TestDirectory dir;
    WriteWholeFile(dir / "f", "x");
    {
        FailingOpen failing;
        // Installs failing as the active seam for this block; the inner scope nests another, and
        // on leaving it the previous one is active again.
        ScopedSystemCalls outer(failing);
        EXPECT_EQ(&Sys(), &failing);
        EXPECT_EQ(OSFileOpen(dir / "f", fmOpenRead, false), InvalidOSHandle);
        // ENFILE here and EMFILE in the next test both give native code 11012.
        EXPECT_EQ(OSLastNativeError(), 11012);
        {
            SystemCalls real;
            ScopedSystemCalls inner(real);
            const OSHandle handle = OSFileOpen(dir / "f", fmOpenRead, false);
            EXPECT_GE(handle, 0);
            OSFileClose(handle);
        }
        EXPECT_EQ(&Sys(), &failing);
    }
    const OSHandle handle = OSFileOpen(dir / "f", fmOpenRead, false);
    EXPECT_GE(handle, 0);
    OSFileClose(handle);
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh directory holding a 10-byte file, so writes at its start
        // overwrite known digits.
        path = dir / "file.DAT";
        WriteWholeFile(path, "0123456789");
    }
    OSHandle OpenIt() { return OSFileOpen(path, fmOpenReadWrite | fmShareDenyNone, false); }

    TestDirectory dir;
    std::string path;
};

TEST_F(Faults, TooManyOpenFiles) {
    FaultInjector faults;
    // By default a rule answers one call only.
    faults.Fail(Call::Open, EMFILE);
    EXPECT_EQ(OpenIt(), InvalidOSHandle);
    EXPECT_EQ(OSLastNativeError(), 11012);
    const OSHandle handle = OpenIt();  // the rule was used up
    EXPECT_GE(handle, 0);
    OSFileClose(handle);
}

TEST_F(Faults, InterruptedCallsAreRetried) {
    const OSHandle handle = OpenIt();
    FaultInjector faults;
    // Two EINTR answers make the write call run three times, the count checked below; the other
    // calls fail once and are retried as well.
    faults.Fail(Call::Write, EINTR, {.times = 2});
    faults.Fail(Call::Read, EINTR);
    faults.Fail(Call::DataSync, EINTR);
    faults.Fail(Call::Lock, EINTR);
    EXPECT_EQ(OSFileWrite(handle, "abc", 3), 3);
    EXPECT_EQ(OSFileSeek(handle, soFromBeginning, 0), 0);
    char buffer[3];
    EXPECT_EQ(OSFileRead(handle, buffer, 3), 3);
    EXPECT_TRUE(OSFileFlush(handle));
    EXPECT_TRUE(OSFileLock(handle, 0, 1));
    EXPECT_EQ(faults.CallCount(Call::Write), 3);
    OSFileClose(handle);
    EXPECT_EQ(ReadWholeFile(path), "abc3456789");
}

TEST_F(Faults, PartialTransfersAreContinued) {
    const OSHandle handle = OpenIt();
    FaultInjector faults;
    // Three write calls land 2 bytes each, 6 in all, and a fourth writes the last 2, hence 4
    // calls; times -1 keeps the read limit for every call, so the 10 bytes come one per call and
    // read "abcdefgh89".
    faults.Limit(Call::Write, 2, {.times = 3});
    faults.Limit(Call::Read, 1, {.times = -1});
    EXPECT_EQ(OSFileWrite(handle, "abcdefgh", 8), 8);
    EXPECT_EQ(faults.CallCount(Call::Write), 4);
    EXPECT_EQ(OSFileSeek(handle, soFromBeginning, 0), 0);
    char buffer[10];
    EXPECT_EQ(OSFileRead(handle, buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), "abcdefgh89");
    OSFileClose(handle);
}

TEST_F(Faults, AWriteThatStopsShortReportsWhatWasWritten) {
    const OSHandle handle = OpenIt();
    FaultInjector faults;
    faults.Limit(Call::Write, 3);
    // Rules on one call are used in the order added: 3 bytes land, then a call writes 0 and the
    // function stops and returns the 3 it got.
    faults.Limit(Call::Write, 0);  // then the disk takes nothing more
    EXPECT_EQ(OSFileWrite(handle, "abcdefgh", 8), 3);
    OSFileClose(handle);
}

TEST_F(Faults, FailedTransfersAndFlushes) {
    const OSHandle handle = OpenIt();
    FaultInjector faults;
    faults.Limit(Call::Write, 2);  // the first write call lands 2 bytes,
    faults.Fail(Call::Write, ENOSPC);  // the second fails
    // Bytes that landed before the failure do not count: the whole write reports -1 with ENOSPC.
    EXPECT_EQ(OSFileWrite(handle, "abcdefgh", 8), -1);
    EXPECT_EQ(OSLastError(), ENOSPC);
    EXPECT_EQ(OSLastNativeError(), 11047);
    faults.Fail(Call::Read, EIO);
    char buffer[4];
    EXPECT_EQ(OSFileRead(handle, buffer, 4), -1);
    EXPECT_EQ(OSLastError(), EIO);
    faults.Fail(Call::DataSync, EIO);
    EXPECT_FALSE(OSFileFlush(handle));
    EXPECT_EQ(OSLastError(), EIO);
    faults.Fail(Call::Truncate, EFBIG);
    EXPECT_FALSE(OSSetEndOfFile(handle));
    EXPECT_EQ(OSLastError(), EFBIG);
    OSFileClose(handle);
}

TEST_F(Faults, AFailingOpenModeLockClosesTheDescriptorAgain) {
    FaultInjector faults;
    faults.Fail(Call::Lock, ENOLCK);
    // The open itself succeeds; the failing open-mode lock makes OSFileOpen close the new
    // descriptor, one Close for one Open, and pass ENOLCK on.
    EXPECT_EQ(OpenIt(), InvalidOSHandle);
    EXPECT_EQ(OSLastError(), ENOLCK);
    EXPECT_EQ(faults.CallCount(Call::Close), 1);
    EXPECT_EQ(faults.CallCount(Call::Open), 1);
}

TEST_F(Faults, ACreateThatCannotEmptyTheFileFails) {
    FaultInjector faults;
    faults.Fail(Call::Truncate, EIO);
    // OSFileCreate empties the file through the Truncate call; when that fails the descriptor is
    // closed and no handle is returned.
    EXPECT_EQ(OSFileCreate(path, false), InvalidOSHandle);
    EXPECT_EQ(OSLastError(), EIO);
    EXPECT_EQ(faults.CallCount(Call::Close), 1);
}

TEST_F(Faults, RulesPickByPathAndWritableOpens) {
    WriteWholeFile(dir / "other.DAT", "x");
    FaultInjector faults;
    // times -1 applies the rule to every matching open; only writable opens whose path contains
    // "file.DAT" match, so the read-only open and the open of other.DAT below pass.
    faults.Fail(Call::Open, EACCES, {.times = -1, .pathPart = "file.DAT", .writableOpensOnly = true});
    EXPECT_EQ(OpenIt(), InvalidOSHandle);
    EXPECT_EQ(OSLastNativeError(), 11013);
    const OSHandle readOnly = OSFileOpen(path, fmOpenRead | fmShareDenyNone, false);
    EXPECT_GE(readOnly, 0);
    OSFileClose(readOnly);
    const OSHandle other = OSFileOpen(dir / "other.DAT", fmOpenReadWrite | fmShareDenyNone, false);
    EXPECT_GE(other, 0);
    OSFileClose(other);
}

TEST_F(Faults, ReadOnlyAttributeFromAccess) {
    FaultInjector faults;
    faults.Fail(Call::Access, EACCES);
    // OSFileAttr reports read-only when the Access call refuses; the rule is then used up, so the
    // next call sees the writable file.
    EXPECT_EQ(OSFileAttr(path), faReadOnly);
    EXPECT_EQ(OSFileAttr(path), faNormal);
}

TEST_F(Faults, RenameFallsBackWhenNoReplaceIsUnknown) {
    WriteWholeFile(dir / "taken.DAT", "taken");
    FaultInjector faults;
    // The EINVAL answers from the rename call make the function take its other path, where an
    // existing target is still refused with EEXIST and a free name still works.
    faults.Fail(Call::Rename, EINVAL, {.times = 2});
    EXPECT_FALSE(OSFileRename(path, dir / "taken.DAT"));
    EXPECT_EQ(OSLastError(), EEXIST);
    EXPECT_TRUE(OSFileRename(path, dir / "free.DAT"));
    EXPECT_EQ(ReadWholeFile(dir / "free.DAT"), "0123456789");
    EXPECT_EQ(ReadWholeFile(dir / "taken.DAT"), "taken");
}

TEST_F(Faults, AFailingCloseIsReportedAndTheTemporaryStillGoes) {
    const OSHandle handle = OSFileOpen(path, fmOpenReadWrite | fmShareExclusive, true);
    ASSERT_GE(handle, 0);
    FaultInjector faults;
    faults.Fail(Call::Close, EIO);
    EXPECT_FALSE(OSFileClose(handle));
    EXPECT_EQ(OSLastError(), EIO);
    // Close reports the EIO, yet the file opened as a temporary is deleted all the same.
    EXPECT_FALSE(testing_files::PathExists(path));
}

}  // namespace
}  // namespace platform
