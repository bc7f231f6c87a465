// The audit of a BLOB file against what its records hold: every block of the file belongs
// exactly once either to the free chain or to the chain of one live BLOB, and each live chain
// starts with the BLOB's length, carries its signature and has just as many blocks as its
// length needs. Shared by the table and cursor tests that keep a model of their BLOBs.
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

// Fails the test (naming `where`) on a block held twice or not at all, a chain that loops
// or leaves the file, or a chain longer than its BLOB needs.
inline void AuditBlobBlocks(TBlobFile& file, TBlobCursor& cursor, const std::vector<TLiveBlob>& blobs,
                            const std::string& where) {
    const std::int32_t blocks = file.GetPhysicalBlocksUsed();
    std::vector<int> holders(static_cast<std::size_t>(blocks) + 1, 0);
    std::int64_t freeBlocks = 0;
    for (std::int32_t n = file.GetHeader().NextFreeBlockNumber; n != 0;) {
        ASSERT_TRUE(n > 0 && n <= blocks) << where << ": free chain leaves the file at " << n;
        ASSERT_LE(++freeBlocks, blocks) << where << ": the free chain loops";
        ++holders[n];
        TPinnedBlock block = file.FetchBlock(cursor, n);
        n = block->GetNextBlockNumber();
    }
    const std::int64_t dataSize = file.GetBlockBufferSize();
    for (const TLiveBlob& blob : blobs) {
        if (blob.FirstBlockNumber == 0) continue;
        ASSERT_TRUE(blob.FirstBlockNumber > 0 && blob.FirstBlockNumber <= blocks)
            << where << ": a record refers to block " << blob.FirstBlockNumber << " beyond the file";
        TPinnedBlock first = file.FetchBlock(cursor, blob.FirstBlockNumber);
        ASSERT_EQ(first->GetBlobLength(), blob.Size) << where << ": BLOB at block " << blob.FirstBlockNumber;
        ASSERT_EQ(first->GetPrevBlockNumber(), 0) << where;
        const std::vector<std::int32_t> chain = file.CollectChain(cursor, *first, blob.BlobSignature);
        ASSERT_EQ(static_cast<std::int64_t>(chain.size()), (blob.Size + dataSize - 1) / dataSize)
            << where << ": the BLOB at block " << blob.FirstBlockNumber << " holds more blocks than it needs";
        for (const std::int32_t block : chain) ++holders.at(static_cast<std::size_t>(block));
    }
    for (std::int32_t n = 1; n <= blocks; ++n)
        ASSERT_EQ(holders[n], 1) << where << ": block " << n << " is held by " << holders[n] << " chains";
}

}  // namespace strata::testing_blob
