// The dataset framework's field types and their engine form (DataType, SubType), both ways.
//
// Not every framework type survives the trip: several map onto one engine type (ftGuid and
// ftFixedChar are strings, the OLE and Oracle BLOBs plain BLOBs), ftCursor maps to a code
// that has no framework type back, and the types without storage map to (0, 0).
#pragma once

#include "engine/format/DataFileLayout.h"
#include "support/FrameworkFieldTypes.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace strata {

struct TEngineFieldType {
    std::uint8_t DataType;
    std::uint8_t SubType;

    bool operator==(const TEngineFieldType&) const = default;
};

TEngineFieldType GetEngineFieldType(TFieldType fieldType);

// The framework type a field of this engine type is listed as; nothing for the codes that
// have none (0, 14, 16, 17 and those above 23).
std::optional<TFieldType> GetFrameworkFieldType(std::uint8_t dataType, std::uint8_t subType);

// A definition made from a framework field: all zero but the name (cut to 30 characters),
// the type and subtype, and the size, which goes to Size for ftString, ftBytes and
// ftVarBytes and to Decimals for ftBCD and is dropped for every other type. A size that
// does not fit the byte it goes to is stored as 255, so that the definition checks refuse
// it instead of taking a wrapped-around size.
TFieldDefinition EncodeFieldDefinition(std::string_view fieldName, TFieldType fieldType, int size);

}  // namespace strata
