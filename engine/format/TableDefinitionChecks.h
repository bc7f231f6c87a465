// The checks a new table's definition passes before any of its files is made, in the order
// they run, each raising the engine error of the first fault it finds (naming the table, and
// the field or index at fault). They also fill in what the files store beside the given
// values: trimmed names, derived sizes, offsets, key sizes.
#pragma once

#include "engine/format/DataFileLayout.h"
#include "engine/format/IndexFileLayout.h"

#include <span>
#include <string>

namespace strata {

struct TTableDefinition;

// Where errors point: the table and its data directory.
struct TTableNames {
    std::string DirectoryPath;
    std::string TableName;
};

// The whole check of a new table: the structure, then every field, then the indexes.
void CheckNewTableDefinition(TTableDefinition& definition, const TTableNames& names);

// The password of an encrypted table, the locale, and the counts of fields and indexes and
// the BLOB block size: 10015, 15878, 9492, 9487, 9498.
void CheckTableStructure(const TTableDefinition& definition, const TTableNames& names);

// Each field in position order: its name trimmed and cut to 30 characters, well formed and
// unique without regard to case (10038); its number its position (10000); a type, a size
// only where the type declares one (10000) and literals of the type (10006). Sizes the type
// does not declare and decimals it does not carry are cleared, the derived sizes computed and
// the offsets laid out.
void CheckNewFieldDefinitions(std::span<TFieldDefinition> fields, const TTableNames& names);

// The primary index (slot 0), the secondary indexes (slots 1 ... indexCount) and the text index
// (slot 32) over these fields: names (10022, 10027), key fields (10023, 12292) and key sizes
// (10026). The primary index loses its name and becomes unique; every index gets its key field
// count and key size and an empty tree. With noPrimaryIndex an unknown field ends the primary
// index's field list instead of raising.
void VerifyIndexInformation(std::span<const TFieldDefinition> fields,
                            std::span<TIndexDefinition, IndexSlotCount> indexes, std::uint8_t indexCount,
                            bool noPrimaryIndex, const TTableNames& names);

}  // namespace strata
