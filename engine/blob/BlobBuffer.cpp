#include "engine/blob/BlobBuffer.h"

#include "engine/blob/BlobFile.h"
#include "engine/blob/Block.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace strata {

TBlobBuffer::TBlobBuffer(TBlobFile& file, TBlobCursor& cursor, std::int32_t recordNumber, std::uint16_t fieldNumber,
                         std::int32_t firstBlockNumber, std::int32_t blobSignature)
    : File(file),
      Cursor(cursor),
      BlobSignature(blobSignature),
      StoredSignature(blobSignature),
      RecordNumber(recordNumber),
      FieldNumber(fieldNumber),
      FirstBlockNumber(firstBlockNumber) {}

void TBlobBuffer::GetFirstBlock(TPinnedBlock& block) {
    // A reported change has brought in the other session's header; the next try reads the
    // block as it now stands.
    while (!File.GetBlock(Cursor, FirstBlockNumber, block)) {
    }
}

std::int64_t TBlobBuffer::CheckedLength(std::int32_t blobLength) const {
    const std::int64_t room = static_cast<std::int64_t>(File.GetPhysicalBlocksUsed()) * File.GetBlockBufferSize();
    if (blobLength < 0 || blobLength > room) File.RaiseTableError(STRATA_ENDOFBLOB);
    return blobLength;
}

void TBlobBuffer::Open() {
    Buffer.clear();
    if (FirstBlockNumber != 0) {
        TPinnedBlock first;
        GetFirstBlock(first);
        if (first->GetBlobSignature() != BlobSignature) {
            if (!Tolerant) File.RaiseBlockDamage(FirstBlockNumber, "block of another BLOB");
            FirstBlockNumber = 0;
        } else {
            Buffer.resize(static_cast<std::size_t>(CheckedLength(first->GetBlobLength())));
        }
    }
    Modified = false;
}

void TBlobBuffer::Read() {
    if (FirstBlockNumber == 0) return;
    while (!TryRead()) {
    }
    Modified = false;
}

bool TBlobBuffer::TryRead() {
    TPinnedBlock block;
    GetFirstBlock(block);
    if (block->GetBlobSignature() != BlobSignature) File.RaiseTableError(STRATA_KEYORRECDELETED);
    // Sized as the first block says (Open sized it so already); every byte is copied in below
    // or the read fails, so there is nothing to clear first.
    Buffer.resize(static_cast<std::size_t>(CheckedLength(block->GetBlobLength())));
    const std::int64_t size = GetSize();
    const std::int64_t dataSize = File.GetBlockBufferSize();
    // The blocks met, checked for one met twice (a loop) once the walk is done: every step
    // copies at least one byte or stops, so the walk ends by itself, and a loop cannot go
    // unnoticed, since the check comes before the length's. A sorted array rather than a set
    // filled block by block: no allocation per block.
    std::vector<std::int32_t> seen;
    seen.reserve(static_cast<std::size_t>(File.GetBlocksForBytes(size)));
    seen.push_back(FirstBlockNumber);
    std::int64_t copied = 0;
    while (copied < size) {
        if (block->GetBlobSignature() != BlobSignature) File.RaiseTableError(STRATA_KEYORRECDELETED);
        if (block->GetUseCount() > 1) File.RaiseBlockDamage(block->GetBlockNumber(), "block held twice in one chain");
        const std::int64_t asked = std::min(dataSize, size - copied);
        const std::int64_t got = block->GetBlockData(0, asked, Buffer.data() + copied);
        copied += got;
        if (got < asked || copied == size) break;
        const std::int32_t next = block->GetNextBlockNumber();
        if (next == 0) break;
        if (next < 0 || next > File.GetPhysicalBlocksUsed())
            File.RaiseBlockDamage(block->GetBlockNumber(), "link to block " + std::to_string(next) + " outside the file");
        seen.push_back(next);
        TPinnedBlock successor;
        if (!File.GetBlock(Cursor, next, successor, File.GetBlocksForBytes(size - copied), true)) return false;
        block = std::move(successor);
    }
    std::sort(seen.begin(), seen.end());
    if (const auto twice = std::adjacent_find(seen.begin(), seen.end()); twice != seen.end())
        File.RaiseBlockDamage(*twice, "block met twice in one chain");
    if (copied != size) File.RaiseTableError(STRATA_ENDOFBLOB);
    return true;
}

void TBlobBuffer::Write() {
    if (Buffer.empty()) {
        Remove();
        Modified = false;
        return;
    }
    const std::int64_t size = GetSize();
    if (size > INT32_MAX) File.RaiseTableError(STRATA_INVALIDBLOBLEN);
    // The old chain is checked whole before any of it changes.
    std::vector<std::int32_t> oldChain;
    if (FirstBlockNumber != 0) {
        TPinnedBlock first = File.FetchBlock(Cursor, FirstBlockNumber);
        oldChain = File.CollectChain(Cursor, *first, StoredSignature);
    }
    const std::int64_t dataSize = File.GetBlockBufferSize();
    const std::size_t needed = static_cast<std::size_t>((size + dataSize - 1) / dataSize);
    TPinnedBlock previous;
    std::int64_t placed = 0;
    for (std::size_t i = 0; i < needed; ++i) {
        const bool reused = i < oldChain.size();
        TPinnedBlock block = reused ? File.FetchBlock(Cursor, oldChain[i], File.GetBlocksForBytes(size - placed))
                                    : File.GetNextFreeBlock(Cursor);
        if (i == 0) FirstBlockNumber = block->GetBlockNumber();
        const std::int64_t count = std::min(dataSize, size - placed);
        block->PutBlockData(0, count, Buffer.data() + placed);
        block->TruncateBlockData(count);  // no bytes of the old contents stay behind it
        placed += count;
        block->SetBlobSignature(BlobSignature);
        block->SetBlobLength(i == 0 ? static_cast<std::int32_t>(size) : 0);
        block->SetPrevBlockNumber(previous ? previous->GetBlockNumber() : 0);
        if (previous) previous->SetNextBlockNumber(block->GetBlockNumber());
        previous = std::move(block);
    }
    previous->SetNextBlockNumber(0);
    previous.Release();
    // The rest of a longer old chain goes to the free chain, in chain order.
    for (std::size_t i = needed; i < oldChain.size(); ++i) {
        TPinnedBlock freed = File.FetchBlock(Cursor, oldChain[i]);
        freed->SetBlobSignature(BlobSignature);
        File.SetNextFreeBlock(*freed);
    }
    StoredSignature = BlobSignature;
    Modified = false;
}

void TBlobBuffer::Remove() {
    if (FirstBlockNumber != 0) File.FreeBlobBlocks(Cursor, FirstBlockNumber, Tolerant, StoredSignature);
}

void TBlobBuffer::SetSize(std::int64_t size) {
    if (size < 0) File.RaiseTableError(STRATA_INVALIDBLOBLEN);
    if (size == GetSize()) return;
    Buffer.resize(static_cast<std::size_t>(size));
    Modified = true;
}

}  // namespace strata
