/*
 * Turns the literal text of a field definition into a typed value, and writes such values into
 * records. ParseFieldLiteral looks up the row for the type code and calls the reader stored in
 * that row. The text reader keeps the text as it is. The other readers check for the
 * present-moment keywords where their type allows them, then pass the text to the value parsers
 * and wrap the result in the shared variant. The moment arrives as an argument, captured by
 * LocalLiteralNow, and is not read during the parse. PutFieldLiteralValue picks a record writer by
 * the alternative the variant holds.
 */
#include "engine/format/FieldLiterals.h"

#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldTypeTraits.h"
#include "engine/format/FieldValues.h"
#include "support/EngineText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace strata {

namespace {

// Puts a parser's result into the variant. A double stays a double. Every other T is
// brace-initialized to int64, which does not compile for a T that would narrow. An empty optional
// stays empty.
template <typename T>
std::optional<TFieldLiteralValue> Widened(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    if constexpr (std::is_same_v<T, double>) {
        return TFieldLiteralValue{*value};
    } else {
        return TFieldLiteralValue{std::int64_t{*value}};
    }
}

// Surrounding blanks are ignored and ASCII letters match in any case, so " current_date " counts
// as CURRENT_DATE.
bool IsKeyword(std::string_view text, std::string_view keyword) {
    return EqualsIgnoringAsciiCase(TrimBlanks(text), keyword);
}

}  // namespace

// The whole part of LocalNowAsDateTime is taken as the day and the fraction as the time of day.
// For example, a value of d + 0.5 gives day d and 0.5 × MillisecondsPerDay milliseconds, rounded.
TLiteralNow LocalLiteralNow() {
    const double now = LocalNowAsDateTime();
    const double day = std::floor(now);
    // Rounding may reach the next midnight; the time of day stays inside its day.
    const auto milliseconds = static_cast<std::int32_t>(
        std::min<double>(std::llround((now - day) * MillisecondsPerDay), MillisecondsPerDay - 1));
    // Adding DateTimeDayNumberDelta moves the day onto the day numbering that date fields store.
    return {static_cast<std::int32_t>(day) + DateTimeDayNumberDelta, milliseconds};
}

// The moment is ignored and the text is kept as given, inner and outer blanks included.
std::optional<TFieldLiteralValue> ParseTextFieldLiteral(std::string_view text, const TLiteralNow&) {
    return TFieldLiteralValue{std::string(text)};
}

std::optional<TFieldLiteralValue> ParseDateFieldLiteral(std::string_view text, const TLiteralNow& now) {
    // The keyword is checked before the date parser runs, so CURRENT_DATE yields the day of the
    // given moment instead of a parse failure.
    if (IsKeyword(text, "CURRENT_DATE")) return TFieldLiteralValue{std::int64_t{now.DayNumber}};
    return Widened(ParseDateLiteral(text));
}

std::optional<TFieldLiteralValue> ParseTimeFieldLiteral(std::string_view text, const TLiteralNow& now) {
    // As for dates: CURRENT_TIME yields the milliseconds of the given moment before any parsing is
    // tried.
    if (IsKeyword(text, "CURRENT_TIME")) return TFieldLiteralValue{std::int64_t{now.MillisecondsOfDay}};
    return Widened(ParseTimeLiteral(text));
}

// Each reading is tried in turn and the first that succeeds wins. The order is the three keywords,
// then a full date-time, then a date alone at midnight, then a time alone on day 0. For example, a
// time of t milliseconds gives EncodeTimeStamp(0, t), which is t.
std::optional<TFieldLiteralValue> ParseTimeStampFieldLiteral(std::string_view text, const TLiteralNow& now) {
    if (IsKeyword(text, "CURRENT_TIMESTAMP"))
        return TFieldLiteralValue{EncodeTimeStamp(now.DayNumber, now.MillisecondsOfDay)};
    if (IsKeyword(text, "CURRENT_DATE")) return TFieldLiteralValue{EncodeTimeStamp(now.DayNumber, 0)};
    if (IsKeyword(text, "CURRENT_TIME")) return TFieldLiteralValue{EncodeTimeStamp(0, now.MillisecondsOfDay)};
    // The order decides which reading wins when more than one parser would accept the text.
    if (const auto dateTime = ParseDateTimeLiteral(text)) return TFieldLiteralValue{*dateTime};
    if (const auto date = ParseDateLiteral(text)) return TFieldLiteralValue{EncodeTimeStamp(*date, 0)};
    if (const auto time = ParseTimeLiteral(text)) return TFieldLiteralValue{EncodeTimeStamp(0, *time)};
    return std::nullopt;
}

// True becomes 1 and false becomes 0, in the int64 alternative that PutIntegerValue writes into a
// Flag16 field.
std::optional<TFieldLiteralValue> ParseBooleanFieldLiteral(std::string_view text, const TLiteralNow&) {
    const auto value = ParseBooleanLiteral(text);
    if (!value) return std::nullopt;
    return TFieldLiteralValue{std::int64_t{*value ? 1 : 0}};
}

// T's own limits are passed to the parser, so the accepted range is that of the stored width, for
// example 0 to 65535 for std::uint16_t. The result is widened to int64.
template <typename T>
std::optional<TFieldLiteralValue> ParseIntegerFieldLiteral(std::string_view text, const TLiteralNow&) {
    return Widened(ParseIntegerLiteral(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// These are explicit instantiations. The type table stores pointers to these four functions, and
// the template is defined only in this file.
template std::optional<TFieldLiteralValue> ParseIntegerFieldLiteral<std::int16_t>(std::string_view, const TLiteralNow&);
template std::optional<TFieldLiteralValue> ParseIntegerFieldLiteral<std::uint16_t>(std::string_view,
                                                                                   const TLiteralNow&);
template std::optional<TFieldLiteralValue> ParseIntegerFieldLiteral<std::int32_t>(std::string_view, const TLiteralNow&);
template std::optional<TFieldLiteralValue> ParseIntegerFieldLiteral<std::int64_t>(std::string_view, const TLiteralNow&);

std::optional<TFieldLiteralValue> ParseFloatFieldLiteral(std::string_view text, const TLiteralNow&) {
    return Widened(ParseFloatLiteral(text));
}

// The packed BCD record is returned whole, as the TBcdRecord alternative that PutBytesValue copies
// byte for byte.
std::optional<TFieldLiteralValue> ParseBcdFieldLiteral(std::string_view text, const TLiteralNow&) {
    const auto value = ParseBcdLiteral(text);
    if (!value) return std::nullopt;
    return TFieldLiteralValue{*value};
}

// Codes without a row of their own get row 0's reader, so their text comes back unchanged.
std::optional<TFieldLiteralValue> ParseFieldLiteral(std::uint8_t dataType, std::string_view text,
                                                    const TLiteralNow& now) {
    return FieldTypeTraits(dataType).ParseLiteral(text, now);
}

// The alternative held picks the writer: int64 goes to PutIntegerValue, double to PutFloatValue,
// and the BCD record to PutBytesValue. Those writers throw when the field's form does not match,
// so an int64 put into a Double field throws. The value must therefore come from parsing the same
// field's type. A string is written only when the form is Text; for any other form it is dropped
// without an error.
void PutFieldLiteralValue(std::span<std::uint8_t> record, const TFieldDefinition& field, std::uint16_t languageID,
                          std::uint16_t sortID, const TFieldLiteralValue& value) {
    std::visit(
        [&]<typename T>(const T& each) {
            if constexpr (std::is_same_v<T, std::int64_t>) {
                PutIntegerValue(record, field, each);
            } else if constexpr (std::is_same_v<T, double>) {
                PutFloatValue(record, field, each);
            } else if constexpr (std::is_same_v<T, TBcdRecord>) {
                PutBytesValue(record, field, each);
            } else if (FieldTypeTraits(field.DataType).Form == TValueForm::Text) {
                PutStringValue(record, field, languageID, sortID, each);
            }
        },
        value);
}

}  // namespace strata
