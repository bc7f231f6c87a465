// The page cache: flushing in runs, a failed write, pins and capacity, pages dropped while
// pinned, reads past the file's end, and the file's locks.
#include "engine/files/FileLockRegions.h"
#include "platform/FaultInjection.h"
#include "tests/engine/index/IndexFileFixture.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace strata::index_testing {
namespace {

class PageCacheTest : public IndexFileTest {
protected:
    void SetUp() override {
        name = table.AddStringField("Name", 24);
        IndexFileTest::SetUp();
        file->AddSecondaryIndex(MakeIndexDefinition(table, "ByName", {name}, {.Unique = true}));
        path = PathOf(1);
    }

    // Appends `count` pages to slot 1 (each a leaf with one key) and leaves them modified.
    void AppendPages(int count) {
        for (int i = 0; i < count; ++i) {
            TPinnedPage page = file->GetNextFreePage(path);
            page->SetPageType(ptLeaf);
            int pos = 0;
            page->InsertKeyEntry(MakeStringKey(table, file->GetIndexDefinition(1), {std::to_string(i)}, 0).data(), pos);
            page->SetRecordNumber(pos, i + 1);
        }
    }

    bool Modified(std::int32_t pageNumber) { return Page(1, pageNumber)->GetModified(); }

    std::uint16_t name = 0;
    TIndexPath path;
};

TEST_F(PageCacheTest, FlushWritesEachRunOfConsecutivePagesAtOnce) {
    AppendPages(6);
    Page(1, 2)->SetModified(false);
    Page(1, 5)->SetModified(false);
    platform::FaultInjector faults;
    EXPECT_TRUE(file->FlushPageBuffers());
    EXPECT_EQ(faults.CallCount(platform::Call::Write), 3);  // pages 1, 3 and 4, 6
    for (std::int32_t page = 1; page <= 6; ++page) EXPECT_FALSE(Modified(page));
    EXPECT_FALSE(file->FlushPageBuffers());
    EXPECT_EQ(file->GetStatistics().UnitsWritten, 4);
    EXPECT_EQ(file->GetStatistics().Writes, 3);
}

TEST_F(PageCacheTest, PinnedPagesAreNotWritten) {
    AppendPages(3);
    {
        TPinnedPage pinned = Page(1, 2);
        file->FlushPageBuffers();
        EXPECT_TRUE(pinned->GetModified());
    }
    EXPECT_FALSE(Modified(1));
    file->FlushPageBuffers();
    EXPECT_FALSE(Modified(2));
}

TEST_F(PageCacheTest, FailedWriteLeavesThePagesModified) {
    AppendPages(4);
    {
        platform::FaultInjector faults;
        faults.Fail(platform::Call::Write, ENOSPC);
        EXPECT_EQ(RaisedBy([&] { file->FlushPageBuffers(); }).Code, STRATA_WRITEERR);
    }
    for (std::int32_t page = 1; page <= 4; ++page) EXPECT_TRUE(Modified(page));
    file->SetRootPageNumber(1, 0);
    EXPECT_TRUE(file->FlushPageBuffers());
    Reopen();
    EXPECT_EQ(Page(1, 4)->GetRecordNumber(1), 4);
}

TEST_F(PageCacheTest, FullCacheReusesTheLeastRecentlyUsedCleanPage) {
    AppendPages(4);
    Flush();
    file->SetPageCacheCapacity(2);
    EXPECT_EQ(file->GetCachedPageCount(1), 2);  // trimmed from the least recently used end
    Page(1, 1);
    Page(1, 2);
    Page(1, 3);  // takes the place of 1
    EXPECT_EQ(file->GetCachedPageCount(1), 2);
    const auto reads = [this] { return file->GetStatistics().Reads; };
    const std::int64_t before = reads();
    Page(1, 2);
    Page(1, 3);
    EXPECT_EQ(reads(), before);
    Page(1, 1);  // takes the place of 2, now the least recently used
    Page(1, 3);
    EXPECT_EQ(reads(), before + 1);
    Page(1, 2);
    EXPECT_EQ(reads(), before + 2);
}

TEST_F(PageCacheTest, FullCacheKeepsUpperPagesWhileALeafCanGo) {
    AppendPages(4);
    Page(1, 1)->SetPageType(ptUpper);  // every descent passes through it
    Flush();
    file->SetPageCacheCapacity(2);
    const auto reads = [this] { return file->GetStatistics().Reads; };
    Page(1, 1);
    Page(1, 2);
    const std::int64_t before = reads();
    Page(1, 3);  // the upper page is the least recently used, the leaf goes
    Page(1, 4);
    Page(1, 1);
    EXPECT_EQ(reads(), before + 2);
    Page(1, 2);
    EXPECT_EQ(reads(), before + 3);
}

TEST_F(PageCacheTest, FullCacheOfModifiedPagesFlushesBeforeReusing) {
    AppendPages(4);
    Flush();
    file->SetPageCacheCapacity(2);
    Page(1, 1)->SetRecordNumber(1, 100);
    Page(1, 2)->SetRecordNumber(1, 200);
    Page(1, 3);
    EXPECT_EQ(file->GetCachedPageCount(1), 2);
    EXPECT_EQ(Page(1, 1)->GetRecordNumber(1), 100);
    EXPECT_EQ(Page(1, 2)->GetRecordNumber(1), 200);
}

TEST_F(PageCacheTest, CacheGrowsOnlyWhenEveryPageIsPinned) {
    AppendPages(4);
    Flush();
    file->SetPageCacheCapacity(2);
    {
        TPinnedPage first = Page(1, 1);
        TPinnedPage second = Page(1, 2);
        TPinnedPage third = Page(1, 3);
        EXPECT_EQ(file->GetCachedPageCount(1), 3);
        EXPECT_NO_THROW(file->CheckInvariants());
    }
    file->AdjustPageBuffers();
    EXPECT_EQ(file->GetCachedPageCount(1), 2);
}

TEST_F(PageCacheTest, PageDroppedWhilePinnedLivesUntilItsPinGoes) {
    AppendPages(2);
    TPinnedPage pinned = Page(1, 2);
    file->FreePageBuffers();
    EXPECT_EQ(file->GetCachedPageCount(1), 0);
    pinned->SetRecordNumber(1, 99);  // still a valid page, outside the cache
    EXPECT_NO_THROW(file->CheckInvariants());
    pinned.Release();
    EXPECT_NO_THROW(file->CheckInvariants());
}

TEST_F(PageCacheTest, PagePastTheFileIsReadAsEmptyOnlyAfterThisTableWrote) {
    AppendPages(2);
    file->FreePageBuffers();  // both pages were never written
    table.WrittenSinceOpen = false;
    EXPECT_EQ(RaisedBy([&] { Page(1, 2); }).Code, STRATA_READERR);
    table.WrittenSinceOpen = true;
    EXPECT_EQ(Page(1, 2)->GetKeyCount(), 0);
}

TEST_F(PageCacheTest, ReadersShareTheFileAndKeepAWriterOut) {
    Flush();
    file->CloseFile();
    TIndexFile reader(table);
    TIndexFile writer(table);
    for (TIndexFile* opener : {&reader, &writer}) {
        opener->SetFileName(FileName());
        opener->OpenFile();
    }
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    ASSERT_TRUE(reader.ReadLock(first));
    ASSERT_TRUE(writer.ReadLock(second));
    EXPECT_NE(first, second);
    EXPECT_GE(first, 1);
    EXPECT_TRUE(writer.ReadUnLock(second));
    EXPECT_FALSE(writer.LockRegion(WriteLockRegionOffset, WriteLockRegionLength, true));

    // The writer waits for the reader, retrying, and gets the lock once it is gone.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        reader.ReadUnLock(first);
    });
    EXPECT_TRUE(writer.WriteLock());
    release.join();
    EXPECT_FALSE(reader.LockRegion(ReadLockOffset(1), 1, true));
    EXPECT_FALSE(reader.LockRegion(ReadLockOffset(65535), 1, true));
    EXPECT_TRUE(writer.WriteUnLock());
}

}  // namespace
}  // namespace strata::index_testing
