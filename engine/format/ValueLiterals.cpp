/*
 * Parses field value literals (dates, times, date-times, booleans, integers, floats and BCD
 * numbers) into the values the engine stores. Each returns nullopt unless the whole blank-trimmed
 * text fits the syntax. TLiteralReader walks a string_view and consumes only what each Take call
 * accepts. The date, time and date-time parsers run one Take function through Whole, which demands
 * that nothing is left over. The numeric parsers settle the syntax with the reader first, then
 * convert with from_chars or pack the digits by hand.
 */
#include "engine/format/ValueLiterals.h"

#include "engine/format/DateTimeValues.h"
#include "support/Bcd.h"
#include "support/EngineText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace strata {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the text left to right; each Take... consumes what it accepts and nothing otherwise.
class TLiteralReader {
public:
    explicit TLiteralReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return text_.empty(); }

    bool TakeChar(char c) {
        if (text_.empty() || text_.front() != c) return false;
        text_.remove_prefix(1);
        return true;
    }

    // minDigits to maxDigits decimal digits as a number.
    std::optional<int> TakeNumber(std::size_t minDigits, std::size_t maxDigits) {
        // Counts at most maxDigits digits, so the text "20245" read as a year takes 2024 and
        // leaves the 5. With fewer than minDigits digits, the text is left as it was.
        std::size_t count = 0;
        while (count < text_.size() && count < maxDigits && IsDigit(text_[count])) ++count;
        if (count < minDigits) return std::nullopt;
        int value = 0;
        // This fits an int, since the callers here ask for at most 4 digits.
        for (std::size_t i = 0; i < count; ++i) value = value * 10 + (text_[i] - '0');
        text_.remove_prefix(count);
        return value;
    }

    // The number of digits taken.
    std::size_t TakeDigits() {
        // Takes any number of digits and only counts them; the numeric parsers convert the value
        // later.
        std::size_t count = 0;
        while (count < text_.size() && IsDigit(text_[count])) ++count;
        text_.remove_prefix(count);
        return count;
    }

    std::size_t TakeBlanks() {
        std::size_t count = 0;
        while (count < text_.size() && IsBlank(text_[count])) ++count;
        text_.remove_prefix(count);
        return count;
    }

    bool TakeWord(std::string_view word) {
        // A prefix match ignoring ASCII case, so "pm" and "Pm" are both taken as PM.
        if (text_.size() < word.size() || !EqualsIgnoringAsciiCase(text_.substr(0, word.size()), word)) return false;
        text_.remove_prefix(word.size());
        return true;
    }

    bool TakeSign() { return TakeChar('-') || TakeChar('+'); }

    std::string_view Rest() const { return text_; }

private:
    std::string_view text_;
};

std::optional<std::int32_t> TakeDate(TLiteralReader& reader) {
    // The format is year, month and day with '-' between them; the year has 1 to 4 digits and the
    // month and day 1 or 2, so "2024-3-7" is accepted. No range is checked here.
    const auto year = reader.TakeNumber(1, 4);
    if (!year || !reader.TakeChar('-')) return std::nullopt;
    const auto month = reader.TakeNumber(1, 2);
    if (!month || !reader.TakeChar('-')) return std::nullopt;
    const auto day = reader.TakeNumber(1, 2);
    if (!day) return std::nullopt;
    return EncodeDayNumber(*year, *month, *day);
}

std::optional<std::int32_t> TakeTime(TLiteralReader& reader) {
    auto hour = reader.TakeNumber(1, 2);
    if (!hour || !reader.TakeChar(':')) return std::nullopt;
    const auto minute = reader.TakeNumber(1, 2);
    if (!minute) return std::nullopt;
    // Seconds and milliseconds default to 0, so "9:05" is 9:05:00.000; milliseconds may only
    // follow seconds.
    std::optional<int> second = 0;
    std::optional<int> millisecond = 0;
    if (reader.TakeChar(':')) {
        second = reader.TakeNumber(1, 2);
        if (!second) return std::nullopt;
        if (reader.TakeChar('.')) {
            millisecond = reader.TakeNumber(1, 3);
            if (!millisecond) return std::nullopt;
        }
    }
    // Blanks before AM or PM are optional: "9:05pm" and "9:05 PM" both take the suffix.
    reader.TakeBlanks();
    const bool morning = reader.TakeWord("AM");
    if (morning || reader.TakeWord("PM")) {
        // With a suffix, the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 3 PM
        // becomes 15.
        if (*hour < 1 || *hour > 12) return std::nullopt;
        *hour = *hour % 12 + (morning ? 0 : 12);
    }
    return EncodeTimeOfDay(*hour, *minute, *second, *millisecond);
}

template <typename T>
std::optional<T> Whole(std::string_view text, std::optional<T> (*take)(TLiteralReader&)) {
    // Trims the text, runs one Take function and refuses anything left over, so "2024-01-02x"
    // fails.
    TLiteralReader reader(TrimBlanks(text));
    const auto value = take(reader);
    if (!value || !reader.AtEnd()) return std::nullopt;
    return value;
}

std::optional<double> TakeDateTime(TLiteralReader& reader) {
    const auto day = TakeDate(reader);
    // At least one blank must separate the date from the time.
    if (!day || reader.TakeBlanks() == 0) return std::nullopt;
    const auto time = TakeTime(reader);
    if (!time) return std::nullopt;
    // The day number times the milliseconds in a day, plus the time value, held as a double.
    return static_cast<double>(*day) * MillisecondsPerDay + *time;
}

}  // namespace

std::optional<std::int32_t> ParseDateLiteral(std::string_view text) { return Whole<std::int32_t>(text, TakeDate); }

std::optional<std::int32_t> ParseTimeLiteral(std::string_view text) { return Whole<std::int32_t>(text, TakeTime); }

std::optional<double> ParseDateTimeLiteral(std::string_view text) { return Whole<double>(text, TakeDateTime); }

std::optional<bool> ParseBooleanLiteral(std::string_view text) {
    const std::string_view value = TrimBlanks(text);
    if (EqualsIgnoringAsciiCase(value, "TRUE")) return true;
    if (EqualsIgnoringAsciiCase(value, "FALSE")) return false;
    return std::nullopt;
}

std::optional<std::int64_t> ParseIntegerLiteral(std::string_view text, std::int64_t minimum, std::int64_t maximum) {
    std::string_view value = TrimBlanks(text);
    TLiteralReader reader(value);
    // The syntax is an optional sign and at least one digit with nothing after: "+42" and "-7"
    // pass, while "4 2" and "0x10" do not.
    reader.TakeSign();
    if (reader.TakeDigits() == 0 || !reader.AtEnd()) return std::nullopt;
    // from_chars takes no leading '+'; the syntax is settled above, so it only converts.
    if (value.front() == '+') value.remove_prefix(1);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // Numbers beyond int64 make from_chars report an error and are refused, just like those
    // outside minimum to maximum.
    if (error != std::errc{} || end != value.data() + value.size() || number < minimum || number > maximum)
        return std::nullopt;
    return number;
}

std::optional<double> ParseFloatLiteral(std::string_view text) {
    const std::string_view value = TrimBlanks(text);
    TLiteralReader reader(value);
    const bool negative = reader.TakeChar('-');
    if (!negative) reader.TakeChar('+');
    // Digits may appear on either side of the point, but at least one is needed: "5.", ".5" and
    // "5" pass, while "." does not.
    std::size_t digits = reader.TakeDigits();
    if (reader.TakeChar('.')) digits += reader.TakeDigits();
    if (digits == 0) return std::nullopt;
    // An exponent needs digits: "1e" fails and "1E+3" passes.
    if (reader.TakeChar('E') || reader.TakeChar('e')) {
        reader.TakeSign();
        if (reader.TakeDigits() == 0) return std::nullopt;
    }
    if (!reader.AtEnd()) return std::nullopt;
    // from_chars takes no leading '+'; the syntax is settled above, so it only converts.
    std::string_view number = value;
    if (number.front() == '+') number.remove_prefix(1);
    double result = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    // Results outside the range of a double, such as "1e999", are refused.
    if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(result)) return std::nullopt;
    return result;
}

std::optional<std::array<std::uint8_t, BcdRecordSize>> ParseBcdLiteral(std::string_view text) {
    const std::string_view value = TrimBlanks(text);
    TLiteralReader reader(value);
    const bool negative = reader.TakeChar('-');
    if (!negative) reader.TakeChar('+');
    // The position in the trimmed text where the whole digits begin, after any sign.
    const std::size_t wholeStart = value.size() - reader.Rest().size();
    const std::size_t wholeDigits = reader.TakeDigits();
    std::size_t fractionDigits = 0;
    if (reader.TakeChar('.')) fractionDigits = reader.TakeDigits();
    // The MaxBcdDigits limit applies before zeros are dropped, so leading and trailing zeros count
    // toward it.
    if (wholeDigits + fractionDigits == 0 || wholeDigits + fractionDigits > static_cast<std::size_t>(MaxBcdDigits) ||
        !reader.AtEnd())
        return std::nullopt;

    std::string_view whole = value.substr(wholeStart, wholeDigits);
    std::string_view fraction = value.substr(wholeStart + wholeDigits + (fractionDigits > 0 ? 1 : 0), fractionDigits);
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    // Leading zeros of the whole part and trailing zeros of the fraction are dropped, and the
    // places left must not exceed BcdMaxPlaces: "-012.340" keeps the whole part "12" and the
    // fraction "34".
    if (fraction.size() > BcdMaxPlaces) return std::nullopt;

    std::array<std::uint8_t, BcdRecordSize> bcd{};
    const std::string digits = std::string(whole) + std::string(fraction);
    // No digits left is the value 0, which precision 0 stands for.
    bcd[0] = static_cast<std::uint8_t>(digits.size());
    // Byte 1 holds the number of places plus the negative bit; a value with no digits left, such
    // as "-0.00", is stored without the bit.
    bcd[1] = static_cast<std::uint8_t>((negative && !digits.empty() ? BcdNegativeBit : 0) | fraction.size());
    // Digits are packed two to a byte from byte 2, the first digit in the high nibble: "-012.340"
    // gives the bytes 4, BcdNegativeBit|2, 0x12 and 0x34.
    for (std::size_t k = 0; k < digits.size(); ++k) {
        const auto digit = static_cast<std::uint8_t>(digits[k] - '0');
        bcd[2 + k / 2] |= k % 2 == 0 ? static_cast<std::uint8_t>(digit << 4) : digit;
    }
    return bcd;
}

bool IsBcdLiteral(std::string_view text) { return ParseBcdLiteral(text).has_value(); }

}  // namespace strata
