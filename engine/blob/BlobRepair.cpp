// TBlobFile: the repair of the header and of the records' chains.
//
// A chain is cut at its first fault and the part before it kept: a BLOB that loses its tail
// keeps what it had, which is more than the user would get back from an empty one. Faults
// and their fixes:
//   - a first block outside the file, already held by another record's chain, or carrying
//     another signature ("Invalid BLOB offset"): the record loses its BLOB (reference 0);
//   - a block whose length passes its data part, or a block short of full that is not the
//     last ("Invalid block size"): the length is cut to the data part and the chain ends there;
//   - a link outside the file, to a block whose back link or signature does not match
//     ("Invalid intra-block pointer"), or to a block already in a chain ("Recursive intra-
//     block pointer"): the chain ends before it;
//   - a first block whose BlobLength is not the sum of the kept blocks' lengths ("BLOB size
//     mismatch"): BlobLength takes the sum.
// Then every block no kept chain holds goes to the free chain, lowest number first, so that
// blocks a cut or a broken free chain lost are used again.
#include "engine/blob/BlobFile.h"
#include "engine/blob/Block.h"
#include "platform/OS.h"

#include <algorithm>
#include <string>

namespace strata {

namespace {

void LogFault(TBlobCursor& cursor, const std::string& text, bool fixed) {
    cursor.LogRepair(fixed ? text + ", error fixed" : text);
}

void LogRecordFault(TBlobCursor& cursor, const char* text, std::int32_t recordNumber, bool fixed) {
    LogFault(cursor, std::string(text) + std::to_string(recordNumber), fixed);
}

}  // namespace

void TBlobFile::RepairHeader(TBlobCursor& cursor, bool verifyOnly) {
    const bool fix = !verifyOnly;
    std::int64_t size = GetSize();
    const std::int64_t partial = size > BlobHeaderSize ? (size - BlobHeaderSize) % BlobBlockSize : 0;
    if (partial != 0) {
        LogFault(cursor, "BLOB blocks not aligned on even block size boundaries", fix);
        if (fix) {
            TFileHandlerLock bracket(*this);
            Seek(-partial, platform::soFromEnd);
            Write(nullptr, 0);
            size -= partial;
        }
    }
    const std::int64_t blocks = size > BlobHeaderSize ? (size - BlobHeaderSize) / BlobBlockSize : 0;
    if (Header.NextPhysicalBlockNumber != blocks + 1) {
        LogFault(cursor, "Physical BLOB block count not correct", fix);
        if (fix) {
            // Cached blocks may lie beyond the new end.
            FreeBlockBuffers();
            Header.NextPhysicalBlockNumber = static_cast<std::int32_t>(blocks + 1);
        }
    }
    if (!CheckBlockNumber(Header.NextFreeBlockNumber)) {
        LogFault(cursor, "Invalid free BLOB block pointer in header", fix);
        if (fix) Header.NextFreeBlockNumber = 0;
    }
    if (fix) {
        Header.VersionNum = BlobFileVersion;
        MarkHeaderModified();
    }
}

bool TBlobFile::RepairBlobBlocks(TBlobCursor& cursor, bool verifyOnly, std::vector<TBlobRepairReference>& references) {
    const bool fix = !verifyOnly;
    const std::int32_t used = GetPhysicalBlocksUsed();
    const std::int64_t dataSize = GetBlockBufferSize();
    std::vector<bool> held(static_cast<std::size_t>(std::max(used, 0)) + 1, false);
    bool faulty = false;

    for (TBlobRepairReference& reference : references) {
        if (reference.FirstBlockNumber == 0) continue;
        WalkRecordChain(cursor, reference, held, [&](TChainFault fault, TBlock* block, std::int64_t length) {
            faulty = true;
            const auto log = [&](const char* text) { LogRecordFault(cursor, text, reference.RecordNumber, fix); };
            switch (fault) {
                case TChainFault::FirstOutside:
                case TChainFault::FirstHeld:
                case TChainFault::FirstSignature:
                    log("Invalid BLOB offset in BLOB file for physical record # ");
                    if (fix) reference.FirstBlockNumber = 0;
                    return;
                case TChainFault::BlockLength:
                    log("Invalid block size in BLOB file for physical record # ");
                    if (fix && block->GetBlockLength() > dataSize)
                        block->SetBlockLength(static_cast<std::uint16_t>(dataSize));
                    break;
                case TChainFault::LinkOutside:
                case TChainFault::LinkMismatch:
                    log("Invalid intra-block pointer in BLOB file for physical record # ");
                    break;
                case TChainFault::LinkHeld:
                    log("Recursive intra-block pointer in BLOB file for physical record # ");
                    break;
                case TChainFault::LengthMismatch:
                    log("BLOB size mismatch in BLOB file for physical record # ");
                    if (fix) block->SetBlobLength(static_cast<std::int32_t>(length));
                    return;
            }
            // The chain ends before the fault.
            if (fix) block->SetNextBlockNumber(0);
        });
    }

    if (fix) {
        Header.NextFreeBlockNumber = 0;
        MarkHeaderModified();
        for (std::int32_t blockNumber = used; blockNumber >= 1; --blockNumber) {
            if (held[blockNumber]) continue;
            TPinnedBlock free = FetchBlock(cursor, blockNumber);
            SetNextFreeBlock(*free);
        }
    }
    return faulty;
}

}  // namespace strata
