// The audit of a BLOB file against what a test's model of its records holds: the file's own
// audit of the live BLOBs' chains, and each BLOB's length as the model stored it. Shared by
// the table and cursor tests that keep a model of their BLOBs.
#pragma once

#include "engine/blob/BlobCursor.h"
#include "engine/blob/BlobFile.h"
#include "engine/blob/Block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace strata::testing_blob {

// A BLOB a live record holds: its reference and its length in bytes.
struct TLiveBlob {
    std::int32_t FirstBlockNumber = 0;
    std::int32_t BlobSignature = 0;
    std::int64_t Size = 0;
};

// Fails the test (naming `where`) on every fault the BLOB file's own audit finds (a block held
// twice or not at all, a chain that loops, leaves the file or is longer than its BLOB needs)
// and on a BLOB whose length is not the one the test stored.
inline void AuditBlobBlocks(TBlobFile& file, TBlobCursor& cursor, const std::vector<TLiveBlob>& blobs,
                            const std::string& where) {
    std::vector<TBlobRepairReference> references;
    for (std::size_t i = 0; i < blobs.size(); ++i)
        references.push_back({static_cast<std::int32_t>(i + 1), blobs[i].FirstBlockNumber, blobs[i].BlobSignature});
    for (const std::string& fault : file.AuditBlobBlocks(cursor, references))
        ADD_FAILURE() << where << ": " << fault;
    for (const TLiveBlob& blob : blobs) {
        if (blob.FirstBlockNumber <= 0 || blob.FirstBlockNumber > file.GetPhysicalBlocksUsed()) continue;
        TPinnedBlock first = file.FetchBlock(cursor, blob.FirstBlockNumber);
        EXPECT_EQ(first->GetBlobLength(), blob.Size) << where << ": BLOB at block " << blob.FirstBlockNumber;
    }
}

}  // namespace strata::testing_blob
