// BLOB fields of the dataset core over a real table: writing, reading, truncating and clearing
// through the dataset's BLOB streams, their modes and errors, files, cancelled changes, and
// the field-change event a written stream sends.
#include "framework/data/Stream.h"
#include "tests/components/EngineDataSet.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace components::testing {
namespace {

// Bytes of every value, zeros included, over more than one BLOB block.
std::string Photo(int size, char seed) {
    // Byte i is seed + 7·i taken modulo 256, so seed 1 gives 1, 8, 15, … Because 7 and 256 share
    // no factor, any 256 consecutive bytes hold each value once, zero included, so the 3000-byte
    // photos below hold zeros many times over.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (int i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(seed + i * 7);
    return bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as raw bytes up to end of file. A file that cannot be opened yields an
    // empty string, so the comparison fails instead of throwing.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Each test starts on the first of two records, "a" and "b", neither with a photo. The dataset is
// open in browse state.
class BlobStreamTest : public EngineTableTest {
protected:
    void SetUp() override {
        MakeFriends({{"a"}, {"b"}});
        dataSet = NewDataSet();
        dataSet->Open();
    }
    void TearDown() override {
        // The dataset is released before the base teardown runs, so no cursor of it is left open
        // on the table.
        dataSet.reset();
        EngineTableTest::TearDown();
    }

    // The reference form of dynamic_cast throws std::bad_cast if Foto is not a BLOB field. A test
    // would then fail at once rather than work on a wrong field.
    framework::TBlobField& Foto() { return dynamic_cast<framework::TBlobField&>(dataSet->FieldByName("Foto")); }

    // The current record's photo replaced and posted.
    void PostPhoto(const std::string& bytes) {
        // Edit and Post bracket the write, so the helper must be called in browse state, and it
        // leaves the dataset there.
        dataSet->Edit();
        Foto().SetAsString(bytes);
        dataSet->Post();
    }

    std::unique_ptr<TEngineDataSet> dataSet;
};

TEST_F(BlobStreamTest, WrittenBytesArePostedAndReadBack) {
    const std::string photo = Photo(3000, 1);
    int changes = 0;
    // Counts change events, to show that one SetAsString of 3000 bytes sends exactly one, not one
    // per block.
    Foto().OnChange = [&](framework::TField&) { ++changes; };
    dataSet->Edit();
    Foto().SetAsString(photo);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(dataSet->GetModified());
    EXPECT_TRUE(Foto().GetModified());
    EXPECT_FALSE(Foto().IsNull());
    EXPECT_EQ(Foto().GetBlobSize(), 3000);
    dataSet->Post();
    // Post clears the field's modified flag but keeps the bytes readable from the record.
    EXPECT_FALSE(Foto().GetModified());
    EXPECT_EQ(Foto().GetAsString(), photo);

    // Closing and reopening makes Foto() look up the field afresh and read the bytes back from the
    // table rather than from the edit buffer.
    dataSet->Close();
    dataSet->Open();
    EXPECT_EQ(Foto().GetAsString(), photo);
    // The buffer starts at 10 bytes, on purpose too small. The call answers the full size, 3000,
    // and the next assertion checks that the buffer was grown to hold it.
    std::vector<char> data(10);
    EXPECT_EQ(dataSet->GetBlobFieldData(strata::schema::ffFoto, data), 3000);
    ASSERT_GE(data.size(), 3000u);
    EXPECT_EQ(std::string(data.data(), 3000), photo);
    // The second record, "b", never got a photo, so its BLOB is null and the same call answers 0.
    dataSet->Next();
    EXPECT_TRUE(Foto().IsNull());
    EXPECT_EQ(dataSet->GetBlobFieldData(strata::schema::ffFoto, data), 0);
}

TEST_F(BlobStreamTest, StreamModesAndTheirErrors) {
    // After PostPhoto the dataset is back in browse state, so both modes that can write are
    // refused.
    PostPhoto("0123456789");
    for (framework::TBlobStreamMode mode : {framework::bmWrite, framework::bmReadWrite}) {
        EXPECT_EQ(DatabaseErrorOf([&] { dataSet->CreateBlobStream(Foto(), mode); }),
                  "Table is not in edit or insert mode.");
    }
    // Reading needs no change of the record, and writes nothing.
    {
        // Position 2 reads "2345", bytes 2..5, and the next read takes 6..9. At position 10 a read
        // gives 0. Write on a read stream answers 0 without throwing. Seeking -11 from the end of
        // 10 bytes would reach -1, so it throws.
        auto reader = dataSet->CreateBlobStream(Foto(), framework::bmRead);
        char bytes[4] = {};
        EXPECT_EQ(reader->Seek(2, framework::soBeginning), 2);
        EXPECT_EQ(reader->Read(bytes, 4), 4);
        EXPECT_EQ(std::string(bytes, 4), "2345");
        EXPECT_EQ(reader->Read(bytes, 4), 4);
        EXPECT_EQ(reader->Read(bytes, 4), 0);
        EXPECT_EQ(reader->Write("xx", 2), 0);
        EXPECT_EQ(reader->GetSize(), 10);
        EXPECT_THROW(reader->Seek(-11, framework::soEnd), framework::EStreamError);
    }
    EXPECT_FALSE(dataSet->GetModified());

    dataSet->Edit();
    // A read-only field refuses a writing stream even in edit state.
    Foto().SetReadOnly(true);
    EXPECT_EQ(DatabaseErrorOf([&] { dataSet->CreateBlobStream(Foto(), framework::bmWrite); }),
              "Field Foto cannot be modified.");
    Foto().SetReadOnly(false);
    // Read-write keeps the bytes it does not write; write starts from nothing.
    dataSet->CreateBlobStream(Foto(), framework::bmReadWrite)->Write("ab", 2);
    EXPECT_EQ(Foto().GetAsString(), "ab23456789");
    dataSet->CreateBlobStream(Foto(), framework::bmWrite)->Write("cd", 2);
    EXPECT_EQ(Foto().GetAsString(), "cd");
    dataSet->Post();
    EXPECT_EQ(Foto().GetAsString(), "cd");

    // Without a record the stream is inert.
    dataSet->Delete();
    dataSet->Delete();
    ASSERT_TRUE(dataSet->IsEmpty());
    // With no current record, opening a read stream still succeeds. The stream holds nothing, so
    // reads give 0 bytes and the size is 0.
    auto inert = dataSet->CreateBlobStream(Foto(), framework::bmRead);
    char byte = 0;
    EXPECT_EQ(inert->Read(&byte, 1), 0);
    EXPECT_EQ(inert->GetSize(), 0);
}

TEST_F(BlobStreamTest, TruncatingCutsTheBlobAtThePosition) {
    dataSet->Edit();
    {
        // The braces end the stream's life before Post. Writing 10 bytes leaves the position at
        // 10, so -6 from there is 4. Truncate cuts the BLOB to those 4 bytes, and the end is then
        // at 4.
        auto stream = dataSet->CreateBlobStream(Foto(), framework::bmWrite);
        stream->WriteBuffer("0123456789", 10);
        EXPECT_EQ(stream->Seek(-6, framework::soCurrent), 4);
        stream->Truncate();
        EXPECT_EQ(stream->Seek(0, framework::soEnd), 4);
    }
    dataSet->Post();
    EXPECT_EQ(Foto().GetAsString(), "0123");
    EXPECT_EQ(Foto().GetBlobSize(), 4);
}

TEST_F(BlobStreamTest, ClearingEmptiesTheBlobAndLaterPostsStillStoreTheirs) {
    PostPhoto(Photo(2000, 2));
    dataSet->Edit();
    // Clear turns the BLOB null rather than leaving zero bytes behind.
    Foto().Clear();
    EXPECT_TRUE(Foto().IsNull());
    dataSet->Post();
    EXPECT_TRUE(Foto().IsNull());

    // A BLOB written and then cleared in the same change.
    dataSet->Edit();
    // The 700 bytes are written and cleared inside one edit, so the post must store nothing for
    // them.
    Foto().SetAsString(Photo(700, 3));
    Foto().Clear();
    dataSet->Post();
    EXPECT_TRUE(Foto().IsNull());

    // Moves to the second record. The reopen below shows the first still null and the second
    // holding exactly its 900 bytes.
    dataSet->Next();
    PostPhoto(Photo(900, 4));
    EXPECT_EQ(Foto().GetAsString(), Photo(900, 4));
    dataSet->Close();
    dataSet->Open();
    EXPECT_TRUE(Foto().IsNull());
    dataSet->Next();
    EXPECT_EQ(Foto().GetAsString(), Photo(900, 4));
}

TEST_F(BlobStreamTest, CancellingDropsTheWrittenBlob) {
    PostPhoto(Photo(1500, 5));
    dataSet->Edit();
    // Cancel drops the 600 bytes, and the field reads the 1500 bytes last posted.
    Foto().SetAsString(Photo(600, 6));
    dataSet->Cancel();
    EXPECT_FALSE(Foto().GetModified());
    EXPECT_EQ(Foto().GetAsString(), Photo(1500, 5));

    // An inserted record with a photo is cancelled, so the table keeps its two records.
    dataSet->Insert();
    Foto().SetAsString(Photo(600, 7));
    dataSet->Cancel();
    EXPECT_EQ(dataSet->GetRecordCount(), 2);

    // Nothing of the dropped changes is left to be stored with the next post.
    PostPhoto(Photo(800, 8));
    // After the reopen the first record shows only the 800 bytes. Neither the 600 bytes nor the
    // 600-byte insert was stored.
    dataSet->Close();
    dataSet->Open();
    EXPECT_EQ(Foto().GetAsString(), Photo(800, 8));
}

TEST_F(BlobStreamTest, FilesLoadAndSaveWholeBlobs) {
    const std::string source = dir / "photo.bmp";
    const std::string copy = dir / "copy.bmp";
    // The temporary stream writes and is closed at the end of this statement, so the file is
    // complete before LoadFromFile reads it.
    std::ofstream(source, std::ios::binary) << Photo(5000, 9);
    dataSet->Edit();
    Foto().LoadFromFile(source);
    dataSet->Post();
    Foto().SaveToFile(copy);
    EXPECT_EQ(ReadFile(copy), Photo(5000, 9));

    // An empty file leaves an empty photo, not the old one.
    const std::string empty = dir / "empty.bmp";
    // Creates a zero-length file.
    std::ofstream(empty, std::ios::binary).close();
    dataSet->Edit();
    Foto().LoadFromFile(empty);
    dataSet->Post();
    // Loading zero bytes stores a null BLOB, not the 5000 bytes posted before.
    EXPECT_TRUE(Foto().IsNull());
}

TEST_F(BlobStreamTest, CopyOnAppendCopiesTheBlob) {
    PostPhoto(Photo(1200, 10));
    // With copy-on-append, Insert starts the new record with the current record's values, the
    // 1200-byte photo included.
    dataSet->SetCopyOnAppend(true);
    dataSet->Insert();
    EXPECT_EQ(Foto().GetAsString(), Photo(1200, 10));
    dataSet->Post();
    // The copy is a BLOB of its own.
    PostPhoto(Photo(300, 11));
    dataSet->First();
    EXPECT_EQ(Foto().GetAsString(), Photo(1200, 10));
    dataSet->Last();
    EXPECT_EQ(Foto().GetAsString(), Photo(300, 11));
}

TEST_F(BlobStreamTest, AFailureOfTheFieldChangeGoesToTheApplication) {
    // The change handler throws on every call.
    Foto().OnChange = [](framework::TField&) { throw std::runtime_error("refused"); };
    dataSet->Edit();
    // SetAsString does not let the exception out. The dataset records the message in handled, and
    // the written bytes stay modified and are posted as usual.
    EXPECT_NO_THROW(Foto().SetAsString("xyz"));
    EXPECT_EQ(dataSet->handled, std::vector<std::string>{"refused"});
    EXPECT_TRUE(Foto().GetModified());
    dataSet->Post();
    EXPECT_EQ(Foto().GetAsString(), "xyz");
}

}  // namespace
}  // namespace components::testing
