// Byte streams: memory and files, their positions and their errors.
#include "framework/data/Stream.h"
#include "tests/framework/ErrorText.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace framework {
namespace {

using testing::ErrorOf;

// Builds the byte vector that Bytes() is compared with, from the text's characters only, with no
// terminating NUL.
std::vector<char> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(MemoryStream, ReadsWritesAndSeeksWithinItsBytes) {
    TMemoryStream stream;
    stream.WriteBuffer("hello world", 11);
    EXPECT_EQ(stream.GetPosition(), 11);
    EXPECT_EQ(stream.GetSize(), 11);

    stream.SetPosition(6);
    char word[8] = {};
    // From position 6 only the 5 bytes of "world" remain, so Read returns 5 rather than failing.
    EXPECT_EQ(stream.Read(word, 8), 5);  // only what is there
    EXPECT_EQ(std::string(word, 5), "world");
    EXPECT_EQ(stream.Read(word, 8), 0);  // at the end

    // Seek returns the new position: size 11 minus 5 gives 6.
    EXPECT_EQ(stream.Seek(-5, soEnd), 6);
    // The 6 bytes written at 6 replace the 5 of "world" and add one, taking the size from 11 to
    // 12.
    stream.WriteBuffer("there!", 6);  // overwrites and grows
    EXPECT_EQ(stream.Bytes(), Bytes("hello there!"));

    // The write left the position at 12; moving back 7 puts it at 5, where Truncate then cuts.
    stream.Seek(-7, soCurrent);
    EXPECT_EQ(stream.GetSize(), 12);
    EXPECT_EQ(stream.GetPosition(), 5);  // GetSize leaves the position alone
    stream.Truncate();
    EXPECT_EQ(stream.Bytes(), Bytes("hello"));
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
    // Setting the position to 4, past the two bytes, leaves offsets 2 and 3 unwritten; the write
    // at 4 fills them with zeros.
    TMemoryStream stream(Bytes("ab"));
    stream.SetPosition(4);
    stream.WriteBuffer("c", 1);
    EXPECT_EQ(stream.Bytes(), (std::vector<char>{'a', 'b', 0, 0, 'c'}));
}

TEST(MemoryStream, ErrorsOfShortTransfersAndNegativePositions) {
    TMemoryStream stream(Bytes("abc"));
    char buffer[4];
    try {
        // ReadBuffer, unlike Read, throws when fewer bytes than asked are there, 3 of 4 here.
        stream.ReadBuffer(buffer, 4);
        ADD_FAILURE() << "a short read passed";
    } catch (const EStreamError& error) {
        EXPECT_EQ(error.Message(), "Stream read error");
    }
    EXPECT_THROW(stream.Seek(-1, soBeginning), EStreamError);
    EXPECT_EQ(stream.GetPosition(), 3);  // unchanged by the refused seek
}

TEST(MemoryStream, CopyFromTakesTheWholeSourceOrCountBytesFromItsPosition) {
    TMemoryStream source(Bytes("0123456789"));
    source.SetPosition(7);
    TMemoryStream whole;
    // A count of 0 copies the whole source from its first byte, whatever its position, and returns
    // the number of bytes copied.
    EXPECT_EQ(whole.CopyFrom(source, 0), 10);  // from the start, wherever the source stood
    EXPECT_EQ(whole.Bytes(), Bytes("0123456789"));

    source.SetPosition(2);
    TMemoryStream part;
    // A non-zero count copies from the source's position, bytes 2 to 4 here, and moves that
    // position on to 5.
    EXPECT_EQ(part.CopyFrom(source, 3), 3);
    EXPECT_EQ(part.Bytes(), Bytes("234"));
    EXPECT_EQ(source.GetPosition(), 5);

    source.SetPosition(8);
    // From position 8 only 2 of the 10 bytes remain, so asking for 5 throws instead of copying
    // fewer.
    EXPECT_THROW(part.CopyFrom(source, 5), EStreamError);  // the source has 2 bytes left
}

// Each helper opens a stream and closes it at once, so the lambdas passed to ErrorOf can fail only
// in the constructor.
void OpenForReading(const std::string& name) { TFileStream file(name, fmOpenRead); }
void Create(const std::string& name) { TFileStream file(name, fmCreate); }

class FileStreamTest : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return QDir(dir_.path()).filePath(name).toStdString(); }

    static std::string Contents(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    QTemporaryDir dir_;
};

TEST_F(FileStreamTest, WritesAFileAndReadsItBack) {
    const std::string path = PathOf("photo.bmp");
    {
        TFileStream file(path, fmCreate);
        // The literal holds a NUL, so its length 11 is passed; Truncate at 4 keeps "BM\0\1" and
        // "tail" goes after it, giving the 8 bytes checked below. The block closes the file before
        // Contents reads it.
        file.WriteBuffer("BM\0\1payload", 11);
        file.SetPosition(4);
        file.Truncate();
        file.Seek(0, soEnd);
        file.WriteBuffer("tail", 4);
    }
    EXPECT_EQ(Contents(path), std::string("BM\0\1tail", 8));

    TFileStream file(path, fmOpenRead);
    EXPECT_EQ(file.GetSize(), 8);
    char buffer[16];
    file.SetPosition(4);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "tail");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
    EXPECT_THROW(file.WriteBuffer("x", 1), EStreamError);  // opened for reading only
}

TEST_F(FileStreamTest, CreatingEmptiesAnExistingFile) {
    const std::string path = PathOf("old.bin");
    std::ofstream(path) << "old contents";
    { TFileStream file(path, fmCreate); }
    EXPECT_EQ(Contents(path), "");
}

TEST_F(FileStreamTest, ErrorsNameTheFile) {
    const std::string missing = PathOf("missing.bmp");
    EXPECT_EQ(ErrorOf([&] { OpenForReading(missing); }),
              "Cannot open file " + missing);
    const std::string inMissingDirectory = PathOf("no/such/dir/temp.bmp");
    EXPECT_EQ(ErrorOf([&] { Create(inMissingDirectory); }),
              "Cannot create file " + inMissingDirectory);
    // A directory is no file, for reading or for writing.
    const std::string directory = dir_.path().toStdString();
    // The temporary directory exists, yet it is refused both when opened and when created as a
    // file.
    EXPECT_EQ(ErrorOf([&] { OpenForReading(directory); }),
              "Cannot open file " + directory);
    EXPECT_EQ(ErrorOf([&] { Create(directory); }),
              "Cannot create file " + directory);
}

TEST_F(FileStreamTest, CopiesMoreThanOneChunkBetweenMemoryAndFile) {
    // 200 KiB plus 17 bytes; each byte is computed from its index, so a part copied to the wrong
    // place changes the comparison at the end.
    std::vector<char> bytes(200 * 1024 + 17);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 256);
    TMemoryStream source(bytes);
    const std::string path = PathOf("big.bin");
    {
        TFileStream file(path, fmCreate);
        EXPECT_EQ(file.CopyFrom(source, 0), static_cast<std::int64_t>(bytes.size()));
    }
    TFileStream file(path, fmOpenRead);
    TMemoryStream back;
    back.CopyFrom(file, 0);
    EXPECT_EQ(back.Bytes(), bytes);
}

}  // namespace
}  // namespace framework
