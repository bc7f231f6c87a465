// Faulty chains in crafted files: each fault is detected where the chain is walked (read,
// rewrite, removal) with its own code, and a refused rewrite or removal changes nothing.
#include "tests/engine/blob/BlobFileFixture.h"

#include <iterator>

namespace strata::blob_testing {
namespace {

// Reads the whole file in binary mode, so bytes can be compared exactly.
std::vector<char> FileBytes(const std::string& name) {
    std::ifstream stream(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// One damaged block header and the code expected from each walk (read, rewrite, removal); 0 means
// that walk succeeds.
struct TChainFault {
    const char* Description;
    std::int32_t Block;
    std::function<void(TBlockHeader&)> Damage;
    int ReadCode;
    int RewriteCode;
    int RemoveCode;
};

class BlobChainFaultsTest : public BlobFileTest, public ::testing::WithParamInterface<TChainFault> {};

// A 1000-byte BLOB in blocks 1, 2, 3 under signature 7, then a 600-byte one in 4, 5 under 9.
TEST_P(BlobChainFaultsTest, FaultIsDetectedAndNothingChanges) {
    const TChainFault& fault = GetParam();
    ASSERT_EQ(Store(Pattern(1000, 1), 7), 1);
    ASSERT_EQ(Store(Pattern(600, 2), 9), 4);
    // The damage is done after both BLOBs are stored, and the bytes taken next are the baseline
    // that refused operations must leave intact.
    PatchBlockHeader(fault.Block, fault.Damage);
    const std::vector<char> before = FileBytes(FileName());

    // Damage names the file and the block where the walk found it.
    std::string detail;
    // Only corruption codes are checked for a detail that starts with the file name and ", block
    // "; rfind at position 0 serves as a prefix test.
    const auto expectBlockNamed = [&](int code) {
        if (code == STRATA_MEMOCORRUPT) {
            EXPECT_EQ(detail.rfind(FileName() + ", block ", 0), 0u) << detail;
        }
    };
    EXPECT_EQ(RaisedBy([&] { Load(1, 7); }, detail), fault.ReadCode);
    expectBlockNamed(fault.ReadCode);
    // The rewrite replaces the BLOB at block 1, stored under signature 7, with 2000 bytes.
    EXPECT_EQ(RaisedBy([&] { Store(Pattern(2000, 3), 8, 1, 7); }, detail), fault.RewriteCode);
    expectBlockNamed(fault.RewriteCode);
    // A rewrite that succeeds changes the file, so the removal and the unchanged-bytes check no
    // longer apply.
    if (fault.RewriteCode == 0) return;
    EXPECT_EQ(RaisedBy(
                  [&] {
                      std::int32_t first = 1;
                      file->FreeBlobBlocks(cursor, first, false, 7);
                  },
                  detail),
              fault.RemoveCode);
    expectBlockNamed(fault.RemoveCode);
    // The same holds for a removal that succeeds.
    if (fault.RemoveCode == 0) return;
    file->CheckInvariants();
    // Buffers are flushed before the comparison, so that any change held in memory would reach the
    // file.
    file->FlushBlockBuffers();
    EXPECT_FALSE(file->WriteHeader(false));
    EXPECT_EQ(FileBytes(FileName()), before);
    // The other BLOB is untouched.
    EXPECT_EQ(Load(4, 9), Pattern(600, 2));
}

// The file holds five blocks, so a link to 6 leaves it, and blocks 4 and 5 belong to the other
// BLOB; a link into that BLOB reads as deleted but is corruption when rewritten or removed.
INSTANTIATE_TEST_SUITE_P(
    Faults, BlobChainFaultsTest,
    ::testing::Values(
        TChainFault{"loop back to the first block", 2, [](TBlockHeader& h) { h.NextBlockNumber = 1; },
                    STRATA_MEMOCORRUPT, STRATA_MEMOCORRUPT, STRATA_MEMOCORRUPT},
        TChainFault{"block links to itself", 2, [](TBlockHeader& h) { h.NextBlockNumber = 2; }, STRATA_MEMOCORRUPT,
                    STRATA_MEMOCORRUPT, STRATA_MEMOCORRUPT},
        TChainFault{"link past the file", 2, [](TBlockHeader& h) { h.NextBlockNumber = 6; }, STRATA_MEMOCORRUPT,
                    STRATA_MEMOCORRUPT, STRATA_MEMOCORRUPT},
        TChainFault{"negative link", 1, [](TBlockHeader& h) { h.NextBlockNumber = -2; }, STRATA_MEMOCORRUPT,
                    STRATA_MEMOCORRUPT, STRATA_MEMOCORRUPT},
        TChainFault{"link into another BLOB", 2, [](TBlockHeader& h) { h.NextBlockNumber = 5; },
                    STRATA_KEYORRECDELETED, STRATA_MEMOCORRUPT, STRATA_MEMOCORRUPT},
        TChainFault{"block of another signature", 3, [](TBlockHeader& h) { h.BlobSignature = 9; },
                    STRATA_KEYORRECDELETED, STRATA_MEMOCORRUPT, STRATA_MEMOCORRUPT},
        TChainFault{"first block of another BLOB", 1, [](TBlockHeader& h) { h.BlobSignature = 9; },
                    STRATA_MEMOCORRUPT, STRATA_MEMOCORRUPT, STRATA_MEMOCORRUPT},
        TChainFault{"chain ends early", 2, [](TBlockHeader& h) { h.NextBlockNumber = 0; }, STRATA_ENDOFBLOB, 0, 0},
        TChainFault{"block shorter than full", 2, [](TBlockHeader& h) { h.BlockLength = 100; }, STRATA_ENDOFBLOB, 0,
                    0},
        TChainFault{"length beyond any file", 1, [](TBlockHeader& h) { h.BlobLength = 2'000'000'000; },
                    STRATA_ENDOFBLOB, STRATA_ENDOFBLOB, 0}),
    [](const ::testing::TestParamInfo<TChainFault>& info) {
        // Parameter names allow only letters, digits and underscores, so "chain ends early"
        // becomes "chain_ends_early".
        std::string name = info.param.Description;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(BlobFileTest, FirstBlockOfAnotherBlobReadsAs8708AndTolerantlyAsEmptyWithoutTouchingIt) {
    ASSERT_EQ(Store(Pattern(1000, 1), 7), 1);
    // The record still says signature 6: its BLOB was replaced by another user's.
    TBlobBuffer stale(*file, cursor, 1, 1, 1, 6);
    stale.SetTolerant(false);
    std::string detail;
    // A strict buffer reports corruption when opened, naming block 1, and reports the record as
    // deleted when read.
    EXPECT_EQ(RaisedBy([&] { stale.Open(); }, detail), STRATA_MEMOCORRUPT);
    EXPECT_EQ(detail, FileName() + ", block 1: block of another BLOB");
    EXPECT_EQ(RaisedBy([&] { stale.Read(); }), STRATA_KEYORRECDELETED);

    TBlobBuffer tolerant(*file, cursor, 1, 1, 1, 6);
    tolerant.SetTolerant(true);
    // A tolerant buffer treats the same BLOB as empty and drops its first block, giving 0.
    tolerant.Open();
    tolerant.Read();
    EXPECT_TRUE(tolerant.GetBuffer().empty());
    EXPECT_EQ(tolerant.GetFirstBlockNumber(), 0);
    tolerant.SetBlobSignature(10);
    tolerant.GetBuffer() = Pattern(100, 4);
    tolerant.Write();
    // The new BLOB gets block 4, the first one past the three blocks of the existing BLOB, which
    // therefore still loads unchanged.
    EXPECT_EQ(tolerant.GetFirstBlockNumber(), 4);
    EXPECT_EQ(Load(1, 7), Pattern(1000, 1));
}

TEST_F(BlobFileTest, FreeChainLeadingIntoAHeldBlockIsRefused) {
    ASSERT_EQ(Store(Pattern(1000, 1), 7), 1);
    // Emptying the BLOB frees its three blocks, which leaves the free chain 3, 2, 1.
    ASSERT_EQ(Store({}, 8, 1, 7), 0);  // free chain 3, 2, 1
    std::string detail;
    const std::string refused = FileName() + ", block 3: free chain leads out of the file or into a block in use";
    // Block 3 heads the free chain; linking it to itself here, or to 40, past the five-block file,
    // below, must stop the next allocation with the same detail.
    PatchBlockHeader(3, [](TBlockHeader& h) { h.NextBlockNumber = 3; });
    EXPECT_EQ(RaisedBy([&] { Store(Pattern(10, 2), 9); }, detail), STRATA_MEMOCORRUPT);
    EXPECT_EQ(detail, refused);
    PatchBlockHeader(3, [](TBlockHeader& h) { h.NextBlockNumber = 40; });
    EXPECT_EQ(RaisedBy([&] { Store(Pattern(10, 2), 9); }, detail), STRATA_MEMOCORRUPT);
    EXPECT_EQ(detail, refused);
}

}  // namespace
}  // namespace strata::blob_testing
