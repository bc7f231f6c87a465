// The stored form of every field value in a record buffer (the slot's clear bytes): the
// has-value byte at the field's Offset and PhysicalSize value bytes after it, little-endian.
//
// Null: has-value byte 0 and the value bytes zero, except that a BLOB field keeps its
// signature. The auto-increment field has no bytes of its own: its value is the record ID at
// offset 5, and it is never null.
//
// The definitions are those of the table, checked when it was opened; a definition of
// another type than the accessor handles, or one whose bytes do not lie inside the record,
// is a caller's fault and throws std::invalid_argument or std::out_of_range instead of
// touching bytes that belong to another field.
#pragma once

#include "engine/format/DataFileLayout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strata {

// The CharCase of a string field: how its values are folded when stored.
enum TFieldCharCase : std::uint8_t {
    fcNoChange = 0,
    fcLowerCase = 1,
    fcUpperCase = 2,
};

// Where a BLOB's blocks are: its first block in the BLOB file (0 = no data) and the signature
// that block must carry.
struct TBlobReference {
    std::int32_t FirstBlockNumber = 0;
    std::int32_t BlobSignature = 0;

    bool operator==(const TBlobReference&) const = default;
};

bool GetFieldHasValue(std::span<const std::uint8_t> record, const TFieldDefinition& definition);
// The PhysicalSize value bytes of the field as the record stores them; the auto-increment
// field's are the record ID's.
std::span<const std::uint8_t> GetFieldValueBytes(std::span<const std::uint8_t> record,
                                                 const TFieldDefinition& definition);
// The same bytes, for a value written in place.
std::span<std::uint8_t> GetWritableFieldValueBytes(std::span<std::uint8_t> record, const TFieldDefinition& definition);
// The has-value byte alone; the auto-increment field has none (std::invalid_argument).
void SetFieldHasValue(std::span<std::uint8_t> record, const TFieldDefinition& definition, bool hasValue);
void SetFieldNull(std::span<std::uint8_t> record, const TFieldDefinition& definition);

// Strings: cut to Size characters, trailing blanks removed, CharCase applied in the table's
// language; empty after that, the field becomes null.
void PutStringValue(std::span<std::uint8_t> record, const TFieldDefinition& definition, std::uint16_t languageID,
                    std::uint16_t sortID, std::string_view text);
std::optional<std::string> GetStringValue(std::span<const std::uint8_t> record, const TFieldDefinition& definition);

// Small integers, integers, words, large integers, dates (day numbers), times (milliseconds
// since midnight) and booleans (any non-zero value stored as 1). A value the field's width
// cannot hold throws std::out_of_range instead of being stored wrapped. The auto-increment
// field reads as the record ID and cannot be put: the record ID is the record's own.
void PutIntegerValue(std::span<std::uint8_t> record, const TFieldDefinition& definition, std::int64_t value);
std::optional<std::int64_t> GetIntegerValue(std::span<const std::uint8_t> record,
                                            const TFieldDefinition& definition);

// Floats, money and timestamps (milliseconds since the start of 1 January of the year 1).
void PutFloatValue(std::span<std::uint8_t> record, const TFieldDefinition& definition, double value);
std::optional<double> GetFloatValue(std::span<const std::uint8_t> record, const TFieldDefinition& definition);

// Bytes and variable bytes (Size bytes) and BCD (the packed decimal record): exactly the
// field's width; anything else throws std::invalid_argument.
void PutBytesValue(std::span<std::uint8_t> record, const TFieldDefinition& definition,
                   std::span<const std::uint8_t> value);
std::optional<std::vector<std::uint8_t>> GetBytesValue(std::span<const std::uint8_t> record,
                                                       const TFieldDefinition& definition);

// The has-value byte follows the first block: a BLOB without blocks is null.
void PutBlobReference(std::span<std::uint8_t> record, const TFieldDefinition& definition, TBlobReference value);
TBlobReference GetBlobReference(std::span<const std::uint8_t> record, const TFieldDefinition& definition);

// The stored timestamp of a day number and the milliseconds since its midnight.
double EncodeTimeStamp(std::int32_t dayNumber, std::int32_t millisecondsOfDay);

}  // namespace strata
