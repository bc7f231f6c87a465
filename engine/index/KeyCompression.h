// The packed forms of leaf entries, one per compression mode (K = key size):
//
//   icNone            key (K), record number (4)
//   icDuplicateBytes  d, key bytes d .. K-1, record number
//   icTrailingBytes   t, key without its last t zero bytes, record number; in a non-unique
//                     index the zeros are counted before the 4-byte record-ID suffix, which is
//                     always stored: key bytes 0 .. K-5-t, then K-4 .. K-1
//   icFull            d, t, key bytes d .. K-1-t (non-unique with K-d >= 5: d .. K-5-t and the
//                     suffix; with K-d < 5: t is 0 and d .. K-1 are stored), record number
//
// d is the number of leading bytes shared with the previous entry's key (0 for the first),
// t the number of zero bytes dropped; neither exceeds 254. Unpacking restores a key from the
// first d bytes of the previous key, the stored bytes and t zeros in front of the suffix (or
// at the end), and refuses any entry whose d or t cannot be so restored or whose bytes run
// past the space given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace strata {

struct TLeafFormat {
    std::uint16_t KeySize;
    bool Unique;
    std::uint8_t Compression;  // TIndexCompression
};

// d and t of `key` following `previous` (null for a page's first entry).
void CompressKey(const TLeafFormat& format, const std::uint8_t* previous, const std::uint8_t* key, std::uint8_t& d,
                 std::uint8_t& t);

// K + 4, K + 5 - d, K + 5 - t or K + 6 - d - t.
int PackedEntrySize(const TLeafFormat& format, std::uint8_t d, std::uint8_t t);

// Writes the packed entry at dest (PackedEntrySize bytes); d and t as CompressKey gave them.
void PackEntry(const TLeafFormat& format, const std::uint8_t* key, std::uint8_t d, std::uint8_t t,
               std::int32_t recordNumber, std::uint8_t* dest);

struct TUnpackedEntry {
    std::size_t Size = 0;  // bytes read; 0 for a corrupt entry
    std::uint8_t D = 0;
    std::uint8_t T = 0;
    std::int32_t RecordNumber = 0;
};

// Reads one packed entry of at most `available` bytes, restoring its key into `key` from
// `previous` (null for the first entry).
TUnpackedEntry UnpackEntry(const TLeafFormat& format, const std::uint8_t* source, std::size_t available,
                           const std::uint8_t* previous, std::uint8_t* key);

}  // namespace strata
