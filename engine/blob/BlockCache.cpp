// TBlobFile: the block cache (engine/files/UnitCache.h), reading blocks with read-ahead and the
// flush.
#include "engine/blob/BlobFile.h"
#include "engine/blob/Block.h"
#include "platform/OS.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstring>

namespace strata {

// The cache identifies blocks by their own block number.
std::int32_t TBlobFile::TCachePolicy::NumberOf(const TBlock& block) { return block.GetBlockNumber(); }

// --- Getting and releasing blocks ---

bool TBlobFile::GetBlock(TBlobCursor& cursor, std::int32_t blockNumber, TPinnedBlock& block, std::int32_t readAhead,
                         bool allowReadAhead) {
    // The caller's earlier pin goes first, even when this call then raises or returns false.
    block.Release();
    // NextPhysicalBlockNumber itself is allowed: asking for it appends a new block.
    if (blockNumber <= 0 || blockNumber > Header.NextPhysicalBlockNumber)
        RaiseBlockDamage(blockNumber, "no such block");

    if (blockNumber == Header.NextPhysicalBlockNumber) {
        if (blockNumber > MaxBlobBlockNumber ||
            static_cast<std::int64_t>(blockNumber) * BlobBlockSize + BlobHeaderSize > MaxBlobFileSize)
            RaiseTableError(STRATA_TABLEFULL);
        // The appended block is cached without any read, and the header's count grows by one,
        // marking the header for the flush.
        TBlock& appended = Cache.Append(blockNumber, [](TBlock& unit, std::int32_t number) {
            unit.SetBlockNumber(number);
            unit.Initialize();  // zeroed and Modified: the block is not in the file yet
        });
        Header.NextPhysicalBlockNumber = blockNumber + 1;
        MarkHeaderModified();
        block = TPinnedBlock(*this, appended);
        return true;
    }

    // A cached block is pinned with no lock and no I/O.
    if (TBlock* cached = Cache.PinCached(blockNumber)) {
        block = TPinnedBlock(*this, *cached);
        return true;
    }
    // When ReadLockForBlockRead returns true nothing is read and the call returns false, which
    // FetchBlock turns into STRATA_MEMOCORRUPT.
    if (cursor.ReadLockForBlockRead()) return false;
    // The lock may have brought in another session's header.
    if (blockNumber >= Header.NextPhysicalBlockNumber)
        RaiseBlockDamage(blockNumber, "past the last block");
    // Example: block 8 with NextPhysicalBlockNumber 10 and readAhead 5 reads clamp(5, 1, 2) = 2
    // blocks, 8 and 9, when ReadAheadLimit is 5 or more; the check above keeps the upper bound at
    // 1 or more, as std::clamp needs.
    const std::int32_t count = allowReadAhead ? std::clamp(std::min(ReadAheadLimit, readAhead), 1,
                                                           Header.NextPhysicalBlockNumber - blockNumber)
                                              : 1;
    block = ReadBlockBuffers(blockNumber, count);
    return true;
}

TPinnedBlock TBlobFile::FetchBlock(TBlobCursor& cursor, std::int32_t blockNumber, std::int32_t readAhead) {
    TPinnedBlock block;
    if (!GetBlock(cursor, blockNumber, block, readAhead, readAhead > 1)) RaiseTableError(STRATA_MEMOCORRUPT);
    return block;
}

void TBlobFile::Unpin(TBlock& block) { BlockStack.Unpin(block); }

TPinnedBlock TBlobFile::ReadBlockBuffers(std::int32_t blockNumber, std::int32_t count) {
    const std::int64_t size = static_cast<std::int64_t>(count) * BlobBlockSize;
    ReadBuffer.Resize(size);
    // Blocks this table appended but has not written yet lie past the file's end.
    const bool allowShort = (GetExclusive() || Owner.GetInTransaction()) && Owner.GetWrittenSinceOpen();
    const std::int64_t read = ReadAt(BlockOffset(blockNumber), ReadBuffer.Data(), size, allowShort);
    // Bytes the short read did not reach are zeroed, so those blocks are decoded from zeros.
    std::memset(ReadBuffer.Data() + read, 0, static_cast<std::size_t>(size - read));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(ReadBuffer.Data());
    // Every block of the run is added, each decoding its own slice at (number - blockNumber) *
    // BlobBlockSize, and the one numbered blockNumber comes back pinned.
    TBlock& wanted = Cache.AddRead(blockNumber, count, blockNumber, [&](TBlock& unit, std::int32_t number) {
        unit.SetBlockNumber(number);
        unit.Read(bytes + static_cast<std::int64_t>(number - blockNumber) * BlobBlockSize);
    });
    return TPinnedBlock(*this, wanted);
}

// --- The cache ---

void TBlobFile::FreeBlockBuffers() { Cache.DropAll(); }

void TBlobFile::AdjustBlockBuffers() { Cache.Trim(); }

// --- Flushing ---

bool TBlobFile::FlushBlockBuffers() {
    // There is at least one block per run, even when MaxFlushRunBytes is less than one block.
    const auto maxRun = static_cast<std::size_t>(std::max<std::int64_t>(1, MaxFlushRunBytes / BlobBlockSize));
    return Cache.Flush(maxRun, [this](const std::vector<TBlock*>& run) { WriteBlockRun(run); });
}

void TBlobFile::WriteBlockRun(const std::vector<TBlock*>& run) {
    WriteUnitRun(*this, WriteBuffer, run, BlobBlockSize, BlockOffset(run.front()->GetBlockNumber()));
    // Recording the write is one of the conditions under which later ReadBlockBuffers calls accept
    // short reads.
    Owner.MarkWritten();
}

// --- Invariants ---

void TBlobFile::CheckInvariants() const {
    Cache.CheckInvariants(Header.NextPhysicalBlockNumber);
}

}  // namespace strata
