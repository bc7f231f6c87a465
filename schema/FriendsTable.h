// The address book's table: its name, its thirteen fields and the settings it is made with.
// The application makes it on its first start; the strata tool, the tests and the benchmarks
// take it from here, so that there is one definition of it.
#pragma once

#include "engine/format/FieldTypeMap.h"
#include "engine/format/TableDefinition.h"

#include <cstdint>
#include <vector>

namespace strata::schema {

inline constexpr const char* FriendsTableName = "base";

// Positions of the fields sample fills by name.
enum TFriendsField : std::uint16_t {
    ffNick = 1, ffNick2, ffNick3, ffFamily, ffImya, ffOtchestvo, ffDR, ffFoto, ffWWW, ffEmail, ffICQ, ffTelefone, ffOpis,
};
inline constexpr std::uint16_t FriendsFieldCount = 13;

// The fields by name and size, no indexes, language 0, user version 1.0, not encrypted, BLOB
// block size 512: what the address book makes on its first start. Derived sizes and offsets
// are left to the checks of table creation.
inline TTableDefinition FriendsTableDefinition() {
    TTableDefinition definition;
    definition.UserMajorVersion = 1;
    definition.BlobBlockSize = 512;
    definition.FieldDefinitions = {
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
    };
    for (std::size_t i = 0; i < definition.FieldDefinitions.size(); ++i)
        definition.FieldDefinitions[i].FieldNumber = static_cast<std::uint16_t>(i + 1);
    return definition;
}

// The thirteen fields as creating the table stores them: derived sizes and offsets filled in.
std::vector<TFieldDefinition> FriendsFieldDefinitions();

// What those fields come to in the data file: the first record slot's offset and the slot's
// size (record header and every field with its null byte).
inline constexpr std::int64_t FriendsFirstSlot = 10111;
inline constexpr std::int64_t FriendsRecordSize = 385;

}  // namespace strata::schema
