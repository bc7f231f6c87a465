/*
 * Converts values between kinds for ConvertValue. A null stays null, and otherwise the target kind
 * picks the path: text goes to the parsers of the literal forms, numbers go to NumberToNumber and
 * calendar values go through their parts. RefuseText turns bad text into an error or a failed
 * conversion. Every failed path leaves out as a null of the target data type.
 */
#include "engine/expressions/ValueConversion.h"

#include "engine/expressions/CalendarParts.h"
#include "engine/expressions/ExpressionErrors.h"
#include "engine/expressions/ExpressionValues.h"
#include "engine/expressions/ScratchTokens.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/format/FieldValues.h"
#include "engine/format/ValueLiterals.h"
#include "support/FieldTypes.h"

#include <cmath>
#include <limits>
#include <string>

namespace strata {

namespace {

using enum TValueKind;

// Refuses text that is no value of the type: an error with the errors, else a failed conversion.
bool RefuseText(const TExpressionErrors* errors, const char* what, std::string_view text, TExpToken& out,
                std::uint8_t dataType) {
    if (errors != nullptr) RaiseExpressionError(*errors, "'" + std::string(text) + "' is not a valid " + what);
    SetNull(out, dataType);
    return false;
}

bool NumberToNumber(const TExpToken& number, const TValueType& type, TExpToken& out) {
    // A float or packed-decimal target always converts. An integer target truncates a fraction
    // toward zero and fails outside about ±9.2e18 or outside the target type's range.
    switch (KindOf(type.DataType, type.SubType)) {
        case Float:
            SetFloat(out, FloatOf(number), dtFloat, type.SubType);
            return true;
        case Bcd:
            out.Precision = type.Precision;
            SetCurrency(out, CurrencyOf(number), type.Scale);
            return true;
        default: {
            std::int64_t value = 0;
            if (KindOf(number) == Integer) {
                value = IntegerOf(number);
            } else {
                // The ±9.2e18 bound keeps the cast inside the int64 range, and the negated test
                // also rejects NaN; 3.9 becomes 3 and -3.9 becomes -3.
                const double real = std::trunc(FloatOf(number));
                if (!(real >= -9.2e18 && real <= 9.2e18)) break;
                value = static_cast<std::int64_t>(real);
            }
            // A value inside the int64 bound can still fail here for a narrower integer type,
            // which gives a null and false.
            if (!FitsIntegerType(type.DataType, value)) break;
            SetInteger(out, type.DataType, value);
            return true;
        }
    }
    SetNull(out, type.DataType);
    return false;
}

bool TextToNumberType(std::string_view text, const TValueType& type, TExpToken& out, const TExpressionErrors* errors) {
    TScratchToken number;
    // The text is parsed once as a generic number; on failure the message names "number" whatever
    // the target type.
    if (!TextToNumber(text, *number, errors)) return RefuseText(errors, "number", text, out, type.DataType);
    if (type.DataType == dtBcd) {  // the packed decimal keeps more digits than a float
        // When the literal also parses as packed decimal, its digits go straight into the currency
        // value and the float parsed above is not used.
        if (const auto bcd = ParseBcdLiteral(text)) {
            out.Precision = type.Precision;
            SetCurrency(out, BcdToCurrency(bcd->data()), type.Scale);
            return true;
        }
    }
    // Otherwise the parsed integer or float converts like any number, so "12.7" into an integer
    // type gives 12.
    return NumberToNumber(*number, type, out);
}

bool TextToCalendar(std::string_view text, const TValueType& type, TExpToken& out, const TExpressionErrors* errors) {
    switch (type.DataType) {
        case dtDate:
            if (const auto day = ParseDateLiteral(text)) {
                SetInteger(out, dtDate, *day);
                return true;
            }
            return RefuseText(errors, "date", text, out, dtDate);
        case dtTime:
            if (const auto time = ParseTimeLiteral(text)) {
                SetInteger(out, dtTime, *time);
                return true;
            }
            return RefuseText(errors, "time", text, out, dtTime);
        default: {
            // A timestamp accepts a full date and time or a bare date, which becomes that day with
            // a time of 0 through EncodeTimeStamp.
            std::optional<double> stamp = ParseDateTimeLiteral(text);
            if (!stamp) {
                if (const auto day = ParseDateLiteral(text)) stamp = EncodeTimeStamp(*day, 0);
            }
            if (!stamp) return RefuseText(errors, "date and time", text, out, dtTimeStamp);
            SetFloat(out, *stamp, dtTimeStamp);
            return true;
        }
    }
}

bool ToText(const TExpToken& value, const TValueType& type, TExpToken& out) {
    const std::string text = ValueText(value);
    // A sized string type keeps at most DataSize - 1 characters, so DataSize 5 turns "123456" into
    // "1234"; a DataSize of 0 or less keeps the text whole.
    std::string_view kept(text);
    // A string type holds its declared characters; a memo holds any number.
    if (type.DataType == dtString && type.DataSize > 0 && kept.size() > static_cast<std::size_t>(type.DataSize - 1))
        kept = kept.substr(0, static_cast<std::size_t>(type.DataSize - 1));
    SetText(out, kept, type.SubType);
    return true;
}

bool ToBytes(const TExpToken& value, const TValueType& type, TExpToken& out) {
    std::string bytes =
        KindOf(value) == String ? std::string(TextOf(value)) : std::string(value.Value.begin(), value.Value.end());
    if (type.DataType == dtBlob) {  // a BLOB of another subtype than memo keeps the bytes as given
        SetBytes(out, bytes);
        out.DataType = dtBlob;
        out.SubType = type.SubType;
        return true;
    }
    // A fixed bytes type is padded with zero bytes or cut to DataSize, so three bytes into
    // DataSize 5 gain two zeros; a DataSize of 0 or less gives no bytes.
    bytes.resize(static_cast<std::size_t>(type.DataSize > 0 ? type.DataSize : 0), '\0');
    SetBytes(out, bytes);
    out.DataType = type.DataType;
    return true;
}

}  // namespace

bool TextToNumber(std::string_view text, TExpToken& out, const TExpressionErrors* errors) {
    // The integer parse accepts the whole int64 range. The result is an integer when it fits that
    // type, and a large integer otherwise. Only text the integer parse rejects reaches the float
    // parse.
    if (const auto integer = ParseIntegerLiteral(text, std::numeric_limits<std::int64_t>::min(),
                                                 std::numeric_limits<std::int64_t>::max())) {
        SetInteger(out, FitsIntegerType(dtInteger, *integer) ? dtInteger : dtLargeInt, *integer);
        return true;
    }
    if (const auto value = ParseFloatLiteral(text)) {
        SetFloat(out, *value);
        return true;
    }
    return RefuseText(errors, "number", text, out, dtFloat);
}

bool ConvertValue(const TExpToken& value, const TValueType& type, TExpToken& out, const TExpressionErrors* errors) {
    if (value.IsNull) {
        SetNull(out, type.DataType, type.SubType);
        return true;
    }
    const TValueKind from = KindOf(value);
    const TValueKind to = KindOf(type.DataType, type.SubType);
    const std::string_view text = from == String ? TextOf(value) : std::string_view{};
    switch (to) {
        case String: return ToText(value, type, out);
        case Integer:
        case Float:
        case Bcd:
            if (from == String) return TextToNumberType(text, type, out, errors);
            if (IsNumberKind(from)) return NumberToNumber(value, type, out);
            break;
        case Date:
        case Time:
        case TimeStamp:
            if (from == String) return TextToCalendar(text, type, out, errors);
            if (from == to) {
                CopyValue(out, value);
                return true;
            }
            if (to == TimeStamp && from == Date) {
                SetFloat(out, TimeStampOf(value), dtTimeStamp);
                return true;
            }
            // A timestamp that IsValidTimeStamp rejects falls through to a failed conversion, and
            // a timestamp reaches a timestamp only by the copy above.
            if (from == TimeStamp && IsValidTimeStamp(FloatOf(value))) {
                const TTimeStampParts parts = SplitTimeStamp(FloatOf(value));
                if (to == Date) {
                    SetInteger(out, dtDate, parts.Day);
                    return true;
                }
                if (to == Time) {
                    SetInteger(out, dtTime, parts.Milliseconds);
                    return true;
                }
            }
            break;
        case Boolean:
            if (from == Boolean) {
                SetBoolean(out, BooleanOf(value));
                return true;
            }
            if (from == String) {
                if (const auto truth = ParseBooleanLiteral(text)) {
                    SetBoolean(out, *truth);
                    return true;
                }
                return RefuseText(errors, "boolean", text, out, dtBoolean);
            }
            break;
        case Bytes:
        case Blob:
            // Only text, bytes and BLOB values convert to byte kinds; numbers and calendar values
            // fail.
            if (from == String || from == Bytes || from == Blob) return ToBytes(value, type, out);
            break;
        default: break;
    }
    // Every unsupported pair of kinds ends here: out becomes null of the target type and the
    // result is false, with no error raised even when errors are given.
    SetNull(out, type.DataType, type.SubType);
    return false;
}

}  // namespace strata
