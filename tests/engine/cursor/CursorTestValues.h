// The field values of the cursor test table's records, apart from the table so that they
// can be built without the BLOB file's declarations (both declare a TBlobReference).
#pragma once

#include "engine/format/DataFileLayout.h"

#include <cstdint>
#include <span>
#include <string>

namespace strata::testing_cursor {

// The Name a record with this Amount carries.
std::string NameForAmount(std::int32_t amount);

// Name and Amount of a record image.
void PutTestValues(std::span<std::uint8_t> record, const TFieldDefinition& name, const TFieldDefinition& amount,
                   std::int32_t value);
// The Tag of a record image of the indexed table.
void PutTestTag(std::span<std::uint8_t> record, const TFieldDefinition& tag, const std::string& value);
// The Amount of a live record image whose Name matches it; -1 for any other image.
std::int32_t GetTestAmount(std::span<const std::uint8_t> record, const TFieldDefinition& name,
                           const TFieldDefinition& amount);

}  // namespace strata::testing_cursor
