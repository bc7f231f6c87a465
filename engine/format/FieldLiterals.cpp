#include "engine/format/FieldLiterals.h"

#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldValues.h"
#include "support/EngineText.h"
#include "support/FieldTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace strata {

namespace {

template <typename T>
std::optional<TFieldLiteralValue> IntegerOf(std::string_view text) {
    const auto value =
        ParseIntegerLiteral(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (!value) return std::nullopt;
    return TFieldLiteralValue{*value};
}

template <typename T>
std::optional<TFieldLiteralValue> Widened(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    if constexpr (std::is_same_v<T, double>) {
        return TFieldLiteralValue{*value};
    } else {
        return TFieldLiteralValue{std::int64_t{*value}};
    }
}

}  // namespace

TLiteralNow LocalLiteralNow() {
    const double now = LocalNowAsDateTime();
    const double day = std::floor(now);
    // Rounding may reach the next midnight; the time of day stays inside its day.
    const auto milliseconds = static_cast<std::int32_t>(
        std::min<double>(std::llround((now - day) * MillisecondsPerDay), MillisecondsPerDay - 1));
    return {static_cast<std::int32_t>(day) + DateTimeDayNumberDelta, milliseconds};
}

std::optional<TFieldLiteralValue> ParseFieldLiteral(std::uint8_t dataType, std::string_view text,
                                                    const TLiteralNow& now) {
    const std::string_view word = TrimBlanks(text);
    const bool currentDate = EqualsIgnoringAsciiCase(word, "CURRENT_DATE");
    const bool currentTime = EqualsIgnoringAsciiCase(word, "CURRENT_TIME");
    const bool currentTimestamp = EqualsIgnoringAsciiCase(word, "CURRENT_TIMESTAMP");
    switch (dataType) {
        case dtDate:
            if (currentDate) return TFieldLiteralValue{std::int64_t{now.DayNumber}};
            return Widened(ParseDateLiteral(text));
        case dtTime:
            if (currentTime) return TFieldLiteralValue{std::int64_t{now.MillisecondsOfDay}};
            return Widened(ParseTimeLiteral(text));
        case dtTimeStamp: {
            if (currentTimestamp) return TFieldLiteralValue{EncodeTimeStamp(now.DayNumber, now.MillisecondsOfDay)};
            if (currentDate) return TFieldLiteralValue{EncodeTimeStamp(now.DayNumber, 0)};
            if (currentTime) return TFieldLiteralValue{EncodeTimeStamp(0, now.MillisecondsOfDay)};
            if (const auto dateTime = ParseDateTimeLiteral(text)) return TFieldLiteralValue{*dateTime};
            if (const auto date = ParseDateLiteral(text)) return TFieldLiteralValue{EncodeTimeStamp(*date, 0)};
            if (const auto time = ParseTimeLiteral(text)) return TFieldLiteralValue{EncodeTimeStamp(0, *time)};
            return std::nullopt;
        }
        case dtBoolean: {
            const auto value = ParseBooleanLiteral(text);
            if (!value) return std::nullopt;
            return TFieldLiteralValue{std::int64_t{*value ? 1 : 0}};
        }
        case dtSmallInt: return IntegerOf<std::int16_t>(text);
        case dtInteger: return IntegerOf<std::int32_t>(text);
        case dtWord: return IntegerOf<std::uint16_t>(text);
        case dtLargeInt: return IntegerOf<std::int64_t>(text);
        case dtFloat: return Widened(ParseFloatLiteral(text));
        case dtBcd: {
            const auto value = ParseBcdLiteral(text);
            if (!value) return std::nullopt;
            return TFieldLiteralValue{*value};
        }
        default: return TFieldLiteralValue{std::string(text)};  // strings, bytes, types without literals
    }
}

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
            } else if (field.DataType == dtString) {
                PutStringValue(record, field, languageID, sortID, each);
            }
        },
        value);
}

}  // namespace strata
