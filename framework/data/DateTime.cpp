/*
 * Converts between TDateTime values, day numbers counted from 1 January of year 1, and text in the
 * short date format. Day numbers pass through <chrono>'s year_month_day by shifting them onto its
 * 1970 epoch, and Calendar checks the parts before they become a date. FormatParts reads the
 * format setting anew on every call, so DateToStr and StrToDate follow the settings in force at
 * that moment. Two-digit years are placed relative to today's local date.
 */
#include "framework/data/DateTime.h"

#include "framework/data/DatabaseError.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

namespace framework {

namespace {

using namespace std::chrono;

constexpr int MinYear = 1;
constexpr int MaxYear = 9999;
// 1 January 1970, where the calendar of <chrono> counts from.
constexpr std::int32_t UnixEpochDayNumber = 719163;
// Bounds of the valid dates as day numbers: 1 January 1 and 31 December 9999.
constexpr std::int32_t MinDayNumber = 1;
constexpr std::int32_t MaxDayNumber = 3652059;

// The ranges are checked before building the date so that no value too large for chrono's types
// reaches them; ok() then rejects days past the month's end, such as 31 February or 29 February
// 1900.
std::optional<year_month_day> Calendar(int yearValue, int monthValue, int dayValue) {
    if (yearValue < MinYear || yearValue > MaxYear || monthValue < 1 || monthValue > 12 || dayValue < 1 ||
        dayValue > 31) {
        return std::nullopt;
    }
    const year_month_day date{year{yearValue}, month{static_cast<unsigned>(monthValue)},
                              day{static_cast<unsigned>(dayValue)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

// Moves chrono's count from 1970 onto day 1 = 1 January of year 1: 1 January 1970 is 0 + 719163.
std::int32_t DayNumberOf(const year_month_day& date) {
    return static_cast<std::int32_t>(sys_days{date}.time_since_epoch().count()) + UnixEpochDayNumber;
}

// The only caller, DecodeDate, passes numbers already checked to lie within the valid dates.
TDateParts PartsOfDayNumber(std::int32_t dayNumber) {
    const year_month_day date{sys_days{days{dayNumber - UnixEpochDayNumber}}};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

// A part of the short date format: which part and how many letters stand for it.
struct TFormatPart {
    char Letter;  // 'd', 'm' or 'y'
    std::size_t Width;
};

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsPartLetter(char c) { return c == 'd' || c == 'm' || c == 'y'; }

// The parts of the format in order. A part missing or named twice makes the format unusable.
std::array<TFormatPart, 3> FormatParts() {
    const std::string& format = DateFormatSettings().ShortDateFormat;
    std::array<TFormatPart, 3> parts{};
    std::size_t count = 0;
    bool usable = true;
    // Each run of one letter is one part and its length the width: "dd.mm.yyyy" gives d 2, m 2, y
    // 4. A letter in a second run, as in "dd.mm.dd", makes the format unusable, and count < 3
    // keeps the array in bounds; fewer than three parts, as in "mm.yyyy", fails the check after
    // the loop.
    for (std::size_t i = 0; i < format.size() && usable;) {
        const char letter = LowerLetter(format[i]);
        if (!IsPartLetter(letter)) {
            ++i;
            continue;
        }
        std::size_t width = 0;
        while (i < format.size() && LowerLetter(format[i]) == letter) ++width, ++i;
        const bool seen = std::any_of(parts.begin(), parts.begin() + count,
                                      [letter](const TFormatPart& part) { return part.Letter == letter; });
        usable = !seen && count < parts.size();
        if (usable) parts[count++] = {letter, width};
    }
    if (!usable || count != parts.size()) {
        DatabaseErrorFmt(SInvalidDateFormat, {format});
    }
    return parts;
}

void AppendNumber(std::string& text, int value, std::size_t minDigits) {
    std::string digits = std::to_string(value);
    if (digits.size() < minDigits) text.append(minDigits - digits.size(), '0');
    text += digits;
}

// Digits only, no sign or blank; ReadDate passes at most four, so the value cannot overflow.
std::optional<int> ReadNumber(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

int CurrentYear() { return DecodeDate(Date()).Year; }

// The latest year ending in twoDigits that is not after the current one. In 2024, 84 gives 2024 -
// 1940 % 100 = 1984, 24 gives 2024, and 25 gives 2024 - 99 = 1925.
int YearOfTwoDigits(int twoDigits) {
    const int current = CurrentYear();
    return current - ((current - twoDigits) % 100 + 100) % 100;
}

// Splits the text at DateSeparator in the format's order. The last part runs to the end of the
// text, so a trailing separator or an extra part leaves a non-digit in it and fails. With
// "dd.mm.yyyy", "5.3.84" reads day 5, month 3, year 1984.
std::optional<TDateTime> ReadDate(std::string_view text) {
    const char separator = DateFormatSettings().DateSeparator;
    int year = 0, month = 0, day = 0;
    std::size_t start = 0;
    const std::array<TFormatPart, 3> parts = FormatParts();
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const bool last = k + 1 == parts.size();
        const std::size_t end = last ? text.size() : text.find(separator, start);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view digits = text.substr(start, end - start);
        start = end + 1;
        const bool isYear = parts[k].Letter == 'y';
        const std::size_t width = digits.size();
        // Widths come from the text, not the format: "05.03.1984" and "5.3.84" both read under
        // "dd.mm.yyyy".
        const bool widthOk = isYear ? width == 2 || width == 4 : width == 1 || width == 2;
        const std::optional<int> value = widthOk ? ReadNumber(digits) : std::nullopt;
        if (!value) return std::nullopt;
        switch (parts[k].Letter) {
            case 'd': day = *value; break;
            case 'm': month = *value; break;
            default: year = digits.size() == 2 ? YearOfTwoDigits(*value) : *value; break;
        }
    }
    // The combination is checked only here, so 31.02.1984 passes the loop and fails now.
    const std::optional<year_month_day> date = Calendar(year, month, day);
    if (!date) return std::nullopt;
    return DayNumberToDateTime(DayNumberOf(*date));
}

}  // namespace

TDateFormatSettings& DateFormatSettings() {
    static TDateFormatSettings settings;
    return settings;
}

// Refuses instead of normalising: month 13 or 30 February raises, quoting the three numbers as
// given.
TDateTime EncodeDate(int year, int month, int day) {
    const std::optional<year_month_day> date = Calendar(year, month, day);
    if (!date) {
        DatabaseErrorFmt(SInvalidDateParts, {std::to_string(year), std::to_string(month), std::to_string(day)});
    }
    return DayNumberToDateTime(DayNumberOf(*date));
}

// Only the date part counts: 1.75 decodes as 31 December 1899.
TDateParts DecodeDate(TDateTime value) {
    const std::optional<std::int32_t> dayNumber = DateTimeToDayNumber(value);
    if (!dayNumber) DatabaseError(std::string(SDateOutOfRange));
    return PartsOfDayNumber(*dayNumber);
}

TDateTime Date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Truncation towards zero puts -1.5 on day 693593, 29 December 1899. In TDateTime the bounds are
// -693593 and 2958465.
std::optional<std::int32_t> DateTimeToDayNumber(TDateTime value) {
    const double datePart = std::trunc(value);
    // Compared as doubles first: a value far outside would not fit the integer (NaN fails both).
    if (!(datePart >= MinDayNumber - DateTimeZeroDayNumber && datePart <= MaxDayNumber - DateTimeZeroDayNumber)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(datePart) + DateTimeZeroDayNumber;
}

// Subtracts in 64 bits so that no int32 day number overflows before the conversion.
TDateTime DayNumberToDateTime(std::int32_t dayNumber) {
    return static_cast<TDateTime>(static_cast<std::int64_t>(dayNumber) - DateTimeZeroDayNumber);
}

// A separator goes only between parts. A year width of one or two writes the last two digits (1984
// as "84", 2005 as "05"); three or more writes four digits with leading zeros.
std::string DateToStr(TDateTime value) {
    const TDateParts date = DecodeDate(value);
    std::string text;
    for (const TFormatPart& part : FormatParts()) {
        if (!text.empty()) text += DateFormatSettings().DateSeparator;
        switch (part.Letter) {
            case 'd': AppendNumber(text, date.Day, part.Width >= 2 ? 2 : 1); break;
            case 'm': AppendNumber(text, date.Month, part.Width >= 2 ? 2 : 1); break;
            default:
                if (part.Width <= 2) {
                    AppendNumber(text, date.Year % 100, 2);
                } else {
                    AppendNumber(text, date.Year, 4);
                }
                break;
        }
    }
    return text;
}

TDateTime StrToDate(std::string_view text) {
    const std::optional<TDateTime> date = ReadDate(text);
    if (!date) DatabaseErrorFmt(SInvalidDate, {text});
    return *date;
}

}  // namespace framework
