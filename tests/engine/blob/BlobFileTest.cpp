// The BLOB file: its header on disk and the checks on open, blocks and their data, the free
// chain when a BLOB shrinks, grows and goes, the cache's read-ahead and capacity (what every
// cache does alike: tests/engine/files/UnitCacheTest.cpp), encrypted tables and the file's
// limits.
#include "platform/FaultInjection.h"
#include "support/Scrambler.h"
#include "support/SupportSettings.h"
#include "tests/engine/blob/BlobFileFixture.h"

#include <algorithm>
#include <cstring>

namespace strata::blob_testing {
namespace {

// A new file has only its header, not yet written: the first WriteHeader writes it and returns
// true, and the second returns false because nothing changed since. The expected bytes set the
// stamp at offset 0, the version at 8, the next physical block at 13 and the modified flag at 17;
// every other byte is zero.
TEST_F(BlobFileTest, NewFileHeaderIsWrittenAsItStands) {
    EXPECT_TRUE(file->GetHeaderModified());
    EXPECT_TRUE(file->WriteHeader(false));
    EXPECT_FALSE(file->WriteHeader(false));
    std::ifstream stream(FileName(), std::ios::binary);
    std::vector<char> bytes(BlobHeaderSize);
    stream.read(bytes.data(), BlobHeaderSize);
    ASSERT_EQ(stream.gcount(), BlobHeaderSize);
    std::vector<char> expected(BlobHeaderSize, 0);
    expected[0] = 1;   // LastUpdateStamp
    expected[8] = 5;   // VersionNum
    expected[13] = 1;  // NextPhysicalBlockNumber
    expected[17] = 1;  // HeaderModified, as it stood when written
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(file->GetFileSize(), BlobHeaderSize);
}

// 1000 bytes take blocks 1 to 3, so a free head of 3 is inside the file and passes with code 0,
// while 4 and -1 are refused.
TEST_F(BlobFileTest, HeaderChecksRefuseAnotherVersionAndAFreeHeadOutsideTheFile) {
    const std::int32_t first = Store(Pattern(1000, 1), 7);
    EXPECT_EQ(first, 1);
    struct TCase {
        const char* Description;
        std::function<void(TBlobHeader&)> Damage;
        int Code;
    };
    // Each case damages only one field of the header as stored on disk; the code is what
    // CheckHeader raises, 0 for none.
    const std::vector<TCase> cases = {
        {"version 4", [](TBlobHeader& h) { h.VersionNum = 4; }, STRATA_OLDVERSION},
        {"free head past the blocks", [](TBlobHeader& h) { h.NextFreeBlockNumber = 4; }, STRATA_HEADERCORRUPT},
        {"negative free head", [](TBlobHeader& h) { h.NextFreeBlockNumber = -1; }, STRATA_HEADERCORRUPT},
        {"last block as free head", [](TBlobHeader& h) { h.NextFreeBlockNumber = 3; }, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Description);
        EditFile([&](std::fstream& stream) {
            TBlobHeader header;
            stream.seekg(0);
            stream.read(reinterpret_cast<char*>(&header), sizeof header);
            c.Damage(header);
            stream.seekp(0);
            stream.write(reinterpret_cast<const char*>(&header), sizeof header);
        });
        EXPECT_EQ(RaisedBy([&] { file->CheckHeader(); }), c.Code);
        // Restores version 5 and an empty free chain after each case, so no case inherits the
        // damage of the one before.
        EditFile([](std::fstream& stream) {  // back to the good header
            TBlobHeader header;
            stream.seekg(0);
            stream.read(reinterpret_cast<char*>(&header), sizeof header);
            header.VersionNum = 5;
            header.NextFreeBlockNumber = 0;
            stream.seekp(0);
            stream.write(reinterpret_cast<const char*>(&header), sizeof header);
        });
    }
}

// A 512-byte block keeps 494 bytes of data after its 18-byte header, so 1000 bytes fill 494 + 494
// + 12. Only the first block carries the BLOB's length; the others hold 0 there.
TEST_F(BlobFileTest, ThousandBytesTakeThreeBlocksAndShrinkingFreesTheTailInChainOrder) {
    const TBytes contents = Pattern(1000, 1);
    const std::int32_t first = Store(contents, 7);
    ASSERT_EQ(first, 1);
    EXPECT_EQ(file->GetPhysicalBlocksUsed(), 3);
    Reopen();
    const std::vector<std::pair<std::int32_t, TBlockHeader>> expected = {
        {1, {0, 2, 494, 7, 1000}}, {2, {1, 3, 494, 7, 0}}, {3, {2, 0, 12, 7, 0}}};
    for (const auto& [number, header] : expected) {
        SCOPED_TRACE(number);
        const TBlockHeader stored = ReadBlockHeader(number);
        EXPECT_EQ(stored.PrevBlockNumber, header.PrevBlockNumber);
        EXPECT_EQ(stored.NextBlockNumber, header.NextBlockNumber);
        EXPECT_EQ(stored.BlockLength, header.BlockLength);
        EXPECT_EQ(stored.BlobSignature, header.BlobSignature);
        EXPECT_EQ(stored.BlobLength, header.BlobLength);
    }
    EXPECT_EQ(Load(first, 7), contents);

    const TBytes shorter = Pattern(400, 2);
    // Rewriting under stored signature 7 and new signature 8 keeps the first block. 400 bytes fit
    // in one block, so blocks 2 and 3 go to the free chain, which then runs 3, 2.
    EXPECT_EQ(Store(shorter, 8, first, 7), first);
    Reopen();
    EXPECT_EQ(file->GetPhysicalBlocksUsed(), 3);
    EXPECT_EQ(FreeChain(), (std::vector<std::int32_t>{3, 2}));
    const TBlockHeader kept = ReadBlockHeader(1);
    EXPECT_EQ(kept.NextBlockNumber, 0);
    EXPECT_EQ(kept.BlockLength, 400);
    EXPECT_EQ(kept.BlobLength, 400);
    EXPECT_EQ(kept.BlobSignature, 8);
    EXPECT_EQ(Load(first, 8), shorter);

    // Growing again takes the free blocks, head first, before the file grows.
    const TBytes longer = Pattern(1500, 3);
    // 1500 bytes need four blocks, since 3 × 494 = 1482. They are 1, then the free blocks 3 and 2
    // in chain order, then the new physical block 4.
    EXPECT_EQ(Store(longer, 9, first, 8), first);
    EXPECT_EQ(file->GetPhysicalBlocksUsed(), 4);
    EXPECT_TRUE(FreeChain().empty());
    Reopen();
    EXPECT_EQ(ReadBlockHeader(1).NextBlockNumber, 3);
    EXPECT_EQ(ReadBlockHeader(3).NextBlockNumber, 2);
    EXPECT_EQ(ReadBlockHeader(2).NextBlockNumber, 4);
    EXPECT_EQ(Load(first, 9), longer);
}

// First block 0 stands for a BLOB with no chain. Loading it gives empty contents, and storing
// empty contents takes no block.
TEST_F(BlobFileTest, EmptyBlobHasNoChainAndStoringEmptyContentsRemovesTheChain) {
    EXPECT_TRUE(Load(0, 5).empty());
    EXPECT_EQ(Store({}, 5), 0);
    EXPECT_EQ(file->GetPhysicalBlocksUsed(), 0);

    const std::int32_t first = Store(Pattern(600, 1), 5);
    // 600 bytes took blocks 1 and 2; emptying the BLOB frees both and returns first block 0.
    EXPECT_EQ(Store({}, 6, first, 5), 0);
    EXPECT_EQ(FreeChain(), (std::vector<std::int32_t>{2, 1}));
    // A BLOB of exactly one block's data takes one block.
    EXPECT_EQ(Store(Pattern(494, 2), 7), 2);
    EXPECT_EQ(FreeChain(), (std::vector<std::int32_t>{1}));
}

// Any request whose offset plus length passes the 494-byte data part raises STRATA_INVALIDBLOBLEN,
// 100 + 400 = 500 as much as 0 + 495.
TEST_F(BlobFileTest, BlockDataRequestsPastTheDataPartRaise10029) {
    TPinnedBlock block = file->GetNextFreeBlock(cursor);
    TBytes bytes(600, 1);
    EXPECT_EQ(RaisedBy([&] { block->PutBlockData(0, 495, bytes.data()); }), STRATA_INVALIDBLOBLEN);
    EXPECT_EQ(RaisedBy([&] { block->PutBlockData(100, 400, bytes.data()); }), STRATA_INVALIDBLOBLEN);
    EXPECT_EQ(RaisedBy([&] { block->GetBlockData(0, 495, bytes.data()); }), STRATA_INVALIDBLOBLEN);
    EXPECT_EQ(RaisedBy([&] { block->TruncateBlockData(495); }), STRATA_INVALIDBLOBLEN);
    block->PutBlockData(0, 494, bytes.data());
    // Every data byte was 1, so the zero at index 10 shows the truncation cleared the bytes past
    // the new length.
    block->TruncateBlockData(10);
    EXPECT_EQ(block->GetBlockLength(), 10);
    EXPECT_EQ(block->GetData()[10], 0);
    // Reads give no more than the block holds.
    EXPECT_EQ(block->GetBlockData(0, 494, bytes.data()), 10);
}

// The 512-byte header plus 7812500 blocks of 512 bytes come to 4,000,000,512 bytes.
TEST_F(BlobFileTest, FileLimitsRaise9479) {
    // 512 + 7812500 x 512 passes 4,000,000,000 bytes.
    EditFile([](std::fstream& stream) {
        TBlobHeader header;
        stream.seekg(0);
        stream.read(reinterpret_cast<char*>(&header), sizeof header);
        header.NextPhysicalBlockNumber = 7812500;
        stream.seekp(0);
        stream.write(reinterpret_cast<const char*>(&header), sizeof header);
    });
    EXPECT_EQ(RaisedBy([&] { Store(Pattern(10, 1), 1); }), STRATA_TABLEFULL);
    // The refused store leaves the header's physical block counter as it was.
    EXPECT_EQ(file->GetHeader().NextPhysicalBlockNumber, 7812500);
}

// A 100-byte BLOB takes only block 1, so 0, -1 and 3 are all outside the file. The detail names
// the file, the block and the fault.
TEST_F(BlobFileTest, BlockNumbersOutsideTheFileRaise8963) {
    Store(Pattern(100, 1), 1);
    TPinnedBlock block;
    std::string detail;
    for (const std::int32_t number : {0, -1, 3}) {
        EXPECT_EQ(RaisedBy([&] { file->GetBlock(cursor, number, block); }, detail), STRATA_MEMOCORRUPT) << number;
        EXPECT_EQ(detail, FileName() + ", block " + std::to_string(number) + ": no such block");
    }
}

// 4940 bytes fill exactly ten blocks.
TEST_F(BlobFileTest, FlushWritesEachRunOfConsecutiveBlocksOnceAndReadAheadReadsOnce) {
    const TBytes contents = Pattern(494 * 10, 1);
    const std::int32_t first = Store(contents, 3);
    {
        TPinnedBlock second = file->FetchBlock(cursor, 2);
        TPinnedBlock sixth = file->FetchBlock(cursor, 6);
        platform::FaultInjector faults;
        EXPECT_TRUE(file->FlushBlockBuffers());
        // Pinned blocks are not written, so dirty blocks 1, 3-5 and 7-10 go out in three writes,
        // one for each run.
        EXPECT_EQ(faults.CallCount(platform::Call::Write), 3);  // 1, 3-5, 7-10; 2 and 6 pinned
    }
    // With the pins released, this flush writes blocks 2 and 6; the next finds nothing dirty and
    // returns false.
    EXPECT_TRUE(file->FlushBlockBuffers());
    EXPECT_FALSE(file->FlushBlockBuffers());
    file->WriteHeader(false);
    file->FreeBlockBuffers();
    {
        platform::FaultInjector faults;
        EXPECT_EQ(Load(first, 3), contents);
        // With the cache emptied, the first block is read alone, then read-ahead fetches blocks 2
        // to 10 in a single read.
        EXPECT_EQ(faults.CallCount(platform::Call::Read), 2);  // the first block, then the other nine
    }
}


TEST_F(BlobFileTest, CacheStaysWithinCapacityAndKeepsModifiedBlocksUntilFlushed) {
    // At 512-byte blocks the cache holds 2048 blocks and reads ahead up to 32.
    EXPECT_EQ(file->GetBlockCacheCapacity(), 2048u);
    EXPECT_EQ(file->GetReadAheadLimit(), 32);
    // Three megabytes of modified blocks: the cache makes room by flushing, never by dropping.
    const TBytes contents = Pattern(3 << 20, 5);
    // 3 << 20 bytes need 6368 blocks of 494 bytes, more than three times the cache's 2048.
    const std::int32_t first = Store(contents, 4);
    EXPECT_LE(file->GetCachedBlockCount(), file->GetBlockCacheCapacity());
    file->CheckInvariants();
    Reopen();
    EXPECT_EQ(Load(first, 4), contents);
}

TEST_F(BlobFileTest, ReadStartsAgainWhenTheTableChangedOnDisk) {
    const TBytes contents = Pattern(3000, 6);
    const std::int32_t first = Store(contents, 4);
    Reopen();
    // The test cursor reports a change at each of its first two block-read locks. The read must
    // start again from the first block and still return the stored bytes.
    cursor.ChangesToReport = 2;  // the first block, then a later one
    TBlobBuffer buffer(*file, cursor, 1, 1, first, 4);
    buffer.Open();
    // Emptying the cache after Open makes every block come from disk, so each one passes through
    // the cursor's lock.
    file->FreeBlockBuffers();
    buffer.Read();
    EXPECT_EQ(buffer.GetBuffer(), contents);
    EXPECT_EQ(cursor.ChangesToReport, 0);
}


TEST_F(BlobFileTest, ClearHeaderEmptiesTheFile) {
    Store(Pattern(5000, 1), 1);
    Reopen();
    // After ClearHeader no blocks are in use and the file is cut back to its header; the reopen
    // shows the header on disk says the same.
    file->ClearHeader();
    EXPECT_EQ(file->GetPhysicalBlocksUsed(), 0);
    EXPECT_EQ(file->GetNextFreeBlockNumber(), 1);
    EXPECT_EQ(file->GetSize(), BlobHeaderSize);
    Reopen();
    EXPECT_EQ(file->GetPhysicalBlocksUsed(), 0);
}

TEST_F(BlobFileTest, CheckForChangesTakesAnotherWritersStamp) {
    Reopen();
    EXPECT_FALSE(file->CheckForChanges());
    const std::int32_t stamp = file->GetLastUpdateStamp();
    {
        // Another process's header write.
        std::fstream stream(FileName(), std::ios::in | std::ios::out | std::ios::binary);
        // A write at offset 0 replaces only the little-endian update stamp, the header's first
        // field.
        const TLEInt32 written = stamp + 5;
        stream.write(reinterpret_cast<const char*>(&written), sizeof written);
    }
    // CheckForChanges reports the new stamp once and adopts it, so the next call finds nothing
    // new.
    EXPECT_TRUE(file->CheckForChanges());
    EXPECT_EQ(file->GetLastUpdateStamp(), stamp + 5);
    EXPECT_FALSE(file->CheckForChanges());
}

class EncryptedBlobFileTest : public BlobFileTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, so the file is created for an encrypted table.
        table.Encrypted = true;
        BlobFileTest::SetUp();
    }
};

TEST_F(EncryptedBlobFileTest, HeaderAndBlocksAreScrambledOnDiskAndReadBack) {
    const TBytes contents(1000, 0x41);
    const std::int32_t first = Store(contents, 7);
    Reopen();
    EXPECT_EQ(file->GetPhysicalBlocksUsed(), 3);
    std::ifstream stream(FileName(), std::ios::binary);
    // The header and the three blocks that 1000 bytes take.
    std::vector<char> bytes(static_cast<std::size_t>(BlobHeaderSize + 3 * 512));
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_NE(bytes[8], 5);  // VersionNum
    // Stored in plain form, 1000 of these 1536 block bytes would be 0x41.
    EXPECT_LT(std::count(bytes.begin() + BlobHeaderSize, bytes.end(), 0x41), 100);
    // Header and data of a block are scrambled as two pieces, each from the key's start.
    TBlockHeader header;
    std::memcpy(&header, bytes.data() + BlobHeaderSize, sizeof header);
    // Decrypting the 18-byte header alone from the key's start gives back the BLOB's length.
    DecryptBuffer(&header, BlockHeaderSize, SupportSettings().DataKey);
    EXPECT_EQ(header.BlobLength, 1000);
    TBytes data(bytes.begin() + BlobHeaderSize + BlockHeaderSize, bytes.begin() + BlobHeaderSize + 512);
    DecryptBuffer(data.data(), 494, SupportSettings().DataKey);
    EXPECT_EQ(data, TBytes(494, 0x41));
    EXPECT_EQ(Load(first, 7), contents);
}

class SmallBlockBlobFileTest : public BlobFileTest {
protected:
    // A smaller block size makes every size derived from it change with it.
    std::uint32_t BlockSize() const override { return 64; }
};

TEST_F(SmallBlockBlobFileTest, BlockSizeSetsDataPartCacheAndReadAhead) {
    // 64 minus the 18-byte block header leaves 46 bytes of data; 256 blocks of 64 bytes read ahead
    // 16 KiB, as 32 blocks of 512 do.
    EXPECT_EQ(file->GetBlockBufferSize(), 46);
    EXPECT_EQ(file->GetBlockCacheCapacity(), 8192u);
    EXPECT_EQ(file->GetReadAheadLimit(), 256);
    const TBytes contents = Pattern(1000, 1);
    const std::int32_t first = Store(contents, 2);
    // 1000 / 46 ≈ 21.7, so the BLOB takes 22 blocks.
    EXPECT_EQ(file->GetPhysicalBlocksUsed(), 22);
    Reopen();
    EXPECT_EQ(Load(first, 2), contents);
    file->CloseFile();
    // Sizes below 64 raise STRATA_BLOBLIMIT; 0 selects the default of 512.
    EXPECT_EQ(RaisedBy([&] { file->SetBlobBlockSize(63); }), STRATA_BLOBLIMIT);
    file->SetBlobBlockSize(0);
    EXPECT_EQ(file->GetBlobBlockSize(), 512u);
}

}  // namespace
}  // namespace strata::blob_testing
