// BLOBs of 0 bytes to 300 KB written, rewritten and removed at random, with flushes and
// reopenings in between, against an in-memory model: every byte reads back as the model
// says, and the free chain and the live chains hold every block of the file exactly once.
#include "tests/engine/blob/BlobBlockAudit.h"
#include "tests/engine/blob/BlobFileFixture.h"

#include <random>

namespace strata::blob_testing {
namespace {

struct TModelBlob {
    std::int32_t First = 0;
    std::int32_t Signature = 0;
    TBytes Contents;
};

class BlobModelTest : public BlobFileTest {
protected:
    std::int64_t RandomSize() {
        switch (random() % 6) {
            case 0: return 0;
            case 1:
            case 2: return random() % 2000;
            case 3:
            case 4: return random() % 30000;
            default: return random() % 300000;
        }
    }

    void CheckAgainstModel() {
        for (const TModelBlob& blob : blobs) ASSERT_EQ(Load(blob.First, blob.Signature), blob.Contents);
        std::vector<testing_blob::TLiveBlob> live;
        for (const TModelBlob& blob : blobs)
            live.push_back({blob.First, blob.Signature, static_cast<std::int64_t>(blob.Contents.size())});
        ASSERT_NO_FATAL_FAILURE(testing_blob::AuditBlobBlocks(*file, cursor, live, "the BLOB model"));
        file->CheckInvariants();
    }

    std::mt19937 random{20240611};
    std::vector<TModelBlob> blobs = std::vector<TModelBlob>(10);
    std::int32_t nextSignature = 1;
};

TEST_F(BlobModelTest, RandomWritesRewritesAndRemovesMatchTheModel) {
    for (int step = 0; step < 160; ++step) {
        TModelBlob& blob = blobs[random() % blobs.size()];
        switch (random() % 8) {
            case 0: {  // removal
                TBlobBuffer buffer(*file, cursor, 1, 1, blob.First, blob.Signature);
                buffer.Open();
                buffer.Remove();
                blob = {};
                break;
            }
            case 1:
                Reopen();
                break;
            case 2:
                file->FlushBlockBuffers();
                file->AdjustBlockBuffers();
                break;
            default: {  // write or rewrite under a new signature
                TBytes contents = Pattern(RandomSize(), step);
                const std::int32_t signature = nextSignature++;
                blob.First = Store(contents, signature, blob.First, blob.Signature);
                blob.Signature = signature;
                blob.Contents = std::move(contents);
                break;
            }
        }
        if (step % 20 == 19) {
            ASSERT_NO_FATAL_FAILURE(CheckAgainstModel()) << "step " << step;
        }
    }
    Reopen();
    ASSERT_NO_FATAL_FAILURE(CheckAgainstModel());
    EXPECT_GT(file->GetPhysicalBlocksUsed(), 500);  // the large BLOBs were among them
    EXPECT_FALSE(FreeChain().empty());
}

}  // namespace
}  // namespace strata::blob_testing
