// The fixed part of a table's data file: the 127-byte header and the 768-byte definition of
// each field that follows it, then the record slots.
//
//   offset 0                          TDataHeader
//   offset 127                        FieldCount x TFieldDefinition, position 1 first
//   offset 127 + 768 x FieldCount     RecordSize x (NextPhysicalRecordNumber - 1) slot bytes
//
// Both records are byte-exact images of the file: every integer is little-endian
// (TLittleEndian) and every string length-prefixed (TShortString). Nothing in them is
// trusted when read: TDataFile::CheckHeader checks the header and the definitions against
// each other and against the file.
#pragma once

#include "engine/format/LittleEndian.h"
#include "engine/format/ShortString.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace strata {

inline constexpr std::int64_t DataHeaderSize = 127;
inline constexpr std::int64_t FieldDefinitionSize = 768;

// The one data file format this engine reads and writes.
inline constexpr std::uint8_t DataFileVersion = 5;
// Written into every header: engine 3.10 as major x 10000 + minor x 100.
inline constexpr std::int64_t StrataEngineVersion = 31000;
// A header with more definitions than this is corrupt; a table cannot be made with more.
inline constexpr std::uint16_t MaxFieldCount = 1024;
// More BLOB fields than this are refused when a table is made (9498).
inline constexpr std::uint16_t MaxBlobFieldCount = 128;
// What a stored BlobBlockSize of 0 means.
inline constexpr std::uint32_t DefaultBlobBlockSize = 512;
// LastUpdated is stored as the day-count date value less this (the day count of 1 January of
// the year 1), so that day 1 is the first day of the calendar.
inline constexpr double LastUpdatedDateDelta = 693594.0;

// A record slot starts with its deleted flag (1 byte), its record number (4) and its record
// ID (4); the fields follow.
inline constexpr std::uint16_t RecordHeaderSize = 9;
// The auto-increment field has no bytes of its own: its value is the record ID at this offset.
inline constexpr std::uint16_t AutoIncrementFieldOffset = 5;
// RecordSize is a 16-bit header value.
inline constexpr std::int64_t MaxRecordSize = 65535;

inline constexpr std::size_t MaxFieldNameLength = 30;
inline constexpr std::size_t MaxDescriptionLength = 50;
inline constexpr std::size_t MaxLiteralLength = 50;
inline constexpr std::size_t MaxPasswordLength = 15;
inline constexpr std::size_t MaxSourceNameLength = 100;

struct TDataHeader {
    TLEInt32 LastUpdateStamp;
    TLEUInt32 BlobBlockSize;
    std::uint8_t VersionNum = 0;
    TLEInt32 NextFreeRecordNumber;
    TLEInt32 NextPhysicalRecordNumber;
    TLEInt32 LastRecordID;
    TLEUInt16 RecordSize;
    TLEUInt16 FieldCount;
    TLEUInt16 BlobFieldCount;
    TLEDouble LastUpdated;
    TShortString<MaxDescriptionLength> Description;
    std::uint8_t Encrypted = 0;
    TShortString<MaxPasswordLength> Password;
    TLEUInt16 LanguageID;
    TLEUInt16 SortID;
    TLEUInt16 UserMajorVersion;
    TLEUInt16 UserMinorVersion;
    std::uint8_t HeaderModified = 0;
    TLEInt32 LastBlobSignature;
    TLEInt64 EngineVersion;
    // 1 on disk from the start of a flush that writes the header until that header write
    // (whose image carries 0): a file found with 1 was left half written.
    std::uint8_t WriteInProgress = 0;
    std::array<std::uint8_t, 2> Reserved{};
};

struct TFieldDefinition {
    TLEUInt16 FieldNumber;
    TShortString<MaxFieldNameLength> FieldName;
    TShortString<MaxDescriptionLength> FieldDescription;
    std::uint8_t DataType = 0;
    std::uint8_t SubType = 0;
    std::uint8_t Size = 0;
    std::uint8_t Decimals = 0;
    std::uint8_t PhysicalSize = 0;
    std::uint8_t PhysicalDecimals = 0;
    TLEUInt16 Offset;
    std::uint8_t Required = 0;
    std::uint8_t CharCase = 0;
    TShortString<MaxLiteralLength> MinValue;
    TShortString<MaxLiteralLength> MaxValue;
    TShortString<MaxLiteralLength> DefaultValue;
    std::uint8_t NotStored = 0;
    std::array<std::uint8_t, 6> Reserved1{};
    // From here on the definition means something only in memory; stored tables carry zeros.
    TShortString<MaxSourceNameLength> SourceName;
    TLEInt16 SourceFieldNumber;
    TLEUInt16 Position;
    std::array<std::uint8_t, 409> Reserved2{};
};

static_assert(IsFileRecordOfSize<TDataHeader>(DataHeaderSize));
static_assert(offsetof(TDataHeader, LastUpdateStamp) == 0);
static_assert(offsetof(TDataHeader, BlobBlockSize) == 4);
static_assert(offsetof(TDataHeader, VersionNum) == 8);
static_assert(offsetof(TDataHeader, NextFreeRecordNumber) == 9);
static_assert(offsetof(TDataHeader, NextPhysicalRecordNumber) == 13);
static_assert(offsetof(TDataHeader, LastRecordID) == 17);
static_assert(offsetof(TDataHeader, RecordSize) == 21);
static_assert(offsetof(TDataHeader, FieldCount) == 23);
static_assert(offsetof(TDataHeader, BlobFieldCount) == 25);
static_assert(offsetof(TDataHeader, LastUpdated) == 27);
static_assert(offsetof(TDataHeader, Description) == 35);
static_assert(offsetof(TDataHeader, Encrypted) == 86);
static_assert(offsetof(TDataHeader, Password) == 87);
static_assert(offsetof(TDataHeader, LanguageID) == 103);
static_assert(offsetof(TDataHeader, SortID) == 105);
static_assert(offsetof(TDataHeader, UserMajorVersion) == 107);
static_assert(offsetof(TDataHeader, UserMinorVersion) == 109);
static_assert(offsetof(TDataHeader, HeaderModified) == 111);
static_assert(offsetof(TDataHeader, LastBlobSignature) == 112);
static_assert(offsetof(TDataHeader, EngineVersion) == 116);
static_assert(offsetof(TDataHeader, WriteInProgress) == 124);
static_assert(offsetof(TDataHeader, Reserved) == 125);

static_assert(IsFileRecordOfSize<TFieldDefinition>(FieldDefinitionSize));
static_assert(offsetof(TFieldDefinition, FieldNumber) == 0);
static_assert(offsetof(TFieldDefinition, FieldName) == 2);
static_assert(offsetof(TFieldDefinition, FieldDescription) == 33);
static_assert(offsetof(TFieldDefinition, DataType) == 84);
static_assert(offsetof(TFieldDefinition, SubType) == 85);
static_assert(offsetof(TFieldDefinition, Size) == 86);
static_assert(offsetof(TFieldDefinition, Decimals) == 87);
static_assert(offsetof(TFieldDefinition, PhysicalSize) == 88);
static_assert(offsetof(TFieldDefinition, PhysicalDecimals) == 89);
static_assert(offsetof(TFieldDefinition, Offset) == 90);
static_assert(offsetof(TFieldDefinition, Required) == 92);
static_assert(offsetof(TFieldDefinition, CharCase) == 93);
static_assert(offsetof(TFieldDefinition, MinValue) == 94);
static_assert(offsetof(TFieldDefinition, MaxValue) == 145);
static_assert(offsetof(TFieldDefinition, DefaultValue) == 196);
static_assert(offsetof(TFieldDefinition, NotStored) == 247);
static_assert(offsetof(TFieldDefinition, Reserved1) == 248);
static_assert(offsetof(TFieldDefinition, SourceName) == 254);
static_assert(offsetof(TFieldDefinition, SourceFieldNumber) == 355);
static_assert(offsetof(TFieldDefinition, Position) == 357);
static_assert(offsetof(TFieldDefinition, Reserved2) == 359);

}  // namespace strata
