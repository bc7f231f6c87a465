// TBlock: one BLOB block in memory: its number, its 18-byte header and its data part
// (BlobBlockSize - 18 bytes), with its Modified flag (the cache's bookkeeping: TCachedUnit).
//
// States: in the pool (number 0, cleared) -> cached by one TBlobFile, clean or Modified,
// pinned by UseCount holders (TPinnedBlock) -> back to the pool. A block dropped from the
// cache while pinned waits outside every list until its last pin goes.
//
// Invariants (CheckInvariants checks them): the data part has the file's data size;
// UseCount >= 0. BlockLength is not trusted: a block read from a damaged file may claim more
// than its data part, so every read of the data clamps to it.
//
// Every setter that changes a value sets Modified.
#pragma once

#include "engine/files/CachedUnit.h"
#include "engine/format/BlobFileLayout.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strata {

class TBlobFile;

class TBlock : public TCachedUnit {
public:
    explicit TBlock(TBlobFile& file);
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;

    std::int32_t GetBlockNumber() const { return BlockNumber; }
    void SetBlockNumber(std::int32_t value) { BlockNumber = value; }
    bool GetModified() const { return Modified; }
    void SetModified(bool value) { Modified = value; }

    std::int32_t GetPrevBlockNumber() const { return Header.PrevBlockNumber; }
    void SetPrevBlockNumber(std::int32_t value);
    std::int32_t GetNextBlockNumber() const { return Header.NextBlockNumber; }
    void SetNextBlockNumber(std::int32_t value);
    std::uint16_t GetBlockLength() const { return Header.BlockLength; }
    void SetBlockLength(std::uint16_t value);
    std::int32_t GetBlobSignature() const { return Header.BlobSignature; }
    void SetBlobSignature(std::int32_t value);
    std::int32_t GetBlobLength() const { return Header.BlobLength; }
    void SetBlobLength(std::int32_t value);

    // --- The disk image (BlobBlockSize bytes) ---
    // Takes the header and the data from the buffer, deciphering copies of them when the
    // table is encrypted; clears Modified.
    void Read(const std::uint8_t* buffer);
    // Puts the header and the data into the buffer, enciphered when the table is encrypted.
    void Write(std::uint8_t* buffer) const;
    // Header and data zeroed; Modified set, since the block on disk differs.
    void Initialize();

    // --- The data part ---
    // Copies min(count, BlockLength) bytes from `offset`; the count copied. 10029 when the
    // bytes asked for pass the data part.
    std::int64_t GetBlockData(std::int64_t offset, std::int64_t count, std::uint8_t* destination) const;
    // Copies `count` bytes to `offset`; BlockLength := offset + count. 10029 when they would
    // pass the data part.
    void PutBlockData(std::int64_t offset, std::int64_t count, const std::uint8_t* source);
    // BlockLength := length, the data after it zeroed. 10029 for a length past the data part.
    void TruncateBlockData(std::int64_t length);
    const std::vector<std::uint8_t>& GetData() const { return Data; }

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

private:
    friend class TBlobFile;
    template <typename, typename, std::size_t>
    friend class TUnitStack;

    // Initialize, then clean and numbered 0: a spare block ready for another number.
    void ClearForReuse();

    TBlobFile& File;
    std::int32_t BlockNumber = 0;
    bool Modified = false;
    TBlockHeader Header{};
    std::vector<std::uint8_t> Data;
};

}  // namespace strata
