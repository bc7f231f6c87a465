// The texts accepted as field values in definitions, and the calendar values behind them.
#include "engine/format/DateTimeValues.h"
#include "engine/format/ValueLiterals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace strata {
namespace {

// Day 1 is the first of January of the year 1, and 1899-12-30 is DateTimeDayNumberDelta, so adding
// that delta to a date-time's whole days gives its day number; impossible dates, month or day 0,
// year 0 and year 10000 give an empty result.
TEST(DateTimeValues, DayNumbersCountFromTheFirstDayOfTheYearOne) {
    EXPECT_EQ(EncodeDayNumber(1, 1, 1), 1);
    EXPECT_EQ(EncodeDayNumber(1899, 12, 30), DateTimeDayNumberDelta);
    EXPECT_EQ(EncodeDayNumber(2004, 1, 1), 731581);
    // 2000 is a leap year, so the day before the first of March is the 29th of February.
    EXPECT_EQ(EncodeDayNumber(2000, 2, 29), EncodeDayNumber(2000, 3, 1).value() - 1);
    for (const auto& [year, month, day] : {std::tuple{1900, 2, 29}, {2003, 2, 29}, {2004, 4, 31}, {2004, 13, 1},
                                           {2004, 0, 1}, {2004, 1, 0}, {0, 1, 1}, {10000, 1, 1}, {2004, -1, 1}})
        EXPECT_FALSE(EncodeDayNumber(year, month, day)) << year << "-" << month << "-" << day;
}

// Today's day number from the C library's own local calendar.
std::int32_t TodaysDayNumber() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0, hence the +1900 and the +1.
    return *EncodeDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Taking today's day number before and after the call keeps the test passing if midnight falls
// between them; the whole part of the value plus DateTimeDayNumberDelta is its day number.
TEST(DateTimeValues, NowIsTheLocalDateAndTimeOfDay) {
    const std::int32_t dayBefore = TodaysDayNumber();
    const double now = LocalNowAsDateTime();
    const std::int32_t dayAfter = TodaysDayNumber();
    const auto dayOfNow = static_cast<std::int32_t>(std::floor(now)) + DateTimeDayNumberDelta;
    EXPECT_GE(dayOfNow, dayBefore);
    EXPECT_LE(dayOfNow, dayAfter);
}

// A date is year, month and day joined by hyphens, with one or two digits for month and day and
// surrounding spaces ignored; other separators, trailing text, a five-digit year and a three-digit
// month are refused.
TEST(ValueLiterals, DatesTimesAndTimestamps) {
    EXPECT_EQ(ParseDateLiteral("2004-01-01"), 731581);
    EXPECT_EQ(ParseDateLiteral(" 2004-1-1 "), 731581);
    EXPECT_EQ(ParseDateLiteral("1-01-01"), 1);
    for (const char* bad : {"", "2004", "2004-02-30", "2004/01/01", "01.01.2004", "2004-01-01x", "12004-01-01",
                            "2004-001-01", "CURRENT_DATE"})
        EXPECT_FALSE(ParseDateLiteral(bad)) << bad;

    EXPECT_EQ(ParseTimeLiteral("00:00"), 0);
    // The result is milliseconds since midnight: (23 × 3600 + 59 × 60 + 59) × 1000 + 999 =
    // 86399999.
    EXPECT_EQ(ParseTimeLiteral("23:59:59.999"), 86399999);
    // The fraction ".25" is read as 25 milliseconds, not 250.
    EXPECT_EQ(ParseTimeLiteral("7:05:30.25"), ((7 * 60 + 5) * 60 + 30) * 1000 + 25);
    // With AM or PM, 12 AM is hour 0 and 1 PM is hour 13; hours outside 1 to 12, such as "13:00
    // PM" and "0:00 AM", are refused.
    EXPECT_EQ(ParseTimeLiteral("12:00 AM"), 0);
    EXPECT_EQ(ParseTimeLiteral("12:30pm"), (12 * 60 + 30) * 60000);
    EXPECT_EQ(ParseTimeLiteral("1:00:00 PM"), 13 * 3600000);
    for (const char* bad : {"24:00", "12:60", "10:00:60", "10", "13:00 PM", "0:00 AM", "10:00:00.1000", "10:00 XM",
                            "10:00:"})
        EXPECT_FALSE(ParseTimeLiteral(bad)) << bad;

    // 2004-01-01 is day 731581, and the value is the day number times 86400000 plus the
    // milliseconds of the day: 731581 × 86400000 + 1000 = 63208598401000.
    EXPECT_EQ(ParseDateTimeLiteral("2004-01-01 00:00:01"), 63208598401000.0);
    EXPECT_FALSE(ParseDateTimeLiteral("2004-01-01"));
    EXPECT_FALSE(ParseDateTimeLiteral("2004-01-0100:00"));
}

// Only the words true and false are accepted, in any case and with the spaces around them trimmed;
// "yes" and "1" are refused.
TEST(ValueLiterals, BooleansAndNumbers) {
    EXPECT_EQ(ParseBooleanLiteral("true"), true);
    EXPECT_EQ(ParseBooleanLiteral(" FALSE "), false);
    EXPECT_FALSE(ParseBooleanLiteral("yes"));
    EXPECT_FALSE(ParseBooleanLiteral("1"));

    // Both bounds are inclusive, and a value one past the range is refused rather than wrapped, as
    // the int64 case at 9223372036854775808 shows.
    EXPECT_EQ(ParseIntegerLiteral("-32768", -32768, 32767), -32768);
    EXPECT_EQ(ParseIntegerLiteral("+12", -32768, 32767), 12);
    EXPECT_FALSE(ParseIntegerLiteral("32768", -32768, 32767));
    EXPECT_EQ(ParseIntegerLiteral("9223372036854775807", std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(ParseIntegerLiteral("9223372036854775808", std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()));
    for (const char* bad : {"", "-", "+-1", "1.0", "1e3", "0x10", "--1", "1 2"})
        EXPECT_FALSE(ParseIntegerLiteral(bad, -1000, 1000)) << bad;

    // A float takes an optional sign, digits on either side of an optional point and an exponent
    // with digits; infinities, NaN, overflowing values and a comma are refused.
    EXPECT_EQ(ParseFloatLiteral("-1.5e3"), -1500.0);
    EXPECT_EQ(ParseFloatLiteral(".5"), 0.5);
    EXPECT_EQ(ParseFloatLiteral("+2."), 2.0);
    for (const char* bad : {"", ".", "e5", "1e", "1e+", "inf", "nan", "1e999", "1,5", "- 1"})
        EXPECT_FALSE(ParseFloatLiteral(bad)) << bad;

    // A BCD literal may hold at most 64 digits, so 64 nines pass and 65 are refused.
    EXPECT_TRUE(IsBcdLiteral("-123.45"));
    EXPECT_TRUE(IsBcdLiteral(std::string(64, '9')));
    EXPECT_FALSE(IsBcdLiteral(std::string(65, '9')));
    for (const char* bad : {"", ".", "1e3", "1.2.3", "abc"}) EXPECT_FALSE(IsBcdLiteral(bad)) << bad;
}

TEST(ValueLiterals, BcdRecordsKeepOnlyTheSignificantDigits) {
    struct TCase {
        std::string text;
        std::vector<std::uint8_t> leadingBytes;  // precision, sign and places, digit pairs
    };
    // " -012.50 " drops the leading and the trailing zero and keeps 1, 2 and 5: precision 3, 0x81
    // for negative with one place, then 0x12 and 0x50, the last digit padded with 0.
    const TCase cases[] = {
        {" -012.50 ", {3, 0x81, 0x12, 0x50}},
        {"+7", {1, 0x00, 0x70}},
        {"-0.000", {0, 0x00}},  // zero has no sign
        {".5", {1, 0x01, 0x50}},
        {std::string(64, '9'), {64, 0x00, 0x99}},
        {"." + std::string(63, '1'), {63, 63, 0x11}},
    };
    for (const TCase& c : cases) {
        const auto bcd = ParseBcdLiteral(c.text);
        ASSERT_TRUE(bcd) << c.text;
        EXPECT_EQ(std::vector<std::uint8_t>(bcd->begin(), bcd->begin() + c.leadingBytes.size()), c.leadingBytes)
            << c.text;
    }
    // -12.5 becomes -125000, that is, the value scaled by 10000.
    EXPECT_EQ(BcdToCurrency(ParseBcdLiteral("-12.5")->data()), -125000);
    // 64 significant fraction digits have no place in the record.
    EXPECT_FALSE(ParseBcdLiteral("." + std::string(64, '1')));
}

}  // namespace
}  // namespace strata
