// The record slots of a data file: where slot N lies, the 9-byte record header at its start,
// and the limits an appended slot must keep.
//
//   offset 0   deleted flag: 0 live, non-zero (written as 1) deleted
//   offset 1   int32: a live record's own number (refilled whenever it is read or renumbered,
//              never trusted from the disk); a deleted slot's next deleted slot, 0 = none
//   offset 5   int32 record ID, also the auto-increment field's value
//   offset 9   the fields, each at its Offset: a has-value byte and PhysicalSize value bytes
#pragma once

#include "engine/format/DataFileLayout.h"
#include "engine/format/LittleEndian.h"
#include "support/errors/StrataErrors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <type_traits>

namespace strata {

struct TRecordHeader {
    std::uint8_t Deleted = 0;
    TLEInt32 RecordNumber;
    TLEInt32 RecordID;
};

static_assert(sizeof(TRecordHeader) == RecordHeaderSize && alignof(TRecordHeader) == 1);
static_assert(std::is_trivially_copyable_v<TRecordHeader> && std::is_standard_layout_v<TRecordHeader>);
static_assert(offsetof(TRecordHeader, Deleted) == 0);
static_assert(offsetof(TRecordHeader, RecordNumber) == 1);
static_assert(offsetof(TRecordHeader, RecordID) == AutoIncrementFieldOffset);

// The header at the start of a record image; std::invalid_argument for an image shorter than it.
inline TRecordHeader ReadRecordHeader(std::span<const std::uint8_t> record) {
    TRecordHeader header;
    if (record.size() < sizeof header) throw std::invalid_argument("record shorter than its header");
    std::memcpy(&header, record.data(), sizeof header);
    return header;
}
inline void WriteRecordHeader(std::span<std::uint8_t> record, const TRecordHeader& header) {
    if (record.size() < sizeof header) throw std::invalid_argument("record shorter than its header");
    std::memcpy(record.data(), &header, sizeof header);
}

// Slots beyond this are refused: the stored file format's limit on record numbers.
inline constexpr std::int32_t MaxPhysicalRecordNumber = 200000000;
// Files beyond this length are refused: offsets must stay within 32 unsigned bits.
inline constexpr std::int64_t MaxDataFileLength = 4000000000;

// The file offset of slot `recordNumber` (from 1).
constexpr std::int64_t GetRecordSlotOffset(std::uint16_t fieldCount, std::uint16_t recordSize,
                                           std::int32_t recordNumber) {
    return DataHeaderSize + FieldDefinitionSize * fieldCount + (std::int64_t{recordNumber} - 1) * recordSize;
}

// Raises 9479 (table full), naming the table and its directory, when slot `recordNumber`
// may not be appended: its number is above 200000000 or the file would pass 4000000000 bytes.
void CheckAppendLimits(std::uint16_t fieldCount, std::uint16_t recordSize, std::int32_t recordNumber,
                       const TErrorContexts& contexts);

}  // namespace strata
