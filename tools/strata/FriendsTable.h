// The address book's table: its name, its thirteen fields and the settings it is made with.
#pragma once

#include "engine/table/DataTable.h"

#include <cstdint>

namespace strata::tool {

inline constexpr const char* FriendsTableName = "base";

// Positions of the fields sample fills by name.
enum TFriendsField : std::uint16_t {
    ffNick = 1, ffNick2, ffNick3, ffFamily, ffImya, ffOtchestvo, ffDR, ffFoto, ffWWW, ffEmail, ffICQ, ffTelefone, ffOpis,
};
inline constexpr std::uint16_t FriendsFieldCount = 13;

// The fields by name and size, no indexes, language 0, user version 1.0, not encrypted, BLOB
// block size 512: what the address book makes on its first start. Derived sizes and offsets
// are left to the checks of table creation.
TTableDefinition FriendsTableDefinition();

}  // namespace strata::tool
