/*
 * Converts day numbers and millisecond timestamps to calendar parts through std::chrono's
 * sys_days, shifting each day number by the day number of 1 January 1970.
 */
#include "engine/expressions/CalendarParts.h"

#include "engine/format/DateTimeValues.h"

#include <chrono>
#include <cmath>

namespace strata {

namespace {

using namespace std::chrono;

constexpr std::int32_t DayNumberOf1970 = 719163;  // sys_days counts from 1 January 1970

// The day number is widened to 64 bits before the shift, so the subtraction cannot overflow int32.
sys_days ToSysDays(std::int32_t dayNumber) { return sys_days{days{std::int64_t{dayNumber} - DayNumberOf1970}}; }

std::int64_t LastDayNumber() {
    static const std::int64_t last = *EncodeDayNumber(9999, 12, 31);
    return last;
}

}  // namespace

bool IsValidDayNumber(std::int64_t dayNumber) { return dayNumber >= 1 && dayNumber <= LastDayNumber(); }

bool IsValidTimeStamp(double timeStamp) {
    return timeStamp >= MillisecondsPerDay && timeStamp < static_cast<double>(LastDayNumber() + 1) * MillisecondsPerDay;
}

// A stamp of 2 × MillisecondsPerDay + 5 gives day 2 and 5 ms. Using floor keeps the time of day
// non-negative for stamps below 0 as well.
TTimeStampParts SplitTimeStamp(double timeStamp) {
    const double day = std::floor(timeStamp / MillisecondsPerDay);
    return {static_cast<std::int64_t>(day), static_cast<std::int64_t>(timeStamp - day * MillisecondsPerDay)};
}

TCalendarDate DecodeDayNumber(std::int32_t dayNumber) {
    const year_month_day date{ToSysDays(dayNumber)};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

// c_encoding gives Sunday as 0, so 1 is added.
int DayOfWeek(std::int32_t dayNumber) { return static_cast<int>(weekday{ToSysDays(dayNumber)}.c_encoding()) + 1; }

int IsoWeek(std::int32_t dayNumber) {
    const sys_days day = ToSysDays(dayNumber);
    // The Thursday of the day's week decides the year the week belongs to.
    const int mondayBased = static_cast<int>(weekday{day}.iso_encoding()) - 1;
    // Here Monday is 0 and Sunday is 6, so a Sunday looks back 3 days and a Monday looks ahead 3
    // days to the week's Thursday.
    const sys_days thursday = day + days{3 - mondayBased};
    const sys_days firstOfYear = sys_days{year_month_day{thursday}.year() / January / 1};
    return static_cast<int>((thursday - firstOfYear).count() / 7) + 1;
}

}  // namespace strata
