// TBlobFile: a table's BLOB file object. It keeps the file's 512-byte header in memory, the
// cache of blocks, the chain of free blocks, walks and frees BLOB chains, locks the file's
// read and write regions, and repairs the header and the chains.
//
// States: closed -> open (OpenFile, or CreateFile) -> closed (CloseFile). The table sets the
// block size before it opens or creates the file. Closing, or FreeBlockBuffers, drops every
// cached block with its unsaved changes.
//
// The header's reading, writing, update stamp and modified flag: engine/files/FileHeader.h.
//
// Block cache (engine/files/UnitCache.h, with its invariants, eviction and failure rules): the
// blocks by block number in a hash map (THashedUnitIndex), none numbered NextPhysicalBlockNumber
// or above; a full cache grows by BlockCacheGrowth blocks. A block appended at the file's end
// is Modified from the start, so that it reaches the file before anything can read it there.
// A read brings the blocks after the one asked for with it (read-ahead); a change of the block
// size drops every block and spare.
//
// Chains: a BLOB's blocks are linked through NextBlockNumber and PrevBlockNumber and all carry
// its signature; free blocks are linked through NextBlockNumber from NextFreeBlockNumber. A
// chain read from the file is never followed blindly: every link must name a block of the
// file, no block may come twice, and (where the walk knows it) every block must carry the
// chain's signature. A chain is checked whole before any of it is freed, so that a fault
// found halfway leaves nothing half done.
//
// Encrypted tables: the header is scrambled as one 512-byte piece, each block's header and
// data as two pieces, with the data key just before writing and unscrambled just after reading.
//
// Errors about the contents name the table and its data directory (the owner's); errors of
// the file layer name the file's full path.
#pragma once

#include "engine/blob/BlobCursor.h"
#include "engine/blob/BlobFileOwner.h"
#include "engine/files/HashedUnitIndex.h"
#include "engine/files/Pinned.h"
#include "engine/files/RegionLockedFile.h"
#include "engine/files/UnitCache.h"
#include "engine/files/UnitPool.h"
#include "engine/format/BlobFileLayout.h"
#include "support/GrowableBuffer.h"
#include "support/errors/StrataErrors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace strata {

class TBlock;
class TBlobFile;

using TPinnedBlock = TPinned<TBlobFile, TBlock>;

// One record's BLOB as the table's repair and audit hand it over: the physical record number
// (for the log), the first block and the signature stored in the record. RepairBlobBlocks sets
// FirstBlockNumber to 0 when the BLOB cannot be kept. (Not TBlobReference: that is the
// record's own reference, engine/record/FieldValues.h, which a cursor includes with this.)
struct TBlobRepairReference {
    std::int32_t RecordNumber = 0;
    std::int32_t FirstBlockNumber = 0;
    std::int32_t BlobSignature = 0;
};

// The first fault a walk along one record's chain meets (TBlobFile::WalkRecordChain).
enum class TChainFault : std::uint8_t {
    FirstOutside,    // the first block is not a block of the file
    FirstHeld,       // the first block is held already (another chain, or the free chain)
    FirstSignature,  // the first block carries another signature than the record's
    BlockLength,     // a length past the data part, or a block short of full that is not the last
    LinkOutside,     // a link to no block of the file
    LinkHeld,        // a link to a block held already (this chain, another one, the free chain)
    LinkMismatch,    // a link to a block whose back link or signature does not match
    LengthMismatch,  // the first block's BlobLength is not the sum of the walked blocks' lengths
};

// What a walk along one record's chain kept: its blocks (up to the first fault) and the sum of
// their lengths, each clamped to the data part.
struct TChainWalk {
    std::int32_t Blocks = 0;
    std::int64_t Length = 0;
};

class TBlobFile : public TRegionLockedFile<TBlobHeader> {
public:
    // The cache holds this many bytes of blocks: a photograph of up to 1 MiB stays whole in
    // memory between the read that opens it and the write that replaces it, so rewriting it
    // neither reads its chain twice nor flushes halfway.
    static constexpr std::int64_t BlockCacheBytes = 1 << 20;
    // But never more blocks than this (tables with tiny blocks).
    static constexpr std::size_t MaxBlockCacheBlocks = 8192;
    // One read brings in at most this many bytes of consecutive blocks: enough to batch a
    // photograph's chain, small enough not to drag in blocks nobody asked for.
    static constexpr std::int64_t ReadAheadBytes = 16384;
    // How much a cache whose blocks are all modified or pinned grows at once.
    static constexpr std::size_t BlockCacheGrowth = 32;
    // A flush writes at most this many bytes of consecutive blocks at once; larger writes gain
    // nothing.
    static constexpr std::int64_t MaxFlushRunBytes = 1 << 20;

    explicit TBlobFile(TBlobFileOwner& owner);
    ~TBlobFile() override;

    // --- The file ---
    // The table's block size (0 means 512); only while closed. 9498 below 64.
    void SetBlobBlockSize(std::uint32_t value);
    std::uint32_t GetBlobBlockSize() const { return BlobBlockSize; }
    // Creates the file empty and resets the header image to a new file's, modified.
    void CreateFile() override;
    // OpenFile sizes the cache from the block size.
    // CloseFile drops every cached block (unsaved changes are lost).

    // --- The header ---
    // Empties the file: cuts it after the header, drops the cached blocks, no blocks.
    void ClearHeader();
    // 12035 for another version; 8961 for a free-chain head outside the file or a file
    // shorter than the blocks the header counts.
    void CheckHeader();
    // 12035 for another version.
    void CheckHeaderVersion() const;
    // 0, or a block that exists.
    bool CheckBlockNumber(std::int32_t blockNumber) const;

    // The head of the free chain, or the next block at the file's end when none is free.
    std::int32_t GetNextFreeBlockNumber() const;
    std::int32_t GetPhysicalBlocksUsed() const { return Header.NextPhysicalBlockNumber - 1; }
    std::int64_t GetFileSize() const;
    // The data bytes of one block.
    std::int64_t GetBlockBufferSize() const { return static_cast<std::int64_t>(BlobBlockSize) - BlockHeaderSize; }
    // How many blocks hold `bytes` bytes of a BLOB: the read-ahead a walk asks for.
    std::int32_t GetBlocksForBytes(std::int64_t bytes) const;

    // --- Blocks ---
    // Pins block n into `block`. Block NextPhysicalBlockNumber is appended (9479 past the
    // file's limits); any other is taken from the cache or read, with up to `readAhead`
    // following blocks when allowed. False, with no block, when the cursor's read lock before
    // a read found the table changed. 8963 for a number that is not a block of the file.
    bool GetBlock(TBlobCursor& cursor, std::int32_t blockNumber, TPinnedBlock& block, std::int32_t readAhead = 1,
                  bool allowReadAhead = false);
    // GetBlock inside an operation that holds the write lock: a reported change is corruption.
    TPinnedBlock FetchBlock(TBlobCursor& cursor, std::int32_t blockNumber, std::int32_t readAhead = 1);
    // Unpins (not below 0); TPinnedBlock calls it.
    void Unpin(TBlock& block);
    // Takes the head of the free chain, or a new block at the file's end, cleared.
    TPinnedBlock GetNextFreeBlock(TBlobCursor& cursor);
    // Pushes the block on the free chain; the rest of its header stays.
    void SetNextFreeBlock(TBlock& block);

    // --- Chains ---
    // The numbers of the chain that starts with `first` (pinned by the caller), in order.
    // 8963 for a link outside the file or a block met twice, and, with a signature, for a
    // block that carries another.
    std::vector<std::int32_t> CollectChain(TBlobCursor& cursor, TBlock& first, std::optional<std::int32_t> signature);
    // Frees the chain whose first block is `first`, then first := 0; nothing when it is 0.
    // The first block must carry `signature` (8963) unless tolerant.
    void FreeBlobBlocks(TBlobCursor& cursor, std::int32_t& first, bool tolerant, std::int32_t signature);
    // Frees `block` and the blocks after it, pushed on the free chain in chain order. Unless
    // tolerant, each must carry `signature` (8963); tolerant, each takes it.
    void FreeNextBlocks(TBlobCursor& cursor, TBlock& block, bool tolerant, std::int32_t signature);

    // --- The cache ---
    // Writes every modified, unpinned block, consecutive blocks with one write; false when
    // there was none.
    bool FlushBlockBuffers();
    void FreeBlockBuffers();
    // Trims the cache to its initial capacity from the least recently used end.
    void AdjustBlockBuffers();
    std::size_t GetCachedBlockCount() const { return Cache.GetCount(); }
    std::size_t GetBlockCacheCapacity() const { return Cache.GetCapacity(); }
    const TUnitCacheStatistics& GetBlockCacheStatistics() const { return Statistics; }
    std::int32_t GetReadAheadLimit() const { return ReadAheadLimit; }

    // --- Chains of records (BlobChainAudit.cpp), for the repair and the audit ---
    // Called at a chain's first fault with the block it was found at (the first block for
    // LengthMismatch; none for FirstOutside and FirstHeld) and the length walked so far.
    using TChainFaultHandler = std::function<void(TChainFault fault, TBlock* block, std::int64_t length)>;
    // Walks the chain of `reference` from its first block while every step is sound, marking
    // each block it keeps in `held` (indexed by block number, PhysicalBlocksUsed + 1 long);
    // the walk ends at the first fault, reported to `onFault` (the length check comes last).
    // A link outside the file or to a held block ends it, so it neither loops nor leaves
    // the file.
    TChainWalk WalkRecordChain(TBlobCursor& cursor, const TBlobRepairReference& reference, std::vector<bool>& held,
                               const TChainFaultHandler& onFault);
    // Checks the free chain and the chain of every reference (those without blocks skipped) against
    // each other and the file: every block of the file is held exactly once, by the free chain
    // or by one chain, and each chain is sound. One line per fault, empty for a sound file;
    // each walk ends at its first fault and the audit goes on with the next.
    std::vector<std::string> AuditBlobBlocks(TBlobCursor& cursor, const std::vector<TBlobRepairReference>& references);

    // --- Repair (the table's repair; the file is held exclusively) ---
    // Checks the file's size and the header against it, logging each fault; unless only
    // verifying, fixes them, sets the version and marks the header modified.
    void RepairHeader(TBlobCursor& cursor, bool verifyOnly);
    // Checks each record's chain, logging each fault; unless only verifying, cuts every chain
    // at its first fault, corrects its length, drops BLOBs that cannot be kept (reference 0),
    // and rebuilds the free chain from every block no kept chain holds. Whether any fault
    // was found.
    bool RepairBlobBlocks(TBlobCursor& cursor, bool verifyOnly, std::vector<TBlobRepairReference>& references);

    TBlobFileOwner& GetOwner() const { return Owner; }
    [[noreturn]] void RaiseTableError(std::uint16_t code) const;
    // Raises BLOB damage naming this file, the block and what was wrong with it.
    [[noreturn]] void RaiseBlockDamage(std::int32_t blockNumber, std::string_view problem) const;

    // Throws std::logic_error naming the first broken invariant of the cache or a block.
    void CheckInvariants() const;

private:
    // A walk along a chain takes and returns blocks one after another; a handful of spares
    // covers that, and more would only keep memory the table no longer needs.
    using TBlockStack = TUnitPool<TBlobFile, TBlock, 32>;

    // What the block cache has of its own (engine/files/UnitCache.h).
    struct TCachePolicy {
        using TFile = TBlobFile;
        using TPool = TBlockStack;
        using TIndex = THashedUnitIndex<TBlock>;
        static constexpr const char* Name = "TBlobFile block cache";
        // A walk along a chain and the write after it keep coming back to the few blocks it
        // just touched.
        static constexpr int MruProbes = 4;
        static constexpr std::size_t Growth = BlockCacheGrowth;
        // A BLOB is read through from its first block: see AddRead.
        static constexpr bool ReadInFileOrder = true;
        static std::int32_t NumberOf(const TBlock& block);
        static bool KeepWhileOthersCanGo(const TBlock&) { return false; }
        static std::size_t NormalCapacity(const TBlobFile& file) { return file.InitialCapacity(); }
        static bool FlushToMakeRoom(TBlobFile& file) { return file.FlushBlockBuffers(); }
    };
    using TBlockCache = TUnitCache<TBlock, TCachePolicy>;

    void ResetHeader();
    void HeaderOpened() override { SizeCache(); }
    void FileClosing() override { FreeBlockBuffers(); }
    std::int64_t BlockOffset(std::int32_t blockNumber) const;
    void SizeCache();
    std::size_t InitialCapacity() const;

    // Block cache.
    // Reads `count` blocks from `blockNumber` with one read; the first comes back pinned.
    TPinnedBlock ReadBlockBuffers(std::int32_t blockNumber, std::int32_t count);
    void WriteBlockRun(const std::vector<TBlock*>& run);

    TBlobFileOwner& Owner;
    std::uint32_t BlobBlockSize = 512;
    std::int32_t ReadAheadLimit = 1;
    TBlockStack BlockStack;
    TUnitCacheStatistics Statistics;
    TBlockCache Cache{*this, BlockStack, Statistics};
    TGrowableBuffer ReadBuffer;
    TGrowableBuffer WriteBuffer;
};

}  // namespace strata
