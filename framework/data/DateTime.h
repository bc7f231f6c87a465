// Dates of the dataset framework: TDateTime values (DataTypes.h), the day numbers that records
// store, and the short date format in which dates are written and read as text.
//
// Calendar: the Gregorian calendar extended back to year 1. Day numbers count from 1 January
// of year 1 (day 1); TDateTime counts days from 30 December 1899 (0, day 693594) with the time
// of day as the fraction, its date part being the value truncated towards zero (-1.5 is 29
// December 1899 at noon). Valid dates run from 1 January of year 1 to 31 December 9999; every
// operation here refuses anything outside them rather than wrapping or clamping.
//
// Errors are EDatabaseError. The format setting is the dataset thread's; change it only while
// no dataset is reading or writing dates.
#pragma once

#include "framework/data/DataTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// The short date format. ShortDateFormat gives the order of the day, month and year and the
// width each is written with: "d" and "m" without a leading zero, "dd" and "mm" with two
// digits, "yy" the last two digits of the year, "yyyy" four digits (letters in either case).
// The characters between the parts are not used: dates are written and read with the parts
// joined by DateSeparator. A format that does not name each part once raises "The short date
// format '%s' does not name the day, month and year once each" when a date is written or read.
struct TDateFormatSettings {
    std::string ShortDateFormat = "dd.mm.yyyy";  // day.month.year, the Russian system format
    char DateSeparator = '.';
};

// The settings in force, changed in place.
TDateFormatSettings& DateFormatSettings();

// The day number of TDateTime 0 (30 December 1899).
inline constexpr std::int32_t DateTimeZeroDayNumber = 693594;

struct TDateParts {
    int Year;
    int Month;
    int Day;
};

// The date's TDateTime (no time part); a part outside the calendar or a year outside 1 ... 9999
// raises "Invalid date: year %d, month %d, day %d".
TDateTime EncodeDate(int year, int month, int day);
// The date part's year, month and day; a value outside the valid dates raises "Date value out
// of range".
TDateParts DecodeDate(TDateTime value);
// Today in local time.
TDateTime Date();

// The day number of the value's date part; nothing outside the valid dates (NaN included).
std::optional<std::int32_t> DateTimeToDayNumber(TDateTime value);
// The TDateTime of a day number; any number converts, valid or not.
TDateTime DayNumberToDateTime(std::int32_t dayNumber);

// The date part written in the short date format; "Date value out of range" outside the valid
// dates.
std::string DateToStr(TDateTime value);
// The text read in the short date format's order: day and month of one or two digits, the year
// of two or four, separated by DateSeparator, nothing else (no blanks). A two-digit year is the
// latest year ending in those digits that is not after the current one: the framework's dates
// are dates of birth, so "84" is 1984 and a year is never read as one in the future. Any other
// text, and a date that does not exist (31.02.1984), raises "'%s' is not a valid date" quoting
// the text as given.
TDateTime StrToDate(std::string_view text);

}  // namespace framework
