// The engine's calendar values: day numbers (1 = 1 January of the year 1, proleptic
// Gregorian calendar), milliseconds of the day, and the day-count date-time value (days since
// 30 December 1899, the fraction the time of day) that header time stamps are kept in.
#pragma once

#include <cstdint>
#include <optional>

namespace strata {

inline constexpr std::int32_t MillisecondsPerDay = 86400000;
// The day number of 30 December 1899, day 0 of the day-count date-time value.
inline constexpr std::int32_t DateTimeDayNumberDelta = 693594;

// The day number of the date; nothing when it is not a date of the years 1 to 9999.
std::optional<std::int32_t> EncodeDayNumber(int year, int month, int day);

// Milliseconds since midnight; nothing when a part is out of range.
std::optional<std::int32_t> EncodeTimeOfDay(int hour, int minute, int second, int millisecond);

// The local date and time now as a day-count date-time value, to the millisecond.
double LocalNowAsDateTime();

}  // namespace strata
