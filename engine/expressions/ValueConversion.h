// Conversion of a value to another type: CAST, a string compared with a value of another
// kind, and the constants of a filter converted to the type of the field they meet.
//
// Text converts by the constant text forms (dates year-month-day, times hours:minutes with
// optional seconds, milliseconds and AM/PM, timestamps a date, a blank and a time, booleans
// TRUE or FALSE, numbers with '.'); text that is no value of the type raises "'%s' is not a
// valid date" (time, date and time, boolean, number) when errors are given, else the
// conversion fails. Numbers convert between their types when the value fits (an integer type
// takes a fraction cut off); a date becomes a timestamp at midnight and a timestamp a date or
// a time by its parts; anything becomes text in the forms above.
#pragma once

#include "engine/expressions/Expressions.h"

#include <cstdint>
#include <string_view>

namespace strata {

struct TValueType {
    std::uint8_t DataType = 0;
    std::uint8_t SubType = 0;
    std::int32_t DataSize = 0;
    std::uint8_t Precision = 0;
    std::uint8_t Scale = 0;
};

inline TValueType TypeOf(const TExpToken& token) {
    return {token.DataType, token.SubType, token.DataSize, token.Precision, token.Scale};
}

// Converts `value` into `out` (a constant of the type; null for a null value). False when it
// cannot be converted; `out` is then null.
bool ConvertValue(const TExpToken& value, const TValueType& type, TExpToken& out, const TExpressionErrors* errors);

// The number a text stands for, as the number type that holds it best: an integer, a large
// integer or a float. False (or the error) for text that is no number.
bool TextToNumber(std::string_view text, TExpToken& out, const TExpressionErrors* errors);

}  // namespace strata
