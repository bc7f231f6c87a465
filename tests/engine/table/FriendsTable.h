// The address book's table as table creation prepares it: its thirteen field definitions with
// their derived sizes and offsets, shared by the data file tests and the record benchmark
// (which is why it needs nothing of gtest).
#pragma once

#include "engine/record/RecordLayout.h"
#include "engine/table/DataFileLayout.h"
#include "engine/table/FieldDefinitionRules.h"
#include "engine/table/FieldTypeMap.h"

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

// The address book's table: names, kinds and sizes in their order.
inline std::vector<TFieldDefinition> FriendsDefinitions() {
    return Prepared({
        EncodeFieldDefinition("Nick", ftString, 25),
        EncodeFieldDefinition("Nick2", ftString, 20),
        EncodeFieldDefinition("Nick3", ftString, 25),
        EncodeFieldDefinition("Family", ftString, 25),
        EncodeFieldDefinition("Imya", ftString, 25),
        EncodeFieldDefinition("Otchestvo", ftString, 25),
        EncodeFieldDefinition("DR", ftDate, 0),
        EncodeFieldDefinition("Foto", ftGraphic, 0),
        EncodeFieldDefinition("WWW", ftString, 25),
        EncodeFieldDefinition("e-mail", ftString, 25),
        EncodeFieldDefinition("ICQ", ftString, 25),
        EncodeFieldDefinition("Telefone", ftString, 20),
        EncodeFieldDefinition("Opis", ftString, 100),
    });
}

inline constexpr std::int64_t FriendsFirstSlot = 10111;
inline constexpr std::int64_t FriendsRecordSize = 385;

}  // namespace strata::testing_table
