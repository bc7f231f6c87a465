// The file layer's errors when the kernel fails, injected through the system-call seam.
#include "tests/support/FileLayerFixture.h"

#include "platform/FaultInjection.h"
#include "platform/OS.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace strata::testing_support {
namespace {

using platform::Call;
using platform::FaultInjector;

// Each test starts with base.DAT holding ten digits. A FaultInjector made inside a test makes the
// named system calls fail with a given errno, or limits what they transfer.
class FileFaults : public FileLayerTest {
protected:
    void SetUp() override { NewFile("base.DAT", "0123456789"); }
};

TEST_F(FileFaults, AFailedWriteRaisesWriteErrorNamingTheFile) {
    auto handler = Opened("base.DAT");
    FaultInjector faults;
    faults.Fail(Call::Write, ENOSPC);
    // The error carries the table's full path, an empty database name and the errno. Its message
    // text is built from the engine code and that path.
    const auto error = RaisedBy([&] { handler->Write("abc", 3); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), STRATA_WRITEERR);
    EXPECT_EQ(error->TableName(), dir / "base.DAT");
    EXPECT_EQ(error->DatabaseName(), "");
    EXPECT_EQ(error->OSErrorCode(), ENOSPC);
    EXPECT_STREQ(error->what(), ("Strata Engine Error # 9218 Error writing to the table '" + dir / "base.DAT" + "'").c_str());
}

TEST_F(FileFaults, AShortWriteRaisesWriteError) {
    auto handler = Opened("base.DAT");
    FaultInjector faults;
    faults.Limit(Call::Write, 2);
    faults.Limit(Call::Write, 0);
    EXPECT_EQ(CodeRaisedBy([&] { handler->Write("abcdef", 6); }), STRATA_WRITEERR);
}

TEST_F(FileFaults, AFailedFlushRaisesWriteError) {
    auto handler = Opened("base.DAT");
    FaultInjector faults;
    // After the failed Flush, the next Flush is expected to succeed, so a failed flush leaves the
    // handler usable.
    faults.Fail(Call::DataSync, EIO);
    const auto error = RaisedBy([&] { handler->Flush(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), STRATA_WRITEERR);
    EXPECT_EQ(error->OSErrorCode(), EIO);
    EXPECT_NO_THROW(handler->Flush());
}

TEST_F(FileFaults, AFailedTruncationRaisesWriteError) {
    auto handler = Opened("base.DAT");
    // A zero-length Write truncates the file at the current position, here 4. A failing truncate
    // call therefore has to surface as a write error.
    handler->Seek(4, platform::soFromBeginning);
    FaultInjector faults;
    faults.Fail(Call::Truncate, EIO);
    EXPECT_EQ(CodeRaisedBy([&] { handler->Write(nullptr, 0); }), STRATA_WRITEERR);
}

TEST_F(FileFaults, AFailedReadRaisesReadErrorEvenWhenShortReadsAreAllowed) {
    auto handler = Opened("base.DAT");
    FaultInjector faults;
    faults.Fail(Call::Read, EIO);
    char buffer[4];
    // Passing true allows a short read, but an OS failure must still raise an error rather than
    // come back as a short count.
    const auto error = RaisedBy([&] { handler->Read(buffer, 4, true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), STRATA_READERR);
    EXPECT_EQ(error->TableName(), dir / "base.DAT");
}

TEST_F(FileFaults, OpenFailuresMapToEngineCodes) {
    struct Case {
        int error;
        TErrorCode code;
    } const cases[] = {
        {EMFILE, STRATA_OSEMFILE}, {ENFILE, STRATA_OSEMFILE}, {ENOMEM, STRATA_OSENOMEM},
        {ENXIO, STRATA_OSENODEV},  {EIO, STRATA_OSUNKNOWN},
    };
    // For each errno, the open must raise the mapped engine code with the errno and the path,
    // leave the handler closed and leave the list empty. EMFILE and ENFILE share one code, and EIO
    // falls to STRATA_OSUNKNOWN.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        FaultInjector faults;
        faults.Fail(Call::Open, c.error);
        auto handler = Handler("base.DAT");
        const auto error = RaisedBy([&] { handler->OpenFile(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ErrorCode(), c.code);
        EXPECT_EQ(error->TableName(), dir / "base.DAT");
        EXPECT_EQ(error->OSErrorCode(), c.error);
        EXPECT_FALSE(handler->GetIsOpen());
        EXPECT_EQ(FileList().GetCount(), 0u);
    }
}

TEST_F(FileFaults, AFileThatCannotBeOpenedAtAllIsAccessDenied) {
    FaultInjector faults;
    // The open tries read-write first and then read-only. Only when both are refused is the file
    // reported as access denied, after exactly two open calls.
    faults.Fail(Call::Open, EACCES, {.times = 2});
    EXPECT_EQ(CodeRaisedBy([&] { Opened("base.DAT"); }), STRATA_OSEACCES);
    EXPECT_EQ(faults.CallCount(Call::Open), 2);  // read-write, then read-only
}

TEST_F(FileFaults, AFailingAttributeQueryFailsTheOpen) {
    FaultInjector faults;
    faults.Fail(Call::Stat, EIO, {.skip = 1});  // the existence check passes
    // The Stat that fails is the one after the existence check, which turns the open into an
    // unknown OS error and leaves nothing listed.
    EXPECT_EQ(CodeRaisedBy([&] { Opened("base.DAT"); }), STRATA_OSUNKNOWN);
    EXPECT_EQ(FileList().GetCount(), 0u);
}

TEST_F(FileFaults, AFailedCreateLeavesNothingInTheList) {
    FaultInjector faults;
    faults.Fail(Call::Open, EROFS);
    // Creating a new name on a read-only file system maps to access denied.
    EXPECT_EQ(CodeRaisedBy([&] { Created("new.DAT"); }), STRATA_OSEACCES);
    EXPECT_EQ(FileList().GetCount(), 0u);
    faults.Fail(Call::Truncate, EIO);
    // Creating over an existing file truncates it, and a failed truncate maps to the generic code.
    // In both cases the list stays empty.
    EXPECT_EQ(CodeRaisedBy([&] { Created("base.DAT"); }), STRATA_OSUNKNOWN);
    EXPECT_EQ(FileList().GetCount(), 0u);
}

TEST_F(FileFaults, DeleteAndRenameFailuresMapToEngineCodes) {
    auto handler = Handler("base.DAT");
    FaultInjector faults;
    faults.Fail(Call::Unlink, EPERM);
    // EPERM on unlink maps to access denied, and EXDEV on rename maps to STRATA_OSENOTSAM. After
    // the failed rename the handler keeps its old name.
    EXPECT_EQ(CodeRaisedBy([&] { handler->DeleteFile(); }), STRATA_OSEACCES);
    faults.Fail(Call::Rename, EXDEV);
    EXPECT_EQ(CodeRaisedBy([&] { handler->RenameFile(dir / "elsewhere.DAT"); }), STRATA_OSENOTSAM);
    EXPECT_EQ(handler->GetFileName(), dir / "base.DAT");
}

TEST_F(FileFaults, ALockTheOSCannotTakeFailsWithoutARecord) {
    auto handler = Opened("base.DAT");
    FaultInjector faults;
    faults.Fail(Call::Lock, ENOLCK);
    // When the OS cannot take the lock, no range is recorded, so the same range can be locked
    // right after.
    EXPECT_FALSE(handler->LockRegion(0, 10, true));
    EXPECT_TRUE(handler->GetFile()->GetLockedRanges().empty());
    EXPECT_TRUE(handler->LockRegion(0, 10, true));
    faults.Fail(Call::Lock, EIO);
    // When the OS unlock fails, the range stays recorded, which lets the later unlock of the same
    // offset and length release it.
    EXPECT_FALSE(handler->LockRegion(0, 10, false));  // a failed unlock keeps the record
    EXPECT_EQ(handler->GetFile()->GetLockedRanges().size(), 1u);
    EXPECT_TRUE(handler->LockRegion(0, 10, false));
}

}  // namespace
}  // namespace strata::testing_support
