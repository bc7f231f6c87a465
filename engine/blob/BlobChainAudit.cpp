// TBlobFile: the walk along a record's chain that the repair and the audit share, and the
// audit of the whole file against the records' BLOBs.
//
// A walk trusts nothing it reads: the first block must be a block of the file that nobody
// holds yet and carry the record's signature; every link must name a block of the file that
// is not held yet, links back and carries the signature; every block but the last is full and
// none passes its data part; the first block's BlobLength is the sum of the lengths. Marking
// each kept block as held is what stops a loop, a chain running into another, and (for the
// audit, which marks the free chain first) a chain running into a free block.
#include "engine/blob/BlobFile.h"
#include "engine/blob/Block.h"

#include <algorithm>
#include <string>

namespace strata {

TChainWalk TBlobFile::WalkRecordChain(TBlobCursor& cursor, const TBlobRepairReference& reference,
                                      std::vector<bool>& held, const TChainFaultHandler& onFault) {
    const std::int32_t used = GetPhysicalBlocksUsed();
    const std::int64_t dataSize = GetBlockBufferSize();
    const std::int32_t first = reference.FirstBlockNumber;
    TChainWalk walk;
    if (first < 1 || first > used) {
        onFault(TChainFault::FirstOutside, nullptr, 0);
        return walk;
    }
    if (held[first]) {
        onFault(TChainFault::FirstHeld, nullptr, 0);
        return walk;
    }
    TPinnedBlock firstBlock = FetchBlock(cursor, first);
    if (firstBlock->GetBlobSignature() != reference.BlobSignature) {
        onFault(TChainFault::FirstSignature, firstBlock.Get(), 0);
        return walk;
    }
    held[first] = true;
    walk.Blocks = 1;
    TPinnedBlock current = FetchBlock(cursor, first);
    for (;;) {
        const std::int32_t next = current->GetNextBlockNumber();
        const bool last = next == 0;
        const std::int64_t length = current->GetBlockLength();
        if (length > dataSize || (!last && length < dataSize)) {
            walk.Length += std::min(length, dataSize);
            onFault(TChainFault::BlockLength, current.Get(), walk.Length);
            break;
        }
        walk.Length += length;
        if (last) break;
        if (next < 1 || next > used) {
            onFault(TChainFault::LinkOutside, current.Get(), walk.Length);
            break;
        }
        if (held[next]) {
            onFault(TChainFault::LinkHeld, current.Get(), walk.Length);
            break;
        }
        TPinnedBlock successor = FetchBlock(cursor, next, std::min(used - next + 1, ReadAheadLimit));
        if (successor->GetPrevBlockNumber() != current->GetBlockNumber() ||
            successor->GetBlobSignature() != reference.BlobSignature) {
            onFault(TChainFault::LinkMismatch, current.Get(), walk.Length);
            break;
        }
        held[next] = true;
        ++walk.Blocks;
        current = std::move(successor);
    }
    if (firstBlock->GetBlobLength() != walk.Length) onFault(TChainFault::LengthMismatch, firstBlock.Get(), walk.Length);
    return walk;
}

namespace {

std::string Block(std::int32_t blockNumber) { return "block " + std::to_string(blockNumber); }

std::string DescribeFault(TChainFault fault, const TBlock* block, std::int64_t length, std::int64_t dataSize,
                          const TBlobRepairReference& reference) {
    const std::string where = block == nullptr ? Block(reference.FirstBlockNumber) : Block(block->GetBlockNumber());
    switch (fault) {
        case TChainFault::FirstOutside:
            return "first " + where + " is not a block of the file";
        case TChainFault::FirstHeld:
            return "first " + where + " is held already by another chain or the free chain";
        case TChainFault::FirstSignature:
            return "first " + where + " carries signature " + std::to_string(block->GetBlobSignature()) +
                   ", the record's is " + std::to_string(reference.BlobSignature);
        case TChainFault::BlockLength:
            return where + ": length " + std::to_string(block->GetBlockLength()) +
                   (block->GetBlockLength() > dataSize ? " passes the " + std::to_string(dataSize) + " data bytes"
                                                       : " in a block short of full that is not the last");
        case TChainFault::LinkOutside:
            return where + " links to " + Block(block->GetNextBlockNumber()) + ", outside the file";
        case TChainFault::LinkHeld:
            return where + " links to " + Block(block->GetNextBlockNumber()) +
                   ", held already (a loop, another chain or the free chain)";
        case TChainFault::LinkMismatch:
            return where + " links to " + Block(block->GetNextBlockNumber()) +
                   ", whose back link or signature does not match";
        case TChainFault::LengthMismatch:
            return "BLOB length " + std::to_string(block->GetBlobLength()) + " in " + where + " differs from the " +
                   std::to_string(length) + " bytes its blocks hold";
    }
    return where;
}

}  // namespace

std::vector<std::string> TBlobFile::AuditBlobBlocks(TBlobCursor& cursor,
                                                    const std::vector<TBlobRepairReference>& references) {
    const std::int32_t used = std::max(GetPhysicalBlocksUsed(), 0);
    const std::int64_t dataSize = GetBlockBufferSize();
    std::vector<bool> held(static_cast<std::size_t>(used) + 1, false);
    std::vector<std::string> faults;

    // The free chain first: a record's chain that runs into a free block is then held twice.
    for (std::int32_t n = Header.NextFreeBlockNumber, previous = 0; n != 0;) {
        const std::string from = previous == 0 ? "the header" : Block(previous);
        if (n < 1 || n > used) {
            faults.push_back("free chain: " + from + " links to " + Block(n) + ", outside the file");
            break;
        }
        if (held[n]) {
            faults.push_back("free chain: " + from + " links back to " + Block(n) + " (a loop)");
            break;
        }
        held[n] = true;
        TPinnedBlock block = FetchBlock(cursor, n);
        previous = n;
        n = block->GetNextBlockNumber();
    }

    for (const TBlobRepairReference& reference : references) {
        if (reference.FirstBlockNumber == 0) continue;
        const std::string record = "record slot " + std::to_string(reference.RecordNumber) + ": ";
        const TChainWalk walk = WalkRecordChain(
            cursor, reference, held, [&](TChainFault fault, TBlock* block, std::int64_t length) {
                faults.push_back(record + DescribeFault(fault, block, length, dataSize, reference));
            });
        if (walk.Blocks == 0) continue;
        TPinnedBlock first = FetchBlock(cursor, reference.FirstBlockNumber);
        if (first->GetPrevBlockNumber() != 0)
            faults.push_back(record + "first " + Block(reference.FirstBlockNumber) + " links back to " +
                             Block(first->GetPrevBlockNumber()));
        // An empty BLOB may keep one block; any other needs exactly the blocks its length fills.
        const std::int64_t needed = std::max<std::int64_t>(1, (walk.Length + dataSize - 1) / dataSize);
        if (walk.Blocks > needed)
            faults.push_back(record + "the chain from " + Block(reference.FirstBlockNumber) + " holds " +
                             std::to_string(walk.Blocks) + " blocks for " + std::to_string(walk.Length) + " bytes");
    }

    // One line for the lost blocks: a chain cut by a fault above loses its whole tail.
    std::int32_t lost = 0;
    std::int32_t firstLost = 0;
    for (std::int32_t n = 1; n <= used; ++n) {
        if (held[n]) continue;
        if (lost++ == 0) firstLost = n;
    }
    if (lost > 0)
        faults.push_back(std::to_string(lost) + " blocks in no chain and not free, the first " + Block(firstLost));
    return faults;
}

}  // namespace strata
