/*
 * Turns calendar parts into the engine's day numbers and milliseconds of the day, refusing dates
 * that are out of range or that do not exist. It also reads the system clock into the day-count
 * date-time value, shifted by the local zone's offset.
 */
#include "engine/format/DateTimeValues.h"

#include <chrono>
#include <ctime>

namespace strata {

std::optional<std::int32_t> EncodeDayNumber(int year, int month, int day) {
    using namespace std::chrono;
    // The coarse range check keeps the chrono constructors in range; ok() then refuses dates such
    // as 31 April or 29 February 1900.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    // sys_days counts from 1 January 1970, which is day number 719163.
    constexpr std::int32_t DayNumberOf1970 = 719163;
    // 31 December 1969 is sys_days -1, so it gives -1 + 719163 = 719162.
    return static_cast<std::int32_t>(sys_days{date}.time_since_epoch().count()) + DayNumberOf1970;
}

std::optional<std::int32_t> EncodeTimeOfDay(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return std::nullopt;
    // For 01:02:03.004: ((1 x 60 + 2) x 60 + 3) x 1000 + 4 = 3723004; the largest result,
    // 86399999, stays below MillisecondsPerDay.
    return ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
}

double LocalNowAsDateTime() {
    using namespace std::chrono;
    // The day-count value of 1 January 1970, where the system clock starts.
    constexpr double DateTimeOf1970 = 25569.0;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    // Without a local zone the time is taken as universal time.
    const long offsetSeconds = ::localtime_r(&seconds, &local) != nullptr ? local.tm_gmtoff : 0;
    // tm_gmtoff is the zone's offset east of universal time, so adding it moves the count to local
    // wall-clock time.
    const std::int64_t localMilliseconds =
        duration_cast<milliseconds>(now.time_since_epoch()).count() + std::int64_t{offsetSeconds} * 1000;
    // 12 hours of local time after the epoch gives 25569 + 0.5 = 25569.5.
    return DateTimeOf1970 + static_cast<double>(localMilliseconds) / MillisecondsPerDay;
}

}  // namespace strata
