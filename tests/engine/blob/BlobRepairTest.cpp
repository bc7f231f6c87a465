// Repair of the header against the file's size, and of the records' chains: the log lines
// when only verifying and when fixing, and a repaired file whose chains read back and whose
// blocks are all held once again.
#include "engine/format/FieldValues.h"
#include "tests/engine/blob/BlobFileFixture.h"

#include <filesystem>
#include <type_traits>

namespace strata::blob_testing {
namespace {

// A cursor holds the record's BLOB references (FieldValues.h) and the table's BLOB file
// together, so the repair's reference must be a type of its own: this file, which includes
// both, did not compile while both were called TBlobReference.
TEST(BlobRepairReference, LivesBesideTheRecordsBlobReference) {
    static_assert(!std::is_same_v<TBlobReference, TBlobRepairReference>);
    const TBlobReference stored{7, 3};
    const TBlobRepairReference handed{.RecordNumber = 1, .FirstBlockNumber = stored.FirstBlockNumber,
                                      .BlobSignature = stored.BlobSignature};
    EXPECT_EQ(handed.FirstBlockNumber, 7);
    EXPECT_EQ(handed.BlobSignature, 3);
}

TEST_F(BlobFileTest, RepairHeaderCutsAPartialBlockAndFixesTheCounters) {
    Store(Pattern(1000, 1), 7);
    EditFile([](std::fstream& stream) {
        TBlobHeader header;
        stream.seekg(0);
        stream.read(reinterpret_cast<char*>(&header), sizeof header);
        header.NextPhysicalBlockNumber = 10;
        header.NextFreeBlockNumber = 12;
        header.VersionNum = 4;
        stream.seekp(0);
        stream.write(reinterpret_cast<const char*>(&header), sizeof header);
        stream.seekp(0, std::ios::end);
        stream.write("partial", 7);
    });
    file->RepairHeader(cursor, true);
    EXPECT_EQ(cursor.Log, (std::vector<std::string>{"BLOB blocks not aligned on even block size boundaries",
                                                    "Physical BLOB block count not correct",
                                                    "Invalid free BLOB block pointer in header"}));
    EXPECT_EQ(file->GetSize(), 512 + 3 * 512 + 7);
    EXPECT_EQ(file->GetHeader().NextPhysicalBlockNumber, 10);

    cursor.Log.clear();
    file->RepairHeader(cursor, false);
    EXPECT_EQ(cursor.Log,
              (std::vector<std::string>{"BLOB blocks not aligned on even block size boundaries, error fixed",
                                        "Physical BLOB block count not correct, error fixed",
                                        "Invalid free BLOB block pointer in header, error fixed"}));
    EXPECT_EQ(file->GetSize(), 512 + 3 * 512);
    EXPECT_EQ(file->GetHeader().NextPhysicalBlockNumber, 4);
    EXPECT_EQ(file->GetHeader().NextFreeBlockNumber, 0);
    Reopen();
    EXPECT_EQ(Load(1, 7), Pattern(1000, 1));

    cursor.Log.clear();
    file->RepairHeader(cursor, false);
    EXPECT_TRUE(cursor.Log.empty());
}

TEST_F(BlobFileTest, RepairBlobBlocksLogsEachFaultyChainCutsItAndRebuildsTheFreeChain) {
    // Records 1 ... 6, three blocks each (1000 bytes), signatures 11 ... 16.
    std::vector<TBlobRepairReference> references;
    for (std::int32_t record = 1; record <= 6; ++record)
        references.push_back({record, Store(Pattern(1000, record), 10 + record), 10 + record});
    PatchBlockHeader(2, [](TBlockHeader& h) { h.NextBlockNumber = 42; });  // record 1
    PatchBlockHeader(5, [](TBlockHeader& h) { h.NextBlockNumber = 4; });   // record 2: loop
    PatchBlockHeader(7, [](TBlockHeader& h) { h.BlobLength = 999; });      // record 3
    PatchBlockHeader(11, [](TBlockHeader& h) { h.BlockLength = 600; });    // record 4
    references[4].FirstBlockNumber = 99;                                   // record 5
    references[5].BlobSignature = 5;                                       // record 6
    const std::vector<std::string> faults = {
        "Invalid intra-block pointer in BLOB file for physical record # 1",
        "BLOB size mismatch in BLOB file for physical record # 1",
        "Recursive intra-block pointer in BLOB file for physical record # 2",
        "BLOB size mismatch in BLOB file for physical record # 2",
        "BLOB size mismatch in BLOB file for physical record # 3",
        "Invalid block size in BLOB file for physical record # 4",
        "BLOB size mismatch in BLOB file for physical record # 4",
        "Invalid BLOB offset in BLOB file for physical record # 5",
        "Invalid BLOB offset in BLOB file for physical record # 6",
    };

    std::vector<TBlobRepairReference> verified = references;
    EXPECT_TRUE(file->RepairBlobBlocks(cursor, true, verified));
    EXPECT_EQ(cursor.Log, faults);
    file->FlushBlockBuffers();
    EXPECT_FALSE(file->GetHeaderModified());

    cursor.Log.clear();
    EXPECT_TRUE(file->RepairBlobBlocks(cursor, false, references));
    ASSERT_EQ(cursor.Log.size(), faults.size());
    for (std::size_t i = 0; i < faults.size(); ++i) EXPECT_EQ(cursor.Log[i], faults[i] + ", error fixed");
    Reopen();

    const TBytes record1 = Pattern(1000, 1);
    EXPECT_EQ(Load(1, 11), TBytes(record1.begin(), record1.begin() + 988));
    const TBytes record2 = Pattern(1000, 2);
    EXPECT_EQ(Load(4, 12), TBytes(record2.begin(), record2.begin() + 988));
    EXPECT_EQ(Load(7, 13), Pattern(1000, 3));
    const TBytes record4 = Pattern(1000, 4);
    EXPECT_EQ(Load(10, 14), TBytes(record4.begin(), record4.begin() + 988));
    EXPECT_EQ(references[4].FirstBlockNumber, 0);
    EXPECT_EQ(references[5].FirstBlockNumber, 0);
    // The cut tails (3, 6, 12) and the dropped BLOBs (13 ... 18) are free, lowest first.
    EXPECT_EQ(FreeChain(), (std::vector<std::int32_t>{3, 6, 12, 13, 14, 15, 16, 17, 18}));

    cursor.Log.clear();
    EXPECT_FALSE(file->RepairBlobBlocks(cursor, false, references));
    EXPECT_TRUE(cursor.Log.empty());
}

}  // namespace
}  // namespace strata::blob_testing
