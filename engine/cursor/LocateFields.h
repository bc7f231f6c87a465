// What a locate looks for: values of some fields, each given as text the way a user types it
// (in the table's code page, as record strings are), and how strings are compared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace strata {

struct TLocateField {
    // The cursor's field number (position from 1).
    std::uint16_t FieldNumber = 0;
    // The value as text; nothing, or an empty text, looks for a null field.
    std::optional<std::string> Value;
};

struct TLocateOptions {
    bool CaseInsensitive = false;
    // A string value (a trailing '*' dropped) is a prefix of the field's value.
    bool PartialKey = false;
};

}  // namespace strata
