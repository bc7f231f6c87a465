// What only the page cache does (the rest: tests/engine/files/UnitCacheTest.cpp): keeping
// upper pages while a leaf can go, reads past the file's end, and the file's locks.
#include "engine/files/FileLockRegions.h"
#include "tests/engine/index/IndexFileFixture.h"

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

    std::uint16_t name = 0;
    TIndexPath path;
};





TEST_F(PageCacheTest, FullCacheKeepsUpperPagesWhileALeafCanGo) {
    AppendPages(4);
    Page(1, 1)->SetPageType(ptUpper);  // every descent passes through it
    Flush();
    file->SetPageCacheCapacity(2);
    EXPECT_EQ(file->GetCachedPageCount(1), 2);  // trimmed at once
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
