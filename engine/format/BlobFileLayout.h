// The BLOB file's layout: a 512-byte header, then blocks of the table's BLOB block size, block
// n (n >= 1) at offset 512 + (n - 1) x BlobBlockSize.
//
//   offset 0                                TBlobHeader
//   offset 512 + (n - 1) x BlobBlockSize    TBlockHeader, then BlobBlockSize - 18 data bytes
//
// A BLOB is a chain of blocks linked both ways; its first block carries the BLOB's length,
// every block its signature. Free blocks form one chain through NextBlockNumber, headed in
// the file header. The records are byte-exact images of the file (integers little-endian,
// TLittleEndian). Nothing read is trusted: TBlobFile::CheckHeader checks the header, and every
// walk along a chain checks each link before following it.
#pragma once

#include "engine/format/LittleEndian.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace strata {

inline constexpr std::int64_t BlobHeaderSize = 512;
inline constexpr std::int64_t BlockHeaderSize = 18;

// The one BLOB file format this engine reads and writes.
inline constexpr std::uint8_t BlobFileVersion = 5;
// A table's block size below this leaves too little room for data (tables are refused with
// it when they are made).
inline constexpr std::uint32_t MinBlobBlockSize = 64;

// Block numbers and the file's end may not pass these.
inline constexpr std::int64_t MaxBlobBlockNumber = 2'000'000'000;
inline constexpr std::int64_t MaxBlobFileSize = 4'000'000'000;

struct TBlobHeader {
    TLEInt32 LastUpdateStamp;
    std::array<std::uint8_t, 4> Reserved1{};
    std::uint8_t VersionNum = 0;
    TLEInt32 NextFreeBlockNumber;
    TLEInt32 NextPhysicalBlockNumber;
    std::uint8_t HeaderModified = 0;
    std::array<std::uint8_t, 494> Reserved2{};
};

struct TBlockHeader {
    TLEInt32 PrevBlockNumber;
    TLEInt32 NextBlockNumber;
    TLEUInt16 BlockLength;
    TLEInt32 BlobSignature;
    TLEInt32 BlobLength;
};

static_assert(IsFileRecordOfSize<TBlobHeader>(BlobHeaderSize));
static_assert(offsetof(TBlobHeader, LastUpdateStamp) == 0);
static_assert(offsetof(TBlobHeader, Reserved1) == 4);
static_assert(offsetof(TBlobHeader, VersionNum) == 8);
static_assert(offsetof(TBlobHeader, NextFreeBlockNumber) == 9);
static_assert(offsetof(TBlobHeader, NextPhysicalBlockNumber) == 13);
static_assert(offsetof(TBlobHeader, HeaderModified) == 17);
static_assert(offsetof(TBlobHeader, Reserved2) == 18);

static_assert(IsFileRecordOfSize<TBlockHeader>(BlockHeaderSize));
static_assert(offsetof(TBlockHeader, PrevBlockNumber) == 0);
static_assert(offsetof(TBlockHeader, NextBlockNumber) == 4);
static_assert(offsetof(TBlockHeader, BlockLength) == 8);
static_assert(offsetof(TBlockHeader, BlobSignature) == 10);
static_assert(offsetof(TBlockHeader, BlobLength) == 14);

}  // namespace strata
