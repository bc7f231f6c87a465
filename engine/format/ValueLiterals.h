// Conversions of the texts that stand for field values in field definitions (defaults,
// minimums, maximums): each gives the value in the form a record stores it, or nothing when
// the text is not such a value. Surrounding blanks are ignored.
//
// Forms accepted:
//   date       year-month-day, 1 to 4 year digits and 1 or 2 month and day digits ("2004-01-31")
//   time       hours:minutes[:seconds[.milliseconds]], then optionally AM or PM (12-hour form,
//              12 AM is hour 0): "23:59", "7:05:30.250", "12:00 AM"; 1 or 2 digits per part,
//              1 to 3 for the milliseconds, which are counted as given
//   date-time  a date, blanks, a time
//   boolean    TRUE or FALSE in any case
//   integers   an optional sign and decimal digits, inside the type's range
//   float      an optional sign, digits with an optional "." fraction (or "." and digits),
//              an optional exponent: E or e, an optional sign, digits; finite only
//   BCD        an optional sign, digits with an optional "." fraction, at most 64 digits
#pragma once

#include "support/Bcd.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace strata {

// The day number (1 = 1 January of the year 1).
std::optional<std::int32_t> ParseDateLiteral(std::string_view text);
// Milliseconds since midnight.
std::optional<std::int32_t> ParseTimeLiteral(std::string_view text);
// Milliseconds since the start of 1 January of the year 1, as a timestamp field stores them.
std::optional<double> ParseDateTimeLiteral(std::string_view text);
std::optional<bool> ParseBooleanLiteral(std::string_view text);
std::optional<std::int64_t> ParseIntegerLiteral(std::string_view text, std::int64_t minimum, std::int64_t maximum);
std::optional<double> ParseFloatLiteral(std::string_view text);
// The packed decimal record (support/Bcd.h), leading zeros of the whole part and trailing
// zeros of the fraction dropped; nothing as well when more than 63 fraction digits remain,
// which the record cannot place.
std::optional<std::array<std::uint8_t, BcdRecordSize>> ParseBcdLiteral(std::string_view text);
bool IsBcdLiteral(std::string_view text);

}  // namespace strata
