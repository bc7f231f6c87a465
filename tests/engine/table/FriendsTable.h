// The address book's table as table creation prepares it: its thirteen field definitions with
// their derived sizes and offsets, shared by the data file tests and the record benchmark
// (which is why it needs nothing of gtest).
#pragma once

#include "engine/record/RecordLayout.h"
#include "engine/table/DataFileLayout.h"
#include "engine/table/FieldDefinitionRules.h"
#include "engine/table/FieldTypeMap.h"
#include "tools/strata/FriendsTable.h"

#include <cstdint>
#include <vector>

namespace strata::testing_table {

// Derived sizes and offsets filled in as creating a table does, field numbers = positions.
inline std::vector<TFieldDefinition> Prepared(std::vector<TFieldDefinition> definitions) {
    std::uint16_t offset = RecordHeaderSize;
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        TFieldDefinition& definition = definitions[i];
        definition.FieldNumber = static_cast<std::uint16_t>(i + 1);
        UpdateFieldSize(definition);
        UpdateFieldDecimals(definition);
        if (IsAutoIncrementField(definition)) {
            definition.Offset = AutoIncrementFieldOffset;
        } else {
            definition.Offset = offset;
            offset = static_cast<std::uint16_t>(offset + definition.PhysicalSize + 1);
        }
    }
    return definitions;
}

// The address book's table as the address book (and the strata tool) makes it.
inline std::vector<TFieldDefinition> FriendsDefinitions() { return Prepared(tool::FriendsTableDefinition().FieldDefinitions); }

inline constexpr std::int64_t FriendsFirstSlot = 10111;
inline constexpr std::int64_t FriendsRecordSize = 385;

}  // namespace strata::testing_table
