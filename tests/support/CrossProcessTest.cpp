// The file layer between real processes: this test process and a helper child.
#include "tests/support/ChildProcess.h"
#include "tests/support/FileLayerFixture.h"

#include "platform/OS.h"

#include <gtest/gtest.h>

#include <string>

namespace strata::testing_support {
namespace {

using testing_files::ReadWholeFile;

// Each test starts with base.DAT holding ten digits and a running helper child. The child stands
// for the other process, and the fixture's handlers act for this one.
class CrossProcess : public FileLayerTest {
protected:
    void SetUp() override {
        path = NewFile("base.DAT", "0123456789");
        // Without a started child every Ask would fail, so the test stops here and names the
        // helper it tried to run.
        ASSERT_TRUE(child.Started()) << "the helper did not start: " << FILE_LAYER_HELPER;
    }

    // Asks the child to open path through a handler of its own, where a trailing 1 asks for
    // exclusive use and a trailing 0 for shared use. The reply is "ok", or "error" followed by the
    // engine code.
    std::string Open(bool exclusive) { return child.Ask("open " + path + (exclusive ? " 1" : " 0")); }

    ChildProcess child;
    std::string path;
};

TEST_F(CrossProcess, ByteRangeLocksConflictBetweenProcesses) {
    auto mine = Opened("base.DAT");
    ASSERT_TRUE(mine->LockRegion(100, 10, true));  // [100, 109]
    // After this, the child's [105, 200] overlaps this process's lock and fails, while [110, 200]
    // touches no locked byte and succeeds. This process is then refused byte 150, which the child
    // now holds. Once this process releases [100, 109], the child can take that range, and this
    // process is refused it in turn.
    ASSERT_EQ(Open(false), "ok");
    EXPECT_EQ(child.Ask("lock 105 96"), "fail");  // [105, 200]
    EXPECT_EQ(child.Ask("lock 110 91"), "ok");    // [110, 200]
    EXPECT_FALSE(mine->LockRegion(150, 1, true));
    EXPECT_TRUE(mine->LockRegion(100, 10, false));
    EXPECT_EQ(child.Ask("lock 100 10"), "ok");
    EXPECT_FALSE(mine->LockRegion(100, 10, true));
}

TEST_F(CrossProcess, LocksNearFourGigabytesConflictBetweenProcesses) {
    auto mine = Opened("base.DAT");
    // 4094967293 + 200000001 - 1 = 4294967293, so the table lock ends on exactly the byte the
    // child asks for as record 1. The byte two past it, 4294967295, stays free. These offsets lie
    // past the signed 32-bit range.
    ASSERT_TRUE(mine->LockRegion(4094967293LL, 200000001LL, true));  // the table lock
    ASSERT_EQ(Open(false), "ok");
    EXPECT_EQ(child.Ask("lock 4294967293 1"), "fail");  // record 1
    EXPECT_EQ(child.Ask("lock 4294967295 1"), "ok");    // the write lock byte
    EXPECT_FALSE(mine->LockRegion(4294967295LL, 1, true));
}

TEST_F(CrossProcess, AnExclusiveOpenKeepsOtherProcessesOut) {
    auto mine = Opened("base.DAT", true);
    // While this process holds the file exclusively, the child's shared open, its exclusive open
    // and its create are all refused with the same code. The refused create must leave the ten
    // digits untouched.
    EXPECT_EQ(Open(false), "error 11013");
    EXPECT_EQ(Open(true), "error 11013");
    EXPECT_EQ(child.Ask("create " + path), "error 11013");
    EXPECT_EQ(ReadWholeFile(path), "0123456789");
    mine->CloseFile();
    // Once this process closes, the child's exclusive open succeeds, and this process's own shared
    // open is now refused by the OS.
    EXPECT_EQ(Open(true), "ok");
    EXPECT_EQ(CodeRaisedBy([&] { Opened("base.DAT", false); }), STRATA_OSEACCES);
}

TEST_F(CrossProcess, SharedOpensCoexistAndKeepExclusiveOpensOut) {
    auto mine = Opened("base.DAT", false);
    EXPECT_EQ(Open(false), "ok");
    EXPECT_EQ(Open(true), "error 11013");
    mine->CloseFile();
    EXPECT_EQ(FileList().GetCount(), 0u);  // so only the OS can refuse what follows
    // This process's list is empty, so the refusals of an exclusive open and of a create come only
    // from the child's shared open. Neither refusal may leave an entry in the list or change the
    // contents.
    EXPECT_EQ(CodeRaisedBy([&] { Opened("base.DAT", true); }), STRATA_OSEACCES);
    EXPECT_EQ(CodeRaisedBy([&] { Created("base.DAT"); }), STRATA_OSEACCES);
    EXPECT_EQ(FileList().GetCount(), 0u);
    EXPECT_EQ(ReadWholeFile(path), "0123456789");
}

TEST_F(CrossProcess, OpensAndLocksDieWithTheProcess) {
    ASSERT_EQ(Open(true), "ok");
    EXPECT_EQ(CodeRaisedBy([&] { Opened("base.DAT"); }), STRATA_OSEACCES);
    child.Kill();  // no chance to close anything
    // When the child dies, the OS drops its descriptor and its locks. So this process then gets
    // both an exclusive open and a lock covering bytes 0 to 4294967294.
    auto mine = Opened("base.DAT", true);
    EXPECT_TRUE(mine->GetIsOpen());
    EXPECT_TRUE(mine->LockRegion(0, 4294967295LL, true));
}

TEST_F(CrossProcess, ARecordLockDiesWithTheProcess) {
    ASSERT_EQ(Open(false), "ok");
    ASSERT_EQ(child.Ask("lock 4294967293 1"), "ok");
    auto mine = Opened("base.DAT");
    // The record byte the child locked is refused here until the child is killed, and then it is
    // granted without the child ever unlocking it.
    EXPECT_FALSE(mine->LockRegion(4294967293LL, 1, true));
    child.Kill();
    EXPECT_TRUE(mine->LockRegion(4294967293LL, 1, true));
}

TEST_F(CrossProcess, AFileOpenInAnotherProcessCannotBeDeletedOrRenamed) {
    ASSERT_EQ(Open(false), "ok");
    auto handler = Handler("base.DAT");
    // Delete and rename through a handler that is not open here are refused while the child has
    // the file open. After the child closes every handler, the delete goes through.
    EXPECT_EQ(CodeRaisedBy([&] { handler->DeleteFile(); }), STRATA_OSEACCES);
    EXPECT_EQ(CodeRaisedBy([&] { handler->RenameFile(dir / "moved.DAT"); }), STRATA_OSEACCES);
    EXPECT_EQ(child.Ask("close"), "ok");
    EXPECT_NO_THROW(handler->DeleteFile());
}

TEST_F(CrossProcess, AReadOnlyExclusiveOpenInAnotherProcessKeepsThisOneOut) {
    // The child opens through the raw OS call, with no handler or file list involved, so the
    // refusals here come from that descriptor alone.
    ASSERT_EQ(child.Ask("osopen " + path + " 16"), "ok");  // read-only, exclusive
    EXPECT_EQ(CodeRaisedBy([&] { Opened("base.DAT", false); }), STRATA_OSEACCES);
    EXPECT_EQ(CodeRaisedBy([&] { Opened("base.DAT", true); }), STRATA_OSEACCES);
    EXPECT_EQ(child.Ask("osclose"), "ok");
    auto mine = Opened("base.DAT", false);
    EXPECT_EQ(child.Ask("osopen " + path + " 16"), "error 16");  // EBUSY: this process has it
}

TEST_F(CrossProcess, ReadOnlyDescriptorsLockExclusivelyBetweenProcesses) {
    // Even a read-only descriptor in the child takes a lock that keeps this process out of any
    // range overlapping [100, 109]. In turn, this process's lock of [110, 200] blocks the child's
    // byte 150.
    ASSERT_EQ(child.Ask("osopen " + path + " 64"), "ok");  // read-only, shared
    ASSERT_EQ(child.Ask("oslock 100 10"), "ok");
    auto mine = Opened("base.DAT");
    EXPECT_FALSE(mine->LockRegion(105, 96, true));
    EXPECT_TRUE(mine->LockRegion(110, 91, true));
    EXPECT_EQ(child.Ask("oslock 150 1"), "fail");
}

TEST_F(CrossProcess, AChildThatDoesNotAnswerIsKilledInsteadOfHangingTheTest) {
    const auto start = std::chrono::steady_clock::now();
    // A 60-second sleep with a 200 ms wait must come back as "timeout" in well under 5 seconds.
    // The child is gone afterwards, so later Asks answer "no child".
    EXPECT_EQ(child.Ask("sleep 60000", std::chrono::milliseconds(200)), "timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(child.Ask("close"), "no child");
}

}  // namespace
}  // namespace strata::testing_support
