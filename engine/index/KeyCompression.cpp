/*
 * Computes, writes and reads the packed forms of leaf entries. CompressKey finds d and t for a key
 * against the key before it, and PackedEntrySize gives the resulting length. PackEntry writes the
 * entry, and UnpackEntry reverses it using the previous key, which must already be restored.
 * Packing and unpacking both use StoredParts, so they agree on where the dropped zero run ends and
 * whether a record-ID suffix follows it.
 */
#include "engine/index/KeyCompression.h"

#include "engine/format/IndexFileLayout.h"

#include <algorithm>
#include <cstring>

namespace strata {

namespace {

struct TStoredParts {
    std::size_t ZeroRunEnd;  // the dropped zeros end here (before the suffix, or at K)
    std::size_t Suffix;      // bytes stored after the zeros: the record-ID suffix or none
};

bool HasDuplicateBytes(const TLeafFormat& format) {
    return format.Compression == icDuplicateBytes || format.Compression == icFull;
}

bool HasTrailingBytes(const TLeafFormat& format) {
    return format.Compression == icTrailingBytes || format.Compression == icFull;
}

// Where the zero run of a key whose first d bytes come from the previous key may lie.
TStoredParts StoredParts(const TLeafFormat& format, std::size_t d) {
    const std::size_t keySize = format.KeySize;
    // Unique indexes, and keys too short to hold the suffix after the shared prefix, put the zero
    // run at the end of the key. With K 10 and the 4-byte suffix, d 5 gives {6, 4} and d 6 gives
    // {10, 0}.
    if (format.Unique || keySize < d + RecordIDKeySize + 1u) return {keySize, 0};
    return {keySize - RecordIDKeySize, RecordIDKeySize};
}

}  // namespace

void CompressKey(const TLeafFormat& format, const std::uint8_t* previous, const std::uint8_t* key, std::uint8_t& d,
                 std::uint8_t& t) {
    std::size_t shared = 0;
    if (HasDuplicateBytes(format) && previous != nullptr) {
        // The shared prefix is capped so that it fits the one-byte d.
        const std::size_t limit = std::min<std::size_t>(format.KeySize, MaxCompressedRun);
        while (shared < limit && previous[shared] == key[shared]) ++shared;
    }
    std::size_t zeros = 0;
    if (HasTrailingBytes(format)) {
        // A key whose stored part is only the suffix (icFull, K - d < 5) drops no zeros.
        const TStoredParts parts = StoredParts(format, shared);
        const bool suffixOnly = !format.Unique && parts.Suffix == 0;
        if (!suffixOnly) {
            // Counts zeros backwards from ZeroRunEnd but never into the shared prefix, so d + t
            // never exceeds ZeroRunEnd. For example, with K 8, a unique index, a key ending in 0 0
            // 0 and d 6, the loop drops 2 zeros.
            while (zeros < MaxCompressedRun && parts.ZeroRunEnd > shared + zeros &&
                   key[parts.ZeroRunEnd - zeros - 1] == 0)
                ++zeros;
        }
    }
    d = static_cast<std::uint8_t>(shared);
    t = static_cast<std::uint8_t>(zeros);
}

int PackedEntrySize(const TLeafFormat& format, std::uint8_t d, std::uint8_t t) {
    const int keySize = format.KeySize;
    switch (format.Compression) {
        case icDuplicateBytes: return keySize + 5 - d;
        case icTrailingBytes: return keySize + 5 - t;
        case icFull: return keySize + 6 - d - t;
        default: return keySize + 4;
    }
}

void PackEntry(const TLeafFormat& format, const std::uint8_t* key, std::uint8_t d, std::uint8_t t,
               std::int32_t recordNumber, std::uint8_t* dest) {
    if (HasDuplicateBytes(format)) *dest++ = d;
    if (HasTrailingBytes(format)) *dest++ = t;
    const TStoredParts parts = StoredParts(format, d);
    // Bytes d up to zeroRunStart are stored, then the suffix, then the record number. The dropped
    // zeros take no space.
    const std::size_t zeroRunStart = parts.ZeroRunEnd - t;
    std::memcpy(dest, key + d, zeroRunStart - d);
    dest += zeroRunStart - d;
    std::memcpy(dest, key + parts.ZeroRunEnd, parts.Suffix);
    dest += parts.Suffix;
    StoreLEInt32(recordNumber, dest);
}

TUnpackedEntry UnpackEntry(const TLeafFormat& format, const std::uint8_t* source, std::size_t available,
                           const std::uint8_t* previous, std::uint8_t* key) {
    const std::size_t header = (HasDuplicateBytes(format) ? 1u : 0u) + (HasTrailingBytes(format) ? 1u : 0u);
    // Every refusal returns Size 0, which marks the entry as corrupt.
    if (available < header) return {};
    const std::size_t d = HasDuplicateBytes(format) ? source[0] : 0;
    const std::size_t t = HasTrailingBytes(format) ? source[header - 1] : 0;
    // The first entry has no previous key, so any d above 0 is refused.
    if (d > (previous != nullptr ? format.KeySize : 0u)) return {};
    const TStoredParts parts = StoredParts(format, d);
    // Entries of this kind always pack with t 0, so a non-zero t cannot be restored.
    if (!format.Unique && parts.Suffix == 0 && t != 0) return {};
    // Keeps the zero run out of the shared prefix and stops zeroRunStart from underflowing.
    if (parts.ZeroRunEnd < d + t) return {};
    const std::size_t zeroRunStart = parts.ZeroRunEnd - t;
    // For example, with icFull, K 10, a non-unique index, d 2 and t 1: the header is 2 bytes,
    // bytes 2 to 4 take 3, the suffix 4 and the record number 4, giving 13. This equals K + 6 - d
    // - t.
    const std::size_t size = header + (zeroRunStart - d) + parts.Suffix + sizeof(std::int32_t);
    if (size > available) return {};

    const std::uint8_t* stored = source + header;
    // previous must hold the earlier entry's fully restored key, because the first d bytes are
    // copied from it.
    if (d > 0) std::memcpy(key, previous, d);
    std::memcpy(key + d, stored, zeroRunStart - d);
    std::memset(key + zeroRunStart, 0, t);
    std::memcpy(key + parts.ZeroRunEnd, stored + (zeroRunStart - d), parts.Suffix);
    return {size, static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(t),
            LoadLEInt32(stored + (zeroRunStart - d) + parts.Suffix)};
}

}  // namespace strata
