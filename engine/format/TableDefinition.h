// What a new table is made from, as its creator gives it and the checks of a new table's
// definition complete it.
#pragma once

#include "engine/format/DataFileLayout.h"
#include "engine/format/IndexFileLayout.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace strata {

// What a new table is made of: the data file's header values and field definitions (their
// derived sizes and offsets filled in and checked), and the index definitions: slot 0 the
// primary index (no key fields: none), slots 1 ... IndexCount the secondary indexes, slot 32
// the text index.
struct TTableDefinition {
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    std::uint16_t UserMajorVersion = 0;
    std::uint16_t UserMinorVersion = 0;
    bool Encrypted = false;
    std::string Password;
    std::string Description;
    std::uint16_t BlobBlockSize = 512;
    std::vector<TFieldDefinition> FieldDefinitions;
    std::uint8_t IndexCount = 0;
    std::array<TIndexDefinition, IndexSlotCount> IndexDefinitions{};
};

}  // namespace strata
