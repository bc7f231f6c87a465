// The index file's layout: a 4096-byte header holding the 33 index definitions, then pages of
// 4096 bytes, page n at offset n x 4096.
//
//   offset 0                  TIndexHeader (TIndexDefinition slots 0 ... 32 inside)
//   offset n x 4096, n >= 1   TPageHeader, then 4083 bytes of packed entries, zero after them
//
// The records are byte-exact images of the file: integers little-endian (TLittleEndian),
// names length-prefixed (TShortString). Keys inside pages are big-endian byte strings built by
// the cursor. Nothing read is trusted: TIndexFile::CheckHeader checks the header and TPage::Read
// each page.
#pragma once

#include "engine/format/LittleEndian.h"
#include "engine/format/ShortString.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace strata {

inline constexpr std::int64_t IndexPageSize = 4096;
inline constexpr std::int64_t IndexHeaderSize = IndexPageSize;
inline constexpr std::int64_t IndexDefinitionSize = 120;
inline constexpr std::int64_t PageHeaderSize = 13;
inline constexpr std::int64_t PageDataSize = IndexPageSize - PageHeaderSize;  // 4083

// The one index file format this engine reads and writes.
inline constexpr std::uint8_t IndexFileVersion = 5;

// Index slots: the primary index, the secondary indexes, the record-status and text indexes.
inline constexpr int IndexSlotCount = 33;
inline constexpr std::uint8_t PrimaryIndexSlot = 0;
inline constexpr std::uint8_t MaxSecondaryIndexes = 30;
inline constexpr std::uint8_t RecordStatusIndexSlot = 31;
inline constexpr std::uint8_t TextIndexSlot = 32;

inline constexpr std::size_t MaxIndexNameLength = 30;
// Errors name the primary index so; its stored name is empty.
inline constexpr const char* PrimaryIndexErrorName = "Primary";
inline constexpr std::uint8_t MaxKeyFields = 16;
// Flag and value bytes of all key fields together; the record ID of a non-unique index follows.
inline constexpr std::uint16_t MaxKeyFieldBytes = 522;
inline constexpr std::uint16_t RecordIDKeySize = 4;
inline constexpr std::uint16_t MaxKeySize = MaxKeyFieldBytes + RecordIDKeySize;

// The engine's own indexes: the record-status key is the deleted flag and the record ID; the
// text key is byte 1, the field number (2 bytes), the word (61 bytes) and the record ID.
inline constexpr std::uint16_t RecordStatusKeySize = 5;
inline constexpr std::uint16_t TextIndexKeySize = 68;
inline constexpr std::uint16_t TextWordOffset = 3;
inline constexpr std::uint16_t TextWordLength = 61;
inline constexpr std::uint16_t TextRecordIDOffset = TextWordOffset + TextWordLength;
inline constexpr const char* RecordStatusIndexName = "Sys Deleted";
inline constexpr const char* TextIndexName = "Sys Text";

// Page numbers and the file's end may not pass these.
inline constexpr std::int64_t MaxIndexPageNumber = 2'000'000'000;
inline constexpr std::int64_t MaxIndexFileSize = 4'000'000'000;

enum TPageType : std::uint8_t {
    ptRootUpper = 0,  // the root of a tree of two or more levels
    ptUpper = 1,
    ptLeaf = 2,
    ptRootLeaf = 3,   // the only page of a one-level tree
    ptData = 4,       // raw bytes: the text index parameters
};

// Leaf key compression of an index.
enum TIndexCompression : std::uint8_t {
    icNone = 0,
    icDuplicateBytes = 1,  // leading bytes shared with the previous key are dropped
    icTrailingBytes = 2,   // trailing zero bytes are dropped
    icFull = 3,            // both
};
// Neither a shared prefix nor a zero run is recorded longer than this.
inline constexpr int MaxCompressedRun = 254;

struct TIndexDefinition {
    TShortString<MaxIndexNameLength> IndexName;
    TLEUInt16 KeySize;
    std::uint8_t Descending = 0;
    std::uint8_t CaseInsensitive = 0;
    std::uint8_t Unique = 0;
    std::uint8_t Compression = 0;
    std::uint8_t KeyFieldCount = 0;
    std::array<std::uint8_t, MaxKeyFields> DescendingFields{};
    std::array<TLEUInt16, MaxKeyFields> KeyFields{};
    TLEInt32 RootPageNumber;
    TLEInt32 NextFreePageNumber;
    std::uint8_t Reserved1 = 0;
    std::uint8_t WorkFlag = 0;  // used only while repairing
    TLEInt32 DataRootPageNumber;
    std::array<std::uint8_t, 20> Reserved2{};
};

struct TIndexHeader {
    TLEInt32 LastUpdateStamp;
    std::array<std::uint8_t, 4> Reserved1{};
    std::uint8_t VersionNum = 0;
    TLEInt32 NextPhysicalPageNumber;
    std::uint8_t IndexCount = 0;
    std::array<TIndexDefinition, IndexSlotCount> IndexDefinitions{};
    TLEInt32 ActualRecordCount;
    std::uint8_t NoPrimaryIndex = 0;
    std::uint8_t HeaderModified = 0;
    std::array<std::uint8_t, 116> Reserved2{};
};

struct TPageHeader {
    std::uint8_t PageType = 0;
    TLEUInt16 KeyCount;
    TLEInt32 LeftPageNumber;
    TLEInt32 RightPageNumber;
    TLEUInt16 PackedDataSize;
};

static_assert(IsFileRecordOfSize<TIndexDefinition>(IndexDefinitionSize));
static_assert(offsetof(TIndexDefinition, IndexName) == 0);
static_assert(offsetof(TIndexDefinition, KeySize) == 31);
static_assert(offsetof(TIndexDefinition, Descending) == 33);
static_assert(offsetof(TIndexDefinition, CaseInsensitive) == 34);
static_assert(offsetof(TIndexDefinition, Unique) == 35);
static_assert(offsetof(TIndexDefinition, Compression) == 36);
static_assert(offsetof(TIndexDefinition, KeyFieldCount) == 37);
static_assert(offsetof(TIndexDefinition, DescendingFields) == 38);
static_assert(offsetof(TIndexDefinition, KeyFields) == 54);
static_assert(offsetof(TIndexDefinition, RootPageNumber) == 86);
static_assert(offsetof(TIndexDefinition, NextFreePageNumber) == 90);
static_assert(offsetof(TIndexDefinition, Reserved1) == 94);
static_assert(offsetof(TIndexDefinition, WorkFlag) == 95);
static_assert(offsetof(TIndexDefinition, DataRootPageNumber) == 96);
static_assert(offsetof(TIndexDefinition, Reserved2) == 100);

static_assert(IsFileRecordOfSize<TIndexHeader>(IndexHeaderSize));
static_assert(offsetof(TIndexHeader, LastUpdateStamp) == 0);
static_assert(offsetof(TIndexHeader, Reserved1) == 4);
static_assert(offsetof(TIndexHeader, VersionNum) == 8);
static_assert(offsetof(TIndexHeader, NextPhysicalPageNumber) == 9);
static_assert(offsetof(TIndexHeader, IndexCount) == 13);
static_assert(offsetof(TIndexHeader, IndexDefinitions) == 14);
static_assert(offsetof(TIndexHeader, ActualRecordCount) == 3974);
static_assert(offsetof(TIndexHeader, NoPrimaryIndex) == 3978);
static_assert(offsetof(TIndexHeader, HeaderModified) == 3979);
static_assert(offsetof(TIndexHeader, Reserved2) == 3980);

static_assert(IsFileRecordOfSize<TPageHeader>(PageHeaderSize));
static_assert(offsetof(TPageHeader, PageType) == 0);
static_assert(offsetof(TPageHeader, KeyCount) == 1);
static_assert(offsetof(TPageHeader, LeftPageNumber) == 3);
static_assert(offsetof(TPageHeader, RightPageNumber) == 7);
static_assert(offsetof(TPageHeader, PackedDataSize) == 11);

}  // namespace strata
