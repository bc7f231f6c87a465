// TBlobFile: the file, its header, the free chain, chains of blocks and the file's locks.
#include "engine/blob/BlobFile.h"

#include "engine/blob/Block.h"
#include "engine/format/DataFileLayout.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

namespace strata {

// Resets the header image to a new file's and sizes the read-ahead for the default block size, so
// the object is usable before any file is opened.
TBlobFile::TBlobFile(TBlobFileOwner& owner)
    : TRegionLockedFile(owner, THeaderScrambling::WithDataKey), Owner(owner), BlockStack(*this) {
    ResetHeader();
    SizeCache();
}

TBlobFile::~TBlobFile() {
    CloseFile();
    FreeBlockBuffers();
}

// Errors about contents name the owner's directory and table, not the file's path.
void TBlobFile::RaiseTableError(std::uint16_t code) const {
    RaiseError(code, {.Database = Owner.GetDirectoryPath(), .Table = Owner.GetTableName()});
}

void TBlobFile::RaiseBlockDamage(std::int32_t blockNumber, std::string_view problem) const {
    RaiseFileCorruption(STRATA_MEMOCORRUPT, "block " + std::to_string(blockNumber), problem);
}

// --- The file ---

void TBlobFile::SetBlobBlockSize(std::uint32_t value) {
    // 0 asks for the default size; the range check then applies to the result.
    if (value == 0) value = DefaultBlobBlockSize;
    if (value < MinBlobBlockSize || value > UINT16_MAX) RaiseTableError(STRATA_BLOBLIMIT);
    // An unchanged size keeps the cache and its blocks.
    if (value == BlobBlockSize) return;
    // Cached blocks and pooled spares are sized for the old block size, so they are dropped before
    // the size changes.
    FreeBlockBuffers();
    BlockStack.Clear();
    BlobBlockSize = value;
    SizeCache();
}

std::size_t TBlobFile::InitialCapacity() const {
    // With 512-byte blocks this gives 1 MiB / 512 = 2048 blocks; with 64-byte blocks 16384, capped
    // at 8192.
    return std::min<std::size_t>(static_cast<std::size_t>(BlockCacheBytes / BlobBlockSize), MaxBlockCacheBlocks);
}

void TBlobFile::SizeCache() {
    Cache.ResetGrowth();
    // 16384 / 512 = 32 blocks per read; a block size above 16384 gives 0, which the max lifts to
    // 1.
    ReadAheadLimit = std::max<std::int32_t>(1, static_cast<std::int32_t>(ReadAheadBytes / BlobBlockSize));
}

// A new file has no blocks: block 1 is the next to append and the free chain is empty.
void TBlobFile::ResetHeader() {
    Header = TBlobHeader{};
    Header.VersionNum = BlobFileVersion;
    Header.NextFreeBlockNumber = 0;
    Header.NextPhysicalBlockNumber = 1;
}

void TBlobFile::CreateFile() {
    FreeBlockBuffers();
    TFileHandler::CreateFile();
    ResetHeader();
    SizeCache();
    MarkHeaderModified();
}

// --- The header ---

void TBlobFile::ClearHeader() {
    FreeBlockBuffers();
    // Cuts every block off the file, keeping only the header bytes.
    CutFileAt(BlobHeaderSize);
    Header.VersionNum = BlobFileVersion;
    Header.NextPhysicalBlockNumber = 1;
    Header.NextFreeBlockNumber = 0;
    MarkHeaderModified();
}

void TBlobFile::CheckHeader() {
    CheckHeaderVersion();
    // CheckBlockNumber accepts 0, so an empty free chain passes.
    if (!CheckBlockNumber(Header.NextFreeBlockNumber))
        RaiseFileCorruption(STRATA_HEADERCORRUPT, "header", "first free block out of range");
    if (Header.NextPhysicalBlockNumber < 1) RaiseFileCorruption(STRATA_HEADERCORRUPT, "header", "block count below 1");
    // Blocks the header counts but the file lacks were lost (a cut or damaged copy); blocks
    // past the count are only spare room a crash left before the header was written.
    if (TFileHandler::GetSize() < GetFileSize())
        RaiseFileCorruption(STRATA_HEADERCORRUPT, "header", "file shorter than its blocks");
}

void TBlobFile::CheckHeaderVersion() const {
    if (Header.VersionNum != BlobFileVersion) RaiseTableError(STRATA_OLDVERSION);
}

bool TBlobFile::CheckBlockNumber(std::int32_t blockNumber) const {
    if (blockNumber == 0) return true;
    // Valid blocks run from 1 to NextPhysicalBlockNumber - 1; e.g. a next number of 5 allows
    // blocks 1 to 4.
    return GetPhysicalBlocksUsed() > 0 && blockNumber > 0 && blockNumber <= GetPhysicalBlocksUsed();
}

std::int32_t TBlobFile::GetNextFreeBlockNumber() const {
    const std::int32_t head = Header.NextFreeBlockNumber;
    // With no free block, the next block appended at the file's end is handed out.
    return head != 0 ? head : Header.NextPhysicalBlockNumber.Load();
}

std::int64_t TBlobFile::GetFileSize() const {
    return static_cast<std::int64_t>(GetPhysicalBlocksUsed()) * BlobBlockSize + BlobHeaderSize;
}

std::int64_t TBlobFile::BlockOffset(std::int32_t blockNumber) const {
    // Block numbers start at 1, so block 1 sits right after the header.
    return BlobHeaderSize + static_cast<std::int64_t>(blockNumber - 1) * BlobBlockSize;
}

std::int32_t TBlobFile::GetBlocksForBytes(std::int64_t bytes) const {
    // Rounds up and never asks for fewer than 1 block; e.g. with a 500-byte data part, 1200 bytes
    // need 3 blocks and 0 bytes need 1.
    const std::int64_t blocks = (bytes + GetBlockBufferSize() - 1) / GetBlockBufferSize();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(blocks, 1, MaxBlobBlockNumber));
}

// --- The free chain ---

TPinnedBlock TBlobFile::GetNextFreeBlock(TBlobCursor& cursor) {
    const std::int32_t blockNumber = GetNextFreeBlockNumber();
    // A number other than the append position came from the free chain, whose head must then move
    // on.
    const bool recycled = blockNumber != Header.NextPhysicalBlockNumber;
    TPinnedBlock block = FetchBlock(cursor, blockNumber);
    if (recycled) {
        const std::int32_t next = block->GetNextBlockNumber();
        // A free chain that leads out of the file, or into a block someone holds, would hand
        // out a block in use.
        if (!CheckBlockNumber(next) || next == blockNumber || block->GetUseCount() > 1)
            RaiseBlockDamage(blockNumber, "free chain leads out of the file or into a block in use");
        // The header's free-chain head moves to the taken block's successor.
        Header.NextFreeBlockNumber = next;
        MarkHeaderModified();
    }
    // Initialize clears the block for its new owner.
    block->Initialize();
    return block;
}

void TBlobFile::SetNextFreeBlock(TBlock& block) {
    // Pushes on the front, so the block last freed is the first handed out again.
    block.SetNextBlockNumber(Header.NextFreeBlockNumber);
    Header.NextFreeBlockNumber = block.GetBlockNumber();
    MarkHeaderModified();
}

// --- Chains ---

std::vector<std::int32_t> TBlobFile::CollectChain(TBlobCursor& cursor, TBlock& first,
                                                   std::optional<std::int32_t> signature) {
    if (signature && first.GetBlobSignature() != *signature) RaiseBlockDamage(first.GetBlockNumber(), "block of another BLOB");
    // The whole chain is collected and checked before any caller changes a block, so a fault
    // raises with nothing half done.
    std::vector<std::int32_t> chain{first.GetBlockNumber()};
    std::unordered_set<std::int32_t> seen{first.GetBlockNumber()};
    std::int32_t next = first.GetNextBlockNumber();
    while (next != 0) {
        if (next < 0 || next > GetPhysicalBlocksUsed() || !seen.insert(next).second)
            RaiseBlockDamage(chain.back(), "link to block " + std::to_string(next) + " outside the file or back into the chain");
        // Read-ahead never asks for blocks past the file's end.
        const std::int32_t left = GetPhysicalBlocksUsed() - next + 1;
        TPinnedBlock block = FetchBlock(cursor, next, std::min(left, ReadAheadLimit));
        if (signature && block->GetBlobSignature() != *signature) RaiseBlockDamage(next, "block of another BLOB");
        chain.push_back(next);
        next = block->GetNextBlockNumber();
    }
    return chain;
}

// `first` is a reference so the caller's first block number becomes 0 once its chain is freed.
void TBlobFile::FreeBlobBlocks(TBlobCursor& cursor, std::int32_t& first, bool tolerant, std::int32_t signature) {
    if (first == 0) return;
    TPinnedBlock block = FetchBlock(cursor, first);
    if (block->GetBlobSignature() != signature && !tolerant) RaiseBlockDamage(first, "block of another BLOB");
    FreeNextBlocks(cursor, *block, tolerant, signature);
    first = 0;
}

void TBlobFile::FreeNextBlocks(TBlobCursor& cursor, TBlock& block, bool tolerant, std::int32_t signature) {
    // Tolerant, the chain's blocks need not carry the signature; they are still given it below.
    const std::optional<std::int32_t> required = tolerant ? std::nullopt : std::optional(signature);
    const std::vector<std::int32_t> chain = CollectChain(cursor, block, required);
    // Pushed in chain order, so the chain's last block ends up at the free chain's head.
    for (const std::int32_t blockNumber : chain) {
        TPinnedBlock freed = FetchBlock(cursor, blockNumber);
        freed->SetBlobSignature(signature);
        SetNextFreeBlock(*freed);
    }
}

}  // namespace strata
