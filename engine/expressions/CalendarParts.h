// The parts of the engine's calendar values that EXTRACT takes: the date of a day number
// (1 = 1 January of the year 1, proleptic Gregorian), its week and its day of the week, and
// the day and time of day a timestamp (milliseconds since day 0) is made of.
#pragma once

#include <cstdint>

namespace strata {

struct TCalendarDate {
    int Year = 0;
    int Month = 0;
    int Day = 0;
};

// Whether a day number lies in the years 1 to 9999, and a timestamp on such a day; the other
// functions take such days only.
bool IsValidDayNumber(std::int64_t dayNumber);
bool IsValidTimeStamp(double timeStamp);

struct TTimeStampParts {
    std::int64_t Day = 0;           // the day number
    std::int64_t Milliseconds = 0;  // since that day's midnight
};

// A timestamp's day and time of day. The caller checks the timestamp first: its day must be
// a number an int64 holds exactly (a finite stamp within some billion days of day 0).
TTimeStampParts SplitTimeStamp(double timeStamp);

TCalendarDate DecodeDayNumber(std::int32_t dayNumber);
// 1 Sunday to 7 Saturday.
int DayOfWeek(std::int32_t dayNumber);
// The ISO 8601 week (1 to 53): weeks start on Monday and week 1 holds the year's first Thursday.
int IsoWeek(std::int32_t dayNumber);

}  // namespace strata
