// TBlobFile: the block cache, reading blocks with read-ahead and the flush.
#include "engine/blob/BlobFile.h"
#include "engine/blob/Block.h"
#include "engine/files/UnitRuns.h"
#include "platform/OS.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace strata {

namespace {

// The MRU list's first blocks are probed before the map: a walk along a chain and
// the write after it keep coming back to the few blocks it just touched.
constexpr int MruProbeCount = 4;

[[noreturn]] void Broken(const std::string& what) { throw std::logic_error("TBlobFile: " + what); }

}  // namespace

// --- Getting and releasing blocks ---

void TBlobFile::Pin(TBlock& block) { ++block.UseCount; }

bool TBlobFile::GetBlock(TBlobCursor& cursor, std::int32_t blockNumber, TPinnedBlock& block, std::int32_t readAhead,
                         bool allowReadAhead) {
    block.Release();
    if (blockNumber <= 0 || blockNumber > Header.NextPhysicalBlockNumber) RaiseTableError(STRATA_MEMOCORRUPT);

    if (blockNumber == Header.NextPhysicalBlockNumber) {
        if (blockNumber > MaxBlobBlockNumber ||
            static_cast<std::int64_t>(blockNumber) * BlobBlockSize + BlobHeaderSize > MaxBlobFileSize)
            RaiseTableError(STRATA_TABLEFULL);
        std::unique_ptr<TBlock> buffer = ObtainBlockBuffer();
        buffer->SetBlockNumber(blockNumber);
        buffer->SetModified(true);
        TBlock& appended = InsertCachedBlock(std::move(buffer));
        Header.NextPhysicalBlockNumber = blockNumber + 1;
        MarkHeaderModified();
        Pin(appended);
        block = TPinnedBlock(*this, appended);
        return true;
    }

    if (TBlock* cached = FindCachedBlock(blockNumber)) {
        MruUnlink(*cached);
        MruPushFront(*cached);
        Pin(*cached);
        block = TPinnedBlock(*this, *cached);
        return true;
    }
    if (cursor.ReadLockForBlockRead()) return false;
    // The lock may have brought in another session's header.
    if (blockNumber >= Header.NextPhysicalBlockNumber) RaiseTableError(STRATA_MEMOCORRUPT);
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

void TBlobFile::Unpin(TBlock& block) {
    if (block.UseCount > 0) --block.UseCount;
    if (block.UseCount > 0 || block.Cached) return;
    const auto detached = std::find_if(DetachedBlocks.begin(), DetachedBlocks.end(),
                                       [&block](const std::unique_ptr<TBlock>& held) { return held.get() == &block; });
    if (detached == DetachedBlocks.end()) return;
    std::unique_ptr<TBlock> released = std::move(*detached);
    DetachedBlocks.erase(detached);
    ReturnToPool(std::move(released));
}

TPinnedBlock TBlobFile::ReadBlockBuffers(std::int32_t blockNumber, std::int32_t count) {
    const std::int64_t size = static_cast<std::int64_t>(count) * BlobBlockSize;
    ReadBuffer.Resize(size);
    // Blocks this table appended but has not written yet lie past the file's end.
    const bool allowShort = (GetExclusive() || Owner.GetInTransaction()) && Owner.GetWrittenSinceOpen();
    const std::int64_t read = ReadAt(BlockOffset(blockNumber), ReadBuffer.Data(), size, allowShort);
    std::memset(ReadBuffer.Data() + read, 0, static_cast<std::size_t>(size - read));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(ReadBuffer.Data());

    // The block asked for is pinned first, so that making room for the blocks read ahead
    // cannot take it.
    std::unique_ptr<TBlock> asked = ObtainBlockBuffer();
    asked->SetBlockNumber(blockNumber);
    asked->Read(bytes);
    TBlock& inserted = InsertCachedBlock(std::move(asked));
    Pin(inserted);
    TPinnedBlock pinned(*this, inserted);
    for (std::int32_t i = 1; i < count; ++i) {
        const std::uint8_t* image = bytes + static_cast<std::int64_t>(i) * BlobBlockSize;
        if (TBlock* cached = FindCachedBlock(blockNumber + i)) {
            // A changed or held block is newer than the file.
            if (!cached->Modified && cached->UseCount == 0) cached->Read(image);
            continue;
        }
        std::unique_ptr<TBlock> ahead = ObtainBlockBuffer();
        ahead->SetBlockNumber(blockNumber + i);
        ahead->Read(image);
        InsertCachedBlock(std::move(ahead));
    }
    // The block asked for is the most recently used, ahead of those read with it.
    MruUnlink(inserted);
    MruPushFront(inserted);
    return pinned;
}

// --- The cache ---

TBlock* TBlobFile::FindCachedBlock(std::int32_t blockNumber) {
    int probed = 0;
    for (TBlock* block = MruHead; block != nullptr && probed < MruProbeCount; block = block->MruNext, ++probed)
        if (block->BlockNumber == blockNumber) return block;
    const auto found = Blocks.find(blockNumber);
    return found != Blocks.end() ? found->second.get() : nullptr;
}

std::unique_ptr<TBlock> TBlobFile::ObtainBlockBuffer() {
    std::unique_ptr<TBlock> block;
    if (Blocks.size() >= Capacity) {
        block = TakeReusableBlock();
        if (block == nullptr && Owner.PrepareFlushToMakeRoom() && FlushBlockBuffers()) block = TakeReusableBlock();
        if (block == nullptr) Capacity += BlockCacheGrowth;
    }
    if (block == nullptr) return BlockStack.GetNewInstance();
    block->Initialize();
    block->Modified = false;
    return block;
}

std::unique_ptr<TBlock> TBlobFile::TakeReusableBlock() {
    TBlock* victim = MruTail;
    while (victim != nullptr && (victim->Modified || victim->UseCount > 0)) victim = victim->MruPrevious;
    if (victim == nullptr) return nullptr;
    MruUnlink(*victim);
    TBlockMap::node_type node = Blocks.extract(victim->BlockNumber);
    std::unique_ptr<TBlock> block = std::move(node.mapped());
    SpareNode = std::move(node);
    block->Cached = false;
    return block;
}

TBlock& TBlobFile::InsertCachedBlock(std::unique_ptr<TBlock> block) {
    TBlock& inserted = *block;
    // Callers insert only numbers they found missing; a second block of one number would
    // let two images of it go to the file.
    if (SpareNode.empty()) {
        if (!Blocks.try_emplace(inserted.BlockNumber, std::move(block)).second) Broken("a block cached twice");
    } else {
        SpareNode.key() = inserted.BlockNumber;
        SpareNode.mapped() = std::move(block);
        TBlockMap::insert_return_type result = Blocks.insert(std::move(SpareNode));
        if (!result.inserted) {
            block = std::move(result.node.mapped());
            SpareNode = std::move(result.node);
            Broken("a block cached twice");
        }
    }
    inserted.Cached = true;
    MruPushFront(inserted);
    return inserted;
}

void TBlobFile::MruUnlink(TBlock& block) {
    (block.MruPrevious != nullptr ? block.MruPrevious->MruNext : MruHead) = block.MruNext;
    (block.MruNext != nullptr ? block.MruNext->MruPrevious : MruTail) = block.MruPrevious;
    block.MruPrevious = nullptr;
    block.MruNext = nullptr;
}

void TBlobFile::MruPushFront(TBlock& block) {
    block.MruPrevious = nullptr;
    block.MruNext = MruHead;
    (MruHead != nullptr ? MruHead->MruPrevious : MruTail) = &block;
    MruHead = &block;
}

void TBlobFile::ReturnToPool(std::unique_ptr<TBlock> block) { BlockStack.ReturnInstance(std::move(block)); }

void TBlobFile::FreeBlockBuffers() {
    for (auto& [number, block] : Blocks) {
        block->Cached = false;
        block->MruPrevious = nullptr;
        block->MruNext = nullptr;
        if (block->UseCount > 0)
            DetachedBlocks.push_back(std::move(block));
        else
            ReturnToPool(std::move(block));
    }
    Blocks.clear();
    MruHead = nullptr;
    MruTail = nullptr;
}

void TBlobFile::AdjustBlockBuffers() {
    const std::size_t initial = InitialCapacity();
    while (Blocks.size() > initial) {
        std::unique_ptr<TBlock> block = TakeReusableBlock();
        if (block == nullptr) break;
        ReturnToPool(std::move(block));
    }
    Capacity = std::max(Blocks.size(), initial);
}

// --- Flushing ---

bool TBlobFile::FlushBlockBuffers() {
    std::vector<TBlock*> dirty;
    for (const auto& [number, block] : Blocks)
        if (block->Modified && block->UseCount == 0) dirty.push_back(block.get());
    if (dirty.empty()) return false;
    // In block order, so that consecutive blocks go out in runs.
    std::sort(dirty.begin(), dirty.end(),
              [](const TBlock* left, const TBlock* right) { return left->BlockNumber < right->BlockNumber; });
    const auto maxRun = static_cast<std::size_t>(std::max<std::int64_t>(1, MaxFlushRunBytes / BlobBlockSize));
    ForEachUnitRun(dirty, maxRun, [](const TBlock& block) { return block.BlockNumber; },
                   [this](const std::vector<TBlock*>& run) { WriteBlockRun(run); });
    return true;
}

void TBlobFile::WriteBlockRun(const std::vector<TBlock*>& run) {
    WriteUnitRun(*this, WriteBuffer, run, BlobBlockSize, BlockOffset(run.front()->BlockNumber));
    Owner.MarkWritten();
}

// --- Invariants ---

void TBlobFile::CheckInvariants() const {
    if (Blocks.size() > Capacity) Broken("the cache holds more blocks than its capacity");
    for (const auto& [number, held] : Blocks) {
        const TBlock& block = *held;
        if (number != block.BlockNumber) Broken("a block cached under another number");
        if (!block.Cached) Broken("a listed block not marked cached");
        if (block.BlockNumber <= 0 || block.BlockNumber >= Header.NextPhysicalBlockNumber)
            Broken("a cached block outside the file");
        block.CheckInvariants();
    }
    std::size_t listed = 0;
    for (const TBlock* block = MruHead; block != nullptr; block = block->MruNext) {
        if (++listed > Blocks.size()) Broken("MRU list longer than the cache");
        if (block->MruNext == nullptr ? MruTail != block : block->MruNext->MruPrevious != block) Broken("MRU links");
        if (!block->Cached) Broken("MRU list holds an uncached block");
    }
    if (listed != Blocks.size()) Broken("MRU list and cache differ");
    for (const std::unique_ptr<TBlock>& block : DetachedBlocks)
        if (block->Cached || block->UseCount <= 0) Broken("a detached block that is cached or unpinned");
}

}  // namespace strata
