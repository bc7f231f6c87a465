// Dates: the calendar, the records' day numbers and the short date format both ways.
#include "framework/data/DatabaseError.h"
#include "tests/framework/ErrorText.h"
#include "framework/data/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace framework {
namespace {

using testing::ErrorOf;

// Sets the short date format for one test and puts the old one back.
class TDateFormatScope {
public:
    // saved_ is copied from the current settings in the initializer, before the body replaces
    // them, so the destructor has the old format to put back.
    TDateFormatScope(std::string format, char separator) : saved_(DateFormatSettings()) {
        DateFormatSettings() = {std::move(format), separator};
    }
    // A copy would restore the same saved settings a second time when it was destroyed.
    TDateFormatScope(const TDateFormatScope&) = delete;
    TDateFormatScope& operator=(const TDateFormatScope&) = delete;
    ~TDateFormatScope() { DateFormatSettings() = saved_; }

private:
    TDateFormatSettings saved_;
};

// Day 1 is 1 January of year 1. Day 693594 is TDateTime's zero, which EncodeDate gives for 30
// December 1899.
TEST(DayNumbers, CountFromTheFirstOfJanuaryOfYearOneAndMeetTDateTimeAtItsZero) {
    EXPECT_EQ(DateTimeToDayNumber(0), 693594);
    EXPECT_EQ(DayNumberToDateTime(693594), 0);
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(DateTimeToDayNumber(EncodeDate(1, 1, 1)), 1);
    EXPECT_EQ(DayNumberToDateTime(1), EncodeDate(1, 1, 1));
    EXPECT_EQ(DateTimeToDayNumber(EncodeDate(9999, 12, 31)), 3652059);
    // TDateTime counts whole days from that zero, so 22 March 1984 is 30763.
    EXPECT_EQ(EncodeDate(1984, 3, 22), 30763);
}

TEST(DayNumbers, TakeTheDatePartTruncatedTowardsZero) {
    // Only the date part is kept: 0.75 truncates to 0, giving day 693594.
    EXPECT_EQ(DateTimeToDayNumber(0.75), 693594);
    EXPECT_EQ(DateTimeToDayNumber(-0.5), 693594);  // 30 December 1899 at noon
    // Truncation goes towards zero rather than down: -1.5 becomes -1, giving 693593, where a floor
    // would give 693592.
    EXPECT_EQ(DateTimeToDayNumber(-1.5), 693593);
    EXPECT_EQ(DateTimeToDayNumber(EncodeDate(9999, 12, 31) + 0.99), 3652059);
}

// The result is an optional, left empty for values before 1 January 1 or after 31 December 9999,
// and for NaN and infinities.
TEST(DayNumbers, NothingOutsideTheValidDates) {
    for (const double value : {EncodeDate(1, 1, 1) - 1, EncodeDate(9999, 12, 31) + 1, 1e300, -1e300,
                               std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(DateTimeToDayNumber(value).has_value()) << value;
    }
}

TEST(EncodeDate, RoundTripsThroughDecodeDate) {
    // The list covers the first and last valid dates, TDateTime's zero, the day after February in
    // 1900, which is not a leap year, and 29 February 2000, which is.
    const TDateParts dates[] = {{1, 1, 1},     {1899, 12, 30}, {1900, 3, 1},  {1984, 3, 22},
                                {2000, 2, 29}, {2024, 12, 31}, {9999, 12, 31}};
    for (const TDateParts& date : dates) {
        const TDateParts decoded = DecodeDate(EncodeDate(date.Year, date.Month, date.Day));
        EXPECT_EQ(decoded.Year, date.Year);
        EXPECT_EQ(decoded.Month, date.Month);
        EXPECT_EQ(decoded.Day, date.Day);
    }
    // The fraction of a day never moves the decoded day.
    const TDateParts noon = DecodeDate(EncodeDate(1984, 3, 22) + 0.5);
    EXPECT_EQ(noon.Day, 22);
}

TEST(EncodeDate, RefusesDatesTheCalendarDoesNotHave) {
    // The invalid dates are 29 February in 1900, days past the end of their month, years 0, 10000
    // and negative, months 0 and 13, and days 0 and 32.
    const TDateParts invalid[] = {{1900, 2, 29}, {1984, 2, 30}, {1984, 4, 31}, {0, 1, 1},    {10000, 1, 1},
                                  {-5, 1, 1},    {1984, 0, 1},  {1984, 13, 1}, {1984, 1, 0}, {1984, 1, 32}};
    for (const TDateParts& date : invalid) {
        EXPECT_THROW(EncodeDate(date.Year, date.Month, date.Day), EDatabaseError)
            << date.Year << "-" << date.Month << "-" << date.Day;
    }
    EXPECT_EQ(ErrorOf([] { EncodeDate(1984, 2, 31); }), "Invalid date: year 1984, month 2, day 31");
}

TEST(DecodeDate, RefusesValuesOutsideTheValidDates) {
    EXPECT_EQ(ErrorOf([] { DecodeDate(EncodeDate(1, 1, 1) - 1); }), "Date value out of range");
    // DateToStr refuses NaN with the same range message as DecodeDate.
    EXPECT_EQ(ErrorOf([] { DateToStr(std::numeric_limits<double>::quiet_NaN()); }), "Date value out of range");
}

TEST(Today, IsADateWithoutTime) {
    const TDateTime today = Date();
    EXPECT_EQ(today, std::trunc(today));
    // This check depends on the machine's clock reading a year of 2024 or later.
    EXPECT_GE(DecodeDate(today).Year, 2024);
}

TEST(DateToStr, WritesTheShortDateFormat) {
    // The default format pads day and month to two digits and the year to four digits, joined by
    // dots, so year 5 is written as 0005.
    EXPECT_EQ(DateToStr(EncodeDate(1984, 3, 22)), "22.03.1984");
    EXPECT_EQ(DateToStr(EncodeDate(1984, 3, 22) + 0.9), "22.03.1984");
    EXPECT_EQ(DateToStr(EncodeDate(5, 1, 2)), "02.01.0005");
    {
        TDateFormatScope american("m/d/yy", '/');
        // Single letters in "m/d/yy" mean no padding, and yy keeps the last two digits of the
        // year: 5 March 2007 becomes 3/5/07.
        EXPECT_EQ(DateToStr(EncodeDate(2007, 3, 5)), "3/5/07");
    }
    {
        // The characters between the parts do not matter: the separator joins them.
        TDateFormatScope iso("YYYY mm DD", '-');
        // Upper-case letters name the parts just as lower-case ones do.
        EXPECT_EQ(DateToStr(EncodeDate(1984, 3, 22)), "1984-03-22");
    }
}

TEST(StrToDate, ReadsDayMonthAndYearInTheFormatsOrder) {
    // The accepted forms include one- or two-digit days and months, four-digit years, and a
    // two-digit year: "84" is read as 1984 under the current-year rule.
    const struct {
        const char* text;
        TDateParts date;
    } cases[] = {
        {"22.03.1984", {1984, 3, 22}}, {"1.3.1984", {1984, 3, 1}},   {"01.3.1984", {1984, 3, 1}},
        {"9.12.2000", {2000, 12, 9}},  {"29.02.2000", {2000, 2, 29}}, {"31.12.9999", {9999, 12, 31}},
        {"22.03.84", {1984, 3, 22}},   {"1.1.0001", {1, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrToDate(c.text), EncodeDate(c.date.Year, c.date.Month, c.date.Day)) << c.text;
    }
    // With the format and separator switched to year-month-day with '-', the dotted text fails
    // because its separator no longer matches.
    TDateFormatScope iso("yyyy-mm-dd", '-');
    EXPECT_EQ(StrToDate("1984-3-22"), EncodeDate(1984, 3, 22));
    EXPECT_THROW(StrToDate("22.03.1984"), EDatabaseError);
}

TEST(StrToDate, RejectsEverythingElseQuotingTheText) {
    // The rejected texts cover impossible dates, missing or extra parts, blanks anywhere, other
    // separators, a letter O for a zero, signs, zero parts, three-digit days or months, and years
    // of one, three or five digits.
    for (const char* text : {"31.02.1984", "29.02.1900", "22.03", "22", "", "aa.bb.cccc", "22.O3.1984",
                             " 22.03.1984", "22.03.1984 ", "22. 03.1984", "22.03.1984.", "22..1984", "22.03.",
                             ".03.1984", "22/03/1984", "123.03.1984", "22.003.1984", "22.03.984", "22.03.19845",
                             "22.03.1", "+1.03.1984", "-1.03.1984", "00.03.1984", "22.00.1984", "22.13.1984",
                             "22.03.0000", "22.03.19.84"}) {
        try {
            StrToDate(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EDatabaseError& error) {
            // The text is quoted exactly as given, including leading or trailing blanks.
            EXPECT_EQ(error.Message(), "'" + std::string(text) + "' is not a valid date");
        }
    }
}

TEST(StrToDate, TakesATwoDigitYearAsTheLatestNotAfterThisYear) {
    const int thisYear = DecodeDate(Date()).Year;
    // Pads to two digits, so 2005 gives "05".
    const auto twoDigits = [](int year) { return (year % 100 < 10 ? "0" : "") + std::to_string(year % 100); };
    EXPECT_EQ(DecodeDate(StrToDate("01.01." + twoDigits(thisYear))).Year, thisYear);
    // Next year's digits cannot be a future date, so they fall back a century. If this year were
    // 2025, "26" would give 1926, which is 2025 - 99.
    EXPECT_EQ(DecodeDate(StrToDate("01.01." + twoDigits(thisYear + 1))).Year, thisYear - 99);
    EXPECT_EQ(DecodeDate(StrToDate("01.01." + twoDigits(thisYear - 1))).Year, thisYear - 1);
}

TEST(ShortDateFormat, AFormatWithoutAllThreePartsIsRefusedBothWays) {
    // The formats tested lack the year, repeat the day, repeat the day in place of the month, or
    // are empty.
    for (const char* format : {"dd.mm", "dd.mm.yyyy.dd", "dd.dd.yyyy", ""}) {
        TDateFormatScope broken(format, '.');
        const std::string expected =
            "The short date format '" + std::string(format) + "' does not name the day, month and year once each";
        // The lambdas capture nothing; the broken format reaches them only through the settings
        // installed by the scope.
        EXPECT_EQ(ErrorOf([] { StrToDate("22.03.1984"); }), expected);
        EXPECT_EQ(ErrorOf([] { DateToStr(0); }), expected);
    }
}

}  // namespace
}  // namespace framework
