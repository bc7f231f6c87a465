// The file layer inside one process: handlers, shared file objects and the file list.
#include "tests/support/FileLayerFixture.h"

#include "platform/FaultInjection.h"
#include "platform/OS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace strata::testing_support {
namespace {

using testing_files::PathExists;
using testing_files::ReadWholeFile;

using FileHandlers = FileLayerTest;

// A missing file raises STRATA_OSENOENT with its full path and the matching message text. The
// handler stays closed with handle 0 and no file object, and the list stays empty.
TEST_F(FileHandlers, OpeningAMissingFileRaisesNoSuchTableWithItsFullPath) {
    auto handler = Handler("missing.DAT");
    const auto error = RaisedBy([&] { handler->OpenFile(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), STRATA_OSENOENT);
    EXPECT_EQ(error->TableName(), dir / "missing.DAT");
    EXPECT_EQ(error->DatabaseName(), "");
    EXPECT_EQ(error->EngineMessage(), "Table '" + dir / "missing.DAT" + "' does not exist");
    EXPECT_FALSE(handler->GetIsOpen());
    EXPECT_EQ(handler->GetHandle(), 0);
    EXPECT_EQ(handler->GetFile(), nullptr);
    EXPECT_EQ(FileList().GetCount(), 0u);
}

// A directory exists on disk, but Exists does not report it and opening it raises the same code as
// a missing file.
TEST_F(FileHandlers, ADirectoryIsNoTable) {
    auto handler = std::make_unique<TFileHandler>();
    handler->SetFileName(dir.Path());
    EXPECT_FALSE(handler->Exists());
    EXPECT_EQ(CodeRaisedBy([&] { handler->OpenFile(); }), STRATA_OSENOENT);
}

TEST_F(FileHandlers, CreateWriteCloseOpenRead) {
    {
        // Created opens the new file exclusively and writes the twelve bytes through the handler.
        auto writer = Created("base.DAT", "hello, table");
        EXPECT_TRUE(writer->GetIsOpen());
        EXPECT_GT(writer->GetHandle(), 0);
        EXPECT_TRUE(writer->GetFile()->GetExclusive());
        EXPECT_EQ(writer->GetSize(), 12);
        writer->Flush();
        // Closing the last handle sets the handle back to 0 and removes the object from the list,
        // so the later shared open builds a fresh object from the disk.
        writer->CloseFile();
        EXPECT_FALSE(writer->GetIsOpen());
        EXPECT_EQ(writer->GetHandle(), 0);
        EXPECT_EQ(FileList().GetCount(), 0u);
    }
    auto reader = Opened("base.DAT");
    EXPECT_FALSE(reader->GetReadOnly());
    EXPECT_FALSE(reader->GetReadOnlyAttribute());
    char buffer[12];
    EXPECT_EQ(reader->Read(buffer, 12), 12);
    EXPECT_EQ(std::string(buffer, 12), "hello, table");
}

// Creating over an existing file truncates it to zero bytes, as the handler sees it and as it lies
// on disk.
TEST_F(FileHandlers, CreatingAnExistingFileEmptiesIt) {
    NewFile("base.DAT", "old");
    auto handler = Created("base.DAT");
    EXPECT_EQ(handler->GetSize(), 0);
    handler->CloseFile();
    EXPECT_EQ(ReadWholeFile(dir / "base.DAT"), "");
}

TEST_F(FileHandlers, ASecondOpenSharesTheObjectWithoutTouchingTheOS) {
    NewFile("base.DAT");
    auto first = Opened("base.DAT");
    // The injector is made after the first open, so its counts cover only what follows. The second
    // open joins the listed object and gets its own handle number without any OS open or lock. The
    // OS close comes only when the open count falls from 1 to 0.
    platform::FaultInjector faults;
    auto second = Opened("base.DAT");
    EXPECT_EQ(faults.CallCount(platform::Call::Open), 0);
    EXPECT_EQ(faults.CallCount(platform::Call::Lock), 0);
    EXPECT_EQ(first->GetFile(), second->GetFile());
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    EXPECT_GT(second->GetHandle(), 0);
    EXPECT_EQ(first->GetFile()->GetOpenCount(), 2);
    EXPECT_EQ(FileList().GetCount(), 1u);
    first->CloseFile();
    EXPECT_EQ(second->GetFile()->GetOpenCount(), 1);
    EXPECT_EQ(faults.CallCount(platform::Call::Close), 0);
    second->CloseFile();
    EXPECT_EQ(faults.CallCount(platform::Call::Close), 1);
    EXPECT_EQ(FileList().GetCount(), 0u);
}

// The position belongs to the shared file object, not to the handler. A seek through a moves b,
// and b's one-byte read at position 4 advances a to 5.
TEST_F(FileHandlers, TwoHandlersShareOnePosition) {
    NewFile("base.DAT", "0123456789");
    auto a = Opened("base.DAT");
    auto b = Opened("base.DAT");
    EXPECT_EQ(a->Seek(4, platform::soFromBeginning), 4);
    EXPECT_EQ(b->GetPos(), 4);
    char byte;
    b->Read(&byte, 1);
    EXPECT_EQ(byte, '4');
    EXPECT_EQ(a->GetPos(), 5);
}

// GetSize has to restore the position after finding the end: seek to 3, size 10, and the position
// is still 3.
TEST_F(FileHandlers, GetSizeKeepsThePosition) {
    NewFile("base.DAT", "0123456789");
    auto handler = Opened("base.DAT");
    handler->Seek(3, platform::soFromBeginning);
    EXPECT_EQ(handler->GetSize(), 10);
    EXPECT_EQ(handler->GetPos(), 3);
}

// A zero-length Write truncates at the current position. Three bytes back from the end of ten
// leaves 7, and at position 0 it leaves an empty file.
TEST_F(FileHandlers, WritingNothingCutsTheFileAtThePosition) {
    NewFile("base.DAT", "0123456789");
    auto handler = Opened("base.DAT");
    handler->Seek(-3, platform::soFromEnd);
    handler->Write(nullptr, 0);
    EXPECT_EQ(handler->GetSize(), 7);
    handler->Seek(0, platform::soFromBeginning);
    handler->Write(nullptr, 0);
    EXPECT_EQ(handler->GetSize(), 0);
    handler->CloseFile();
    EXPECT_EQ(ReadWholeFile(dir / "base.DAT"), "");
}

// From position 6 only 4 of the 10 bytes remain. Asking for 8 raises a read error unless short
// reads are allowed, in which case it returns 4 and then 0 at the end of the file.
TEST_F(FileHandlers, AShortReadRaisesUnlessAllowed) {
    NewFile("base.DAT", "0123456789");
    auto handler = Opened("base.DAT");
    char buffer[16];
    handler->Seek(6, platform::soFromBeginning);
    const auto error = RaisedBy([&] { handler->Read(buffer, 8); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), STRATA_READERR);
    EXPECT_EQ(error->TableName(), dir / "base.DAT");
    handler->Seek(6, platform::soFromBeginning);
    EXPECT_EQ(handler->Read(buffer, 8, true), 4);
    EXPECT_EQ(handler->Read(buffer, 8, true), 0);
}

// A handler that was never opened raises on Read and Write. Flush, Seek, GetSize, LockRegion,
// CloseFile and the bracket quietly do nothing, returning 0 or false where they return a value.
TEST_F(FileHandlers, ClosedHandlersReadWriteSeekAndLockNothing) {
    auto handler = Handler("base.DAT");
    char byte = 0;
    EXPECT_EQ(CodeRaisedBy([&] { handler->Read(&byte, 1); }), STRATA_READERR);
    EXPECT_EQ(CodeRaisedBy([&] { handler->Write(&byte, 1); }), STRATA_WRITEERR);
    EXPECT_NO_THROW(handler->Flush());
    EXPECT_EQ(handler->Seek(5, platform::soFromBeginning), 0);
    EXPECT_EQ(handler->GetSize(), 0);
    EXPECT_FALSE(handler->LockRegion(0, 1, true));
    EXPECT_NO_THROW(handler->CloseFile());
    TFileHandlerLock bracket(*handler);  // nothing to hold
}

// SetIsOpen(true) opens the file once. A second SetIsOpen(true), or an OpenFile on an open
// handler, keeps the same handle and an open count of 1.
TEST_F(FileHandlers, SetIsOpenOpensAndCloses) {
    NewFile("base.DAT");
    auto handler = Handler("base.DAT");
    handler->SetIsOpen(true);
    EXPECT_TRUE(handler->GetIsOpen());
    const std::int32_t handle = handler->GetHandle();
    handler->SetIsOpen(true);
    handler->OpenFile();  // nothing when open
    EXPECT_EQ(handler->GetHandle(), handle);
    EXPECT_EQ(handler->GetFile()->GetOpenCount(), 1);
    handler->SetIsOpen(false);
    EXPECT_FALSE(handler->GetIsOpen());
}

TEST_F(FileHandlers, TheDestructorClosesTheFile) {
    NewFile("base.DAT");
    // The handler that Opened returns is a temporary that dies at the end of this statement. Its
    // destructor closes the file, which empties the list and lets a second exclusive open succeed.
    Opened("base.DAT", true);
    EXPECT_EQ(FileList().GetCount(), 0u);
    auto again = Opened("base.DAT", true);
    EXPECT_TRUE(again->GetIsOpen());
}

// ---- Exclusive use inside the process ----------------------------------------------------

TEST_F(FileHandlers, ExclusiveUseIsRefusedWhileAnyoneHasTheFile) {
    // Exclusive use needs the file to be unheld in this process. An exclusive holder refuses both
    // kinds of open. A shared holder refuses exclusive opens, while further shared opens join its
    // object.
    NewFile("base.DAT");
    auto exclusive = Opened("base.DAT", true);
    auto error = RaisedBy([&] { Opened("base.DAT", true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), STRATA_OSEACCES);
    EXPECT_EQ(error->TableName(), dir / "base.DAT");
    EXPECT_EQ(CodeRaisedBy([&] { Opened("base.DAT", false); }), STRATA_OSEACCES);
    exclusive->CloseFile();

    auto shared = Opened("base.DAT", false);
    EXPECT_EQ(CodeRaisedBy([&] { Opened("base.DAT", true); }), STRATA_OSEACCES);
    auto secondShared = Opened("base.DAT", false);
    EXPECT_EQ(shared->GetFile(), secondShared->GetFile());
}

TEST_F(FileHandlers, ACreatedFileIsHeldExclusivelyUntilItsCreatorCloses) {
    auto creator = Created("base.DAT");
    EXPECT_EQ(CodeRaisedBy([&] { Opened("base.DAT"); }), STRATA_OSEACCES);
    EXPECT_EQ(CodeRaisedBy([&] { Created("base.DAT"); }), STRATA_OSEACCES);
    // Even the creator's own second CreateFile is refused while it holds the file.
    EXPECT_EQ(CodeRaisedBy([&] { creator->CreateFile(); }), STRATA_OSEACCES);
    EXPECT_TRUE(creator->GetIsOpen());  // a refused create keeps the handler as it was
    creator->CloseFile();
    EXPECT_NO_THROW(Opened("base.DAT"));
}

TEST_F(FileHandlers, DiskNamesAreCaseSensitive) {
    // Disk names are compared exactly. Names that differ in case, or by a leading blank, are
    // separate files with separate objects, so exclusive opens of them do not conflict.
    auto upper = Created("base.DAT", "upper");
    auto lower = Created("BASE.dat", "lower");
    EXPECT_NE(upper->GetFile(), lower->GetFile());
    EXPECT_EQ(FileList().GetCount(), 2u);
    upper->CloseFile();
    lower->CloseFile();
    EXPECT_EQ(ReadWholeFile(dir / "base.DAT"), "upper");
    EXPECT_EQ(ReadWholeFile(dir / "BASE.dat"), "lower");
    NewFile(" base.DAT", "blank");
    EXPECT_EQ(ReadWholeFile(dir / " base.DAT"), "blank");
    auto blank = Opened(" base.DAT", true);
    auto plain = Opened("base.DAT", true);  // another file, so not refused
    EXPECT_NE(blank->GetFile(), plain->GetFile());
}

TEST_F(FileHandlers, TwoSpellingsOfOneFileAreStillKeptApartByTheOS) {
    NewFile("base.DAT");
    auto exclusive = Opened("base.DAT", true);
    auto other = std::make_unique<TFileHandler>();
    // Inserting "./" gives a name that differs as text, so the list does not match it to the held
    // object. The refusal then comes from the OS.
    other->SetFileName(dir.Path() + "./base.DAT");
    EXPECT_EQ(CodeRaisedBy([&] { other->OpenFile(); }), STRATA_OSEACCES);
    EXPECT_EQ(FileList().GetCount(), 1u);  // the refused object did not stay
}

// ---- Read-only files ------------------------------------------------------------------

TEST_F(FileHandlers, AFileWithTheReadOnlyAttributeOpensReadOnly) {
    NewFile("base.DAT");
    platform::FaultInjector faults;
    // Failing the Access check for paths containing base.DAT makes the file look read-only by
    // attribute. It opens read-only: a write raises, while a read still works.
    faults.Fail(platform::Call::Access, EACCES, {.pathPart = "base.DAT"});
    auto handler = Opened("base.DAT");
    EXPECT_TRUE(handler->GetReadOnly());
    EXPECT_TRUE(handler->GetReadOnlyAttribute());
    EXPECT_TRUE(handler->GetFile()->GetReadOnly());
    char byte = 'x';
    EXPECT_EQ(CodeRaisedBy([&] { handler->Write(&byte, 1); }), STRATA_WRITEERR);
    EXPECT_EQ(handler->Read(&byte, 1), 1);
}

TEST_F(FileHandlers, AFileThatCannotBeOpenedForWritingOpensReadOnly) {
    NewFile("base.DAT");
    platform::FaultInjector faults;
    // Only the writable open fails, and the read-only retry succeeds. So the handler is read-only
    // even though the attribute does not say so.
    faults.Fail(platform::Call::Open, EACCES, {.pathPart = "base.DAT", .writableOpensOnly = true});
    auto handler = Opened("base.DAT");
    EXPECT_TRUE(handler->GetReadOnly());
    EXPECT_FALSE(handler->GetReadOnlyAttribute());
}

TEST_F(FileHandlers, AReadOnlyFileOfTheFileSystemOpensReadOnly) {
    if (testing_files::RunningAsRoot()) GTEST_SKIP() << "root may write to any file";
    const std::string path = NewFile("base.DAT");
    // Mode 0444 makes the file read-only on the file system. Even a request for exclusive use then
    // opens it read-only and reports the attribute.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    auto handler = Opened("base.DAT", true);
    EXPECT_TRUE(handler->GetReadOnly());
    EXPECT_TRUE(handler->GetReadOnlyAttribute());
}

TEST_F(FileHandlers, OtherFailuresOfTheWritableOpenAreNotRetried) {
    NewFile("base.DAT");
    platform::FaultInjector faults;
    // Only access denial leads to the read-only retry. EMFILE fails at once after a single open
    // call and leaves the list empty.
    faults.Fail(platform::Call::Open, EMFILE);
    const auto error = RaisedBy([&] { Opened("base.DAT"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), STRATA_OSEMFILE);
    EXPECT_EQ(faults.CallCount(platform::Call::Open), 1);
    EXPECT_EQ(FileList().GetCount(), 0u);
}

TEST_F(FileHandlers, AReadOnlyExclusiveOpenKeepsOtherDescriptorsOut) {
    NewFile("base.DAT");
    platform::FaultInjector faults;
    faults.Fail(platform::Call::Access, EACCES, {.times = -1, .pathPart = "base.DAT"});
    auto holder = Opened("base.DAT", true);
    ASSERT_TRUE(holder->GetReadOnly());
    // A second list stands for another process: its opens reach the OS.
    TFileList otherProcess;
    TAbstractFile* file = nullptr;
    bool readOnlyAttribute = false, readOnly = false;
    // A second TFileList has no record of the holder, so its open reaches the OS, which refuses
    // it. OpenFile returns the negated engine code, leaves file null and lists nothing.
    EXPECT_EQ(otherProcess.OpenFile(dir / "base.DAT", false, file, readOnlyAttribute, readOnly, false, false),
              -STRATA_OSEACCES);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(otherProcess.GetCount(), 0u);
}

// ---- Delete, rename, existence --------------------------------------------------------

TEST_F(FileHandlers, DeletingOrRenamingAnOpenFileIsRefused) {
    // While any handler has the file open, delete and rename through another handler are refused
    // and its name stays. After the close, the rename updates the handler's name, and a second
    // delete raises STRATA_OSENOENT.
    NewFile("base.DAT");
    auto open = Opened("base.DAT");
    auto other = Handler("base.DAT");
    EXPECT_EQ(CodeRaisedBy([&] { other->DeleteFile(); }), STRATA_OSEACCES);
    EXPECT_EQ(CodeRaisedBy([&] { other->RenameFile(dir / "new.DAT"); }), STRATA_OSEACCES);
    EXPECT_EQ(other->GetFileName(), dir / "base.DAT");
    open->CloseFile();
    other->RenameFile(dir / "new.DAT");
    EXPECT_EQ(other->GetFileName(), dir / "new.DAT");
    EXPECT_TRUE(PathExists(dir / "new.DAT"));
    other->DeleteFile();
    EXPECT_FALSE(PathExists(dir / "new.DAT"));
    EXPECT_EQ(CodeRaisedBy([&] { other->DeleteFile(); }), STRATA_OSENOENT);
}

TEST_F(FileHandlers, RenamingOntoAnOpenFileIsRefused) {
    NewFile("a.DAT");
    NewFile("b.DAT");
    auto open = Opened("b.DAT");
    auto a = Handler("a.DAT");
    // Renaming onto b.DAT while it is open here is refused as access denied. Once it is closed,
    // renaming onto the existing file still fails, with the generic code.
    EXPECT_EQ(CodeRaisedBy([&] { a->RenameFile(dir / "b.DAT"); }), STRATA_OSEACCES);
    open->CloseFile();
    EXPECT_EQ(CodeRaisedBy([&] { a->RenameFile(dir / "b.DAT"); }), STRATA_OSUNKNOWN);  // never replaces
}

TEST_F(FileHandlers, ExistsAsksTheListThenTheDisk) {
    auto handler = Handler("base.DAT");
    // Exists reports false before the file is on disk and true after NewFile writes it.
    // FileNameExists with true reports false even for the disk file.
    EXPECT_FALSE(handler->Exists());
    EXPECT_FALSE(FileNameExists(dir / "base.DAT", false));
    NewFile("base.DAT");
    EXPECT_TRUE(handler->Exists());
    EXPECT_FALSE(FileNameExists(dir / "base.DAT", true));  // no such in-memory file
}

TEST_F(FileHandlers, ATemporaryFileGoesWhenItsLastHandleCloses) {
    NewFile("sort.TMP");
    // Only handler a is marked temporary, yet the file survives a's close and goes when b, the
    // last handle, closes. The deletion waits for the shared object's open count to reach 0.
    auto a = Handler("sort.TMP");
    a->SetTemporary(true);
    a->OpenFile();
    auto b = Opened("sort.TMP");
    a->CloseFile();
    EXPECT_TRUE(PathExists(dir / "sort.TMP"));
    b->CloseFile();
    EXPECT_FALSE(PathExists(dir / "sort.TMP"));
}

TEST_F(FileHandlers, InMemoryFilesAreNotThereYet) {
    // For an in-memory handler with no such file yet, Exists is false, and open, delete and rename
    // raise no-such-file. Create raises STRATA_OSENODEV.
    auto handler = Handler("memory.DAT");
    handler->SetInMemory(true);
    EXPECT_FALSE(handler->Exists());
    EXPECT_EQ(CodeRaisedBy([&] { handler->OpenFile(); }), STRATA_OSENOENT);
    EXPECT_EQ(CodeRaisedBy([&] { handler->CreateFile(); }), STRATA_OSENODEV);
    EXPECT_EQ(CodeRaisedBy([&] { handler->DeleteFile(); }), STRATA_OSENOENT);
    EXPECT_EQ(CodeRaisedBy([&] { handler->RenameFile("other"); }), STRATA_OSENOENT);
}

// ---- Byte-range locks -----------------------------------------------------------------

TEST_F(FileHandlers, LockedRangesConflictInTheProcessWhicheverHandlerAsks) {
    // Locks are kept per file object, so a and b conflict as if they were one handler. Any overlap
    // is refused, even the same range again, while the adjacent [110, 200] succeeds.
    NewFile("base.DAT");
    auto a = Opened("base.DAT");
    auto b = Opened("base.DAT");
    ASSERT_TRUE(a->LockRegion(100, 10, true));  // [100, 109]
    EXPECT_FALSE(b->LockRegion(105, 96, true));  // [105, 200]
    EXPECT_FALSE(b->LockRegion(50, 51, true));   // [50, 100]
    EXPECT_FALSE(a->LockRegion(100, 10, true));  // the same range again, same handler
    EXPECT_TRUE(b->LockRegion(110, 91, true));   // [110, 200]
    EXPECT_FALSE(a->LockRegion(100, 5, false));  // unlocking needs the locked offset and length
    EXPECT_FALSE(a->LockRegion(101, 9, false));
    EXPECT_TRUE(b->LockRegion(100, 10, false));  // any handler of the file may release it
    EXPECT_FALSE(b->LockRegion(100, 10, false));
    // After b releases [100, 109], a can lock [105, 109], which leaves two ranges. The check reads
    // ranges[0] as the older [110, 200].
    EXPECT_TRUE(a->LockRegion(105, 5, true));
    EXPECT_NO_THROW(FileList().CheckInvariants());
    const auto ranges = a->GetFile()->GetLockedRanges();
    ASSERT_EQ(ranges.size(), 2u);
    // EndPos is inclusive: 110 + 91 - 1 = 200.
    EXPECT_EQ(ranges[0].StartPos, 110);
    EXPECT_EQ(ranges[0].EndPos, 200);
    EXPECT_EQ(ranges[0].Length, 91);
}

TEST_F(FileHandlers, LocksNearFourGigabytesWork) {
    NewFile("base.DAT");
    auto a = Opened("base.DAT");
    // Inside one process, the byte at 4294967295 and the table lock [4094967293, 4294967293] are
    // both recorded. A byte inside the table lock is refused, and so is a two-byte range starting
    // on the already locked 4294967295.
    EXPECT_TRUE(a->LockRegion(4294967295LL, 1, true));            // the data file's write lock
    EXPECT_TRUE(a->LockRegion(4094967293LL, 200000001LL, true));  // the table lock
    EXPECT_FALSE(a->LockRegion(4294967293LL, 1, true));           // record 1, under the table lock
    EXPECT_FALSE(a->LockRegion(4294967295LL, 2, true));           // beyond the lock region
    EXPECT_EQ(a->GetFile()->GetLockedRanges().size(), 2u);
    TFileList otherProcess;
    TAbstractFile* file = nullptr;
    bool readOnlyAttribute = false, readOnly = false;
    // OpenFile returns a positive handle on success and fills file. Lock on that object goes to
    // the OS, which refuses the bytes this process holds but grants 4094967291, two below the
    // table lock's start.
    ASSERT_GT(otherProcess.OpenFile(dir / "base.DAT", false, file, readOnlyAttribute, readOnly, false, false), 0);
    EXPECT_FALSE(file->Lock(4294967295LL, 1));
    EXPECT_FALSE(file->Lock(4294967293LL, 1));
    EXPECT_TRUE(file->Lock(4094967291LL, 1));  // semaphore 1: outside the table lock
    EXPECT_EQ(file->GetLockedRanges().size(), 1u);
    EXPECT_NO_THROW(otherProcess.CheckInvariants());
}

// The other list's OS lock on [100, 109] makes [105, 200] fail, and the refused range is not
// recorded here. [110, 200] then succeeds.
TEST_F(FileHandlers, ARangeTheOSRefusesLeavesNoRecord) {
    NewFile("base.DAT");
    TFileList otherProcess;
    TAbstractFile* other = nullptr;
    bool readOnlyAttribute = false, readOnly = false;
    ASSERT_GT(otherProcess.OpenFile(dir / "base.DAT", false, other, readOnlyAttribute, readOnly, false, false), 0);
    ASSERT_TRUE(other->Lock(100, 10));
    auto mine = Opened("base.DAT");
    EXPECT_FALSE(mine->LockRegion(105, 96, true));
    EXPECT_TRUE(mine->GetFile()->GetLockedRanges().empty());
    EXPECT_TRUE(mine->LockRegion(110, 91, true));
}

// Closing the only handle closes the descriptor, and the OS drops its locks with it. So the other
// list's lock of the same range succeeds only after this close.
TEST_F(FileHandlers, ClosingTheLastHandleReleasesTheLocks) {
    NewFile("base.DAT");
    auto mine = Opened("base.DAT");
    ASSERT_TRUE(mine->LockRegion(100, 10, true));
    TFileList otherProcess;
    TAbstractFile* other = nullptr;
    bool readOnlyAttribute = false, readOnly = false;
    ASSERT_GT(otherProcess.OpenFile(dir / "base.DAT", false, other, readOnlyAttribute, readOnly, false, false), 0);
    EXPECT_FALSE(other->Lock(100, 10));
    mine->CloseFile();
    EXPECT_TRUE(other->Lock(100, 10));
}

// ---- The bracket ------------------------------------------------------------------------

TEST_F(FileHandlers, BracketedAndPositionedTransfersAreOneStep) {
    // The file is created and then closed, so that a and b open it shared. Each thread writes 300
    // alternating 4-byte records, a the even ones and b the odd ones. A record lands in the wrong
    // slot if a seek and write could be split by the other thread.
    auto creator = Created("base.DAT");
    creator->CloseFile();
    auto a = Opened("base.DAT");
    auto b = Opened("base.DAT");
    constexpr int Rounds = 300;
    auto bracketedWriter = [](TFileHandler& handler, char tag, int first) {
        for (int i = 0; i < Rounds; ++i) {
            TFileHandlerLock bracket(handler);
            // Seek and Write both move the position that a shares with b, so the bracket has to
            // hold across both of them.
            handler.Seek((first + 2 * i) * 4, platform::soFromBeginning);
            const char record[4] = {tag, tag, tag, tag};
            handler.Write(record, 4);
        }
    };
    auto positionedWriter = [](TFileHandler& handler, char tag, int first) {
        for (int i = 0; i < Rounds; ++i) {
            const char record[4] = {tag, tag, tag, tag};
            // WriteAt takes its offset directly and does not go through the shared position.
            handler.WriteAt((first + 2 * i) * 4, record, 4);
        }
    };
    std::thread ta(bracketedWriter, std::ref(*a), 'a', 0);
    std::thread tb(positionedWriter, std::ref(*b), 'b', 1);
    ta.join();
    tb.join();
    char record[4] = {};
    // Moving the shared position to the end first shows that ReadAt ignores it: it still reads
    // record 1 at offset 4.
    a->Seek(0, platform::soFromEnd);
    EXPECT_EQ(b->ReadAt(4, record, 4), 4);
    EXPECT_EQ(std::string(record, 4), "bbbb");
    a->CloseFile();
    b->CloseFile();
    const std::string contents = ReadWholeFile(dir / "base.DAT");
    // 2 × 300 records of 4 bytes give 2400 bytes. Byte i belongs to record i / 4, with even
    // records 'a' and odd records 'b'; for example, byte 6 is in record 1 and holds 'b'.
    ASSERT_EQ(contents.size(), 2u * Rounds * 4);
    for (std::size_t i = 0; i < contents.size(); ++i)
        ASSERT_EQ(contents[i], (i / 4) % 2 == 0 ? 'a' : 'b') << "at " << i;
}

TEST_F(FileHandlers, LockAndUnlockFileHandlerPair) {
    NewFile("base.DAT");
    auto handler = Opened("base.DAT");
    // LockFileHandler takes the file object's section, and one thread may take it twice. Another
    // thread's try_lock must fail meanwhile, and each lock needs its own unlock.
    handler->LockFileHandler();
    handler->LockFileHandler();  // re-entrant
    bool otherGotIn = false;
    std::thread other([&] {
        otherGotIn = handler->GetFile()->GetFileSection().try_lock();
        if (otherGotIn) handler->GetFile()->GetFileSection().unlock();
    });
    other.join();
    EXPECT_FALSE(otherGotIn);
    handler->UnlockFileHandler();
    handler->UnlockFileHandler();
}

// ---- Names, temporary names, listing ----------------------------------------------------

TEST(FileNames, DiskNamesMatchExactlyInMemoryNamesLoosely) {
    // With false, names must match exactly, blanks and case included. With true, surrounding
    // blanks and case are ignored, but a shorter name still does not match.
    EXPECT_TRUE(FileNamesMatch("/d/base.DAT", "/d/base.DAT", false));
    EXPECT_FALSE(FileNamesMatch("/d/base.DAT", "/d/BASE.dat", false));
    EXPECT_FALSE(FileNamesMatch("/d/base.DAT", " /d/base.DAT ", false));
    EXPECT_TRUE(FileNamesMatch("base.DAT", "  BASE.dat ", true));
    EXPECT_TRUE(FileNamesMatch("\xC4\xF0\xF3\xE7\xFC\xFF", "\xE4\xD0\xD3\xC7\xDC\xDF", true));  // Друзья
    EXPECT_FALSE(FileNamesMatch("base.DAT", "base.DA", true));
}

TEST(FileNames, MatchStringIsCaseInsensitive) {
    // Patterns use '*' and compare without regard to case, including the byte pairs above 127
    // checked below. '*' matches even the empty string, while a literal pattern needs a character
    // to match.
    EXPECT_TRUE(MatchString("base.DAT", "*.dat"));
    EXPECT_TRUE(MatchString("BASE.DAT", "b*"));
    EXPECT_TRUE(MatchString("\xC1\xE0\xE7\xE0.DAT", "\xE1*"));  // База / б*
    EXPECT_TRUE(MatchString("\xA8\xEB\xEA\xE0", "\xB8*"));      // Ёлка / ё*
    EXPECT_TRUE(MatchString("anything", "*"));
    EXPECT_TRUE(MatchString("", "*"));
    EXPECT_FALSE(MatchString("", "a"));
    EXPECT_FALSE(MatchString("base.DAT", "*.IDX"));
}

TEST_F(FileLayerTest, TempFileNamesCountUpPastNamesInUse) {
    // The expected prefix is the directory path followed by the first five digits of the absolute
    // current thread id. Each name adds a counter and the extension.
    const std::string prefix =
        dir.Path() + std::to_string(std::llabs(static_cast<long long>(platform::OSGetCurrentThreadId()))).substr(0, 5);
    EXPECT_EQ(GetTempFileName(dir.Path(), ".TMP", false), prefix + "0.TMP");
    NewFile(prefix.substr(dir.Path().size()) + "0.TMP");
    NewFile(prefix.substr(dir.Path().size()) + "1.TMP");
    // With names 0 and 1 taken on disk, the counter moves on to 2. A directory given without its
    // trailing delimiter yields the same name, so the delimiter is supplied when missing.
    EXPECT_EQ(GetTempFileName(dir.Path(), ".TMP", false), prefix + "2.TMP");
    std::string withoutDelimiter = dir.Path();
    withoutDelimiter.pop_back();
    EXPECT_EQ(GetTempFileName(withoutDelimiter, ".TMP", false), prefix + "2.TMP");
    EXPECT_EQ(GetTempFileName(dir.Path(), ".TMP", true), prefix + "0.TMP");  // no in-memory files
}

TEST_F(FileLayerTest, ListFilesListsDiskFiles) {
    NewFile("base.DAT");
    NewFile("base.IDX");
    NewFile("friends.DAT");
    std::vector<std::string> list{"stale"};
    // ListFiles first drops the stale entry, then returns matching names without the directory or
    // the extension. With both flags true it lists nothing here.
    ListFiles(list, dir / "*.DAT", false, false);
    EXPECT_EQ(list, (std::vector<std::string>{"base", "friends"}));
    ListFiles(list, dir / "*.DAT", true, true);
    EXPECT_TRUE(list.empty());
}

// ---- The file list itself ----------------------------------------------------------------

TEST_F(FileLayerTest, CloseFileAnswersNoSuchFileForObjectsItDoesNotHold) {
    NewFile("base.DAT");
    auto handler = Opened("base.DAT");
    TFileList otherList;
    // A list that does not hold the object answers with the negated no-such-file code, and so does
    // the real list when the second argument is true for this disk file.
    EXPECT_EQ(otherList.CloseFile(handler->GetFile(), false, handler->GetHandle()), -STRATA_OSENOENT);
    EXPECT_EQ(FileList().CloseFile(handler->GetFile(), true, handler->GetHandle()), -STRATA_OSENOENT);
    // An unknown handle number on a held object returns 0, and the open count stays at 1.
    EXPECT_EQ(FileList().CloseFile(handler->GetFile(), false, 999), 0);  // unknown handle: nothing closes
    EXPECT_EQ(handler->GetFile()->GetOpenCount(), 1);
}

TEST_F(FileLayerTest, HandleNumbersArePositiveAndUnique) {
    NewFile("base.DAT");
    std::vector<std::unique_ptr<TFileHandler>> handlers;
    // Opening five handlers, closing the second and fourth, and opening one more leaves four open.
    // Each of them has a positive handle that the object's handle list contains, while 12345 is
    // not in it and gives -1.
    for (int i = 0; i < 5; ++i) handlers.push_back(Opened("base.DAT"));
    handlers[1]->CloseFile();
    handlers[3]->CloseFile();
    handlers.push_back(Opened("base.DAT"));
    std::vector<std::int32_t> numbers;
    for (const auto& handler : handlers) {
        if (!handler->GetIsOpen()) continue;
        EXPECT_GT(handler->GetHandle(), 0);
        EXPECT_GE(handler->GetFile()->GetHandlePos(handler->GetHandle()), 0);
        numbers.push_back(handler->GetHandle());
    }
    std::sort(numbers.begin(), numbers.end());
    // On the sorted numbers, adjacent_find finds no equal neighbours, so no handle number is used
    // twice.
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    EXPECT_EQ(handlers[0]->GetFile()->GetOpenCount(), 4);
    EXPECT_EQ(handlers[0]->GetFile()->GetHandlePos(12345), -1);
}

TEST_F(FileLayerTest, TheListFreesOpenFilesWhenItGoes) {
    NewFile("base.DAT");
    {
        TFileList list;
        TAbstractFile* file = nullptr;
        bool readOnlyAttribute = false, readOnly = false;
        // The list goes out of scope at the closing brace with its file still open. The exclusive
        // open after the block succeeds only if destroying the list closed that descriptor.
        ASSERT_GT(list.OpenFile(dir / "base.DAT", false, file, readOnlyAttribute, readOnly, true, false), 0);
    }
    EXPECT_NO_THROW(Opened("base.DAT", true));  // the descriptor went with the list
}

}  // namespace
}  // namespace strata::testing_support
