// Field definitions as table creation prepares them (derived sizes and offsets), made without
// its checks so that tests can also lay out tables creation would refuse; and the address
// book's thirteen fields prepared that way.
#pragma once

#include "engine/format/DataFileLayout.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeMap.h"
#include "engine/format/RecordLayout.h"
#include "schema/FriendsTable.h"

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

// The address book's table as the address book (and the strata tool) makes it, prepared here
// rather than by table creation so that the tests of creation have something to compare with.
inline std::vector<TFieldDefinition> FriendsDefinitions() { return Prepared(schema::FriendsTableDefinition().FieldDefinitions); }

using schema::FriendsFirstSlot;
using schema::FriendsRecordSize;

}  // namespace strata::testing_table
