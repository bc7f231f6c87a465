// The header handling the data, index and BLOB files share: the update stamp's wrap-around at
// the top of its range (in the image, on disk and in change detection) and the table marked
// written by every header write and every stamp moved for a write to come.
#include "engine/blob/BlobFile.h"
#include "engine/index/IndexFile.h"
#include "engine/record/DataFile.h"
#include "support/SupportFunctions.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace strata {
namespace {

constexpr std::int32_t TopStamp = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t WrappedStamp = std::numeric_limits<std::int32_t>::min();

// One table's side of all three files.
class TTestTable : public TDataFileOwner, public TIndexFileOwner, public TBlobFileOwner {
public:
    std::string GetTableName() const override { return "people"; }
    std::string GetDirectoryPath() const override { return Directory; }
    bool GetEncrypted() const override { return false; }
    bool GetInTransaction() const override { return false; }
    bool GetWrittenSinceOpen() const override { return WrittenSinceOpen; }
    void MarkWritten() override { WrittenSinceOpen = true; }
    bool GetForceBufferFlush() const override { return false; }
    std::uint16_t GetRandomLockSlot() override { return 1; }
    bool GetHasPrimaryIndex() const override { return false; }
    std::uint16_t GetLanguageID() const override { return 0; }
    std::uint16_t GetSortID() const override { return 0; }
    bool GetFieldDefinitionByNumber(std::uint16_t, TFieldDefinition&) const override { return false; }

    std::string Directory;
    bool WrittenSinceOpen = false;
};

// Each file created empty, as a table's creation starts it.
void CreateEmpty(TDataFile& file) { file.CreateDataFile(0, 0, 1, 0, false, "", "", 512, {}); }
void CreateEmpty(TIndexFile& file) { file.CreateFile(); }
void CreateEmpty(TBlobFile& file) { file.CreateFile(); }

template <typename TFile>
class FileHeaderTest : public ::testing::Test {
protected:
    FileHeaderTest() {
        table.Directory = dir.Path();
        file = std::make_unique<TFile>(table);
        file->SetFileName(FilePath());
        CreateEmpty(*file);
    }

    std::string FilePath() const { return dir / "people.file"; }

    // The image in memory with its stamp at `stamp`.
    void SetStamp(std::int32_t stamp) {
        auto image = file->GetHeader();
        image.LastUpdateStamp = stamp;
        file->RestoreHeader(image);
    }

    std::string StampBytesOnDisk() const { return testing_files::ReadWholeFile(FilePath()).substr(0, 4); }

    TSupportScope support;
    testing_files::TestDirectory dir;
    TTestTable table;
    std::unique_ptr<TFile> file;
};

using TTableFiles = ::testing::Types<TDataFile, TIndexFile, TBlobFile>;
TYPED_TEST_SUITE(FileHeaderTest, TTableFiles);

TYPED_TEST(FileHeaderTest, HeaderWriteWrapsTheTopStampAndMarksTheTableWritten) {
    this->SetStamp(TopStamp);
    this->table.WrittenSinceOpen = false;
    ASSERT_TRUE(this->file->WriteHeader(false));
    EXPECT_EQ(this->file->GetLastUpdateStamp(), WrappedStamp);
    EXPECT_EQ(this->StampBytesOnDisk(), std::string("\x00\x00\x00\x80", 4));
    EXPECT_TRUE(this->table.WrittenSinceOpen);
    EXPECT_FALSE(this->file->GetHeaderModified());

    // An opener still holding the top stamp sees the wrapped one as a change, and takes it.
    this->SetStamp(TopStamp);
    EXPECT_TRUE(this->file->CheckForChanges());
    EXPECT_EQ(this->file->GetLastUpdateStamp(), WrappedStamp);
    EXPECT_FALSE(this->file->CheckForChanges());

    // A forced write of an unmodified header moves the stamp on from there.
    this->table.WrittenSinceOpen = false;
    ASSERT_TRUE(this->file->WriteHeader(true));
    EXPECT_EQ(this->file->GetLastUpdateStamp(), WrappedStamp + 1);
    EXPECT_TRUE(this->table.WrittenSinceOpen);
    EXPECT_FALSE(this->file->WriteHeader(false));
}

TYPED_TEST(FileHeaderTest, StampMovedForALaterWriteWrapsAndMarksTheTableWritten) {
    ASSERT_TRUE(this->file->WriteHeader(false));
    this->SetStamp(TopStamp);
    this->table.WrittenSinceOpen = false;
    this->file->UpdateHeaderStamp();
    EXPECT_EQ(this->file->GetLastUpdateStamp(), WrappedStamp);
    EXPECT_TRUE(this->file->GetHeaderModified());
    EXPECT_TRUE(this->table.WrittenSinceOpen);
}

}  // namespace
}  // namespace strata
