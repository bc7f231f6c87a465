/*
 * Keeps each expression value as little-endian bytes in a token's Value and converts between that
 * form, C++ numbers and text. Readers such as IntegerOf, FloatOf and CurrencyOf choose the load by
 * DataType and widen or saturate across types, reading a too-short Value as 0. Setters turn the
 * token into a non-NULL constant, write Value and set DataSize. Strings are kept with a
 * terminating zero that DataSize counts, and BCD values pass through a 64-bit currency integer
 * with four decimal places. The text functions give the printed form of each kind, and empty text
 * for NULL.
 */
#include "engine/expressions/ExpressionValues.h"

#include "engine/expressions/CalendarParts.h"
#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/format/FieldTypeTraits.h"
#include "engine/format/FieldValues.h"
#include "engine/format/LittleEndian.h"
#include "support/FieldTypes.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace strata {

namespace {

constexpr std::int32_t BooleanSize = 2;
constexpr std::int16_t StoredTrue = -1;  // booleans of expressions are -1 true, 0 false

template <typename T>
T Load(const TExpToken& token) {
    // Zero-initialised, so a Value shorter than T, such as a NULL's empty one, reads as 0.
    TLittleEndian<T> value{};
    if (token.Value.size() >= sizeof value) std::memcpy(&value, token.Value.data(), sizeof value);
    return value;
}

template <typename T>
void Store(TExpToken& token, T value) {
    const TLittleEndian<T> stored(value);
    // Value is resized to exactly the stored width, dropping any longer earlier contents.
    token.Value.resize(sizeof stored);
    std::memcpy(token.Value.data(), &stored, sizeof stored);
}

void MakeConstant(TExpToken& token, std::uint8_t dataType, std::uint8_t subType) {
    token.NodeClass = enCONST;
    token.Operator = eoCONST;
    token.DataType = dataType;
    token.SubType = subType;
    // Every setter goes through here, so each result starts as a non-NULL constant; SetNull sets
    // IsNull afterwards.
    token.IsNull = false;
}

// A double as an integer, cut toward zero and held to the range of int64.
std::int64_t SaturatingInteger(double value) {
    // The bounds sit just inside int64's range, so the cast below never overflows; NaN reads as 0
    // and infinities saturate.
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t SaturatingCurrency(double value) {
    // Rounds to the nearest currency unit, with halves going away from zero, before saturating.
    return SaturatingInteger(std::round(value * static_cast<double>(CurrencyScale)));
}

std::string Digits(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string CurrencyText(std::int64_t currency, std::uint8_t scale) {
    const bool negative = currency < 0;
    // The unsigned negation gives the magnitude even for the smallest int64.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(currency) : currency;
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / CurrencyScale);
    // Fraction digits are cut, not rounded: with four stored places, -12345 at scale 2 prints
    // "-1.23".
    const int places = scale > 4 ? 4 : scale;
    if (places > 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, "%04llu", static_cast<unsigned long long>(magnitude % CurrencyScale));
        text += '.';
        text.append(fraction, static_cast<std::size_t>(places));
    }
    return text;
}

}  // namespace

TValueKind KindOf(std::uint8_t dataType, std::uint8_t subType) {
    switch (dataType) {
        case dtNone: return TValueKind::NullConstant;
        case dtString: return TValueKind::String;
        case dtDate: return TValueKind::Date;
        case dtTime: return TValueKind::Time;
        case dtTimeStamp: return TValueKind::TimeStamp;
        case dtBoolean: return TValueKind::Boolean;
        case dtBytes:
        case dtVarBytes: return TValueKind::Bytes;
        case dtSmallInt:
        case dtInteger:
        case dtWord:
        case dtLargeInt: return TValueKind::Integer;
        case dtFloat: return TValueKind::Float;
        case dtBcd: return TValueKind::Bcd;
        // A memo BLOB computes as a string; every other BLOB is its own kind.
        case dtBlob: return subType == stMemo ? TValueKind::String : TValueKind::Blob;
        default: return TValueKind::Other;
    }
}

bool IsMemo(const TExpToken& token) { return token.DataType == dtBlob && token.SubType == stMemo; }

std::int32_t FixedValueSize(std::uint8_t dataType) {
    const TFieldTypeTraits& traits = FieldTypeTraits(dataType);
    // A BLOB's value is its text or bytes, not the reference a record keeps; a type the
    // expressions do not compute with (the raw ones) has no value to size.
    if (traits.IsBlob || KindOf(dataType, 0) == TValueKind::Other) return 0;
    return traits.FixedSize;
}

std::int64_t IntegerOf(const TExpToken& token) {
    switch (token.DataType) {
        case dtSmallInt:
        case dtBoolean: return Load<std::int16_t>(token);
        case dtWord: return Load<std::uint16_t>(token);
        case dtInteger:
        case dtDate:
        case dtTime: return Load<std::int32_t>(token);
        case dtLargeInt: return Load<std::int64_t>(token);
        case dtFloat:
        case dtTimeStamp: return SaturatingInteger(Load<double>(token));
        // Integer division cuts toward zero, so a value of -1.5 gives -1.
        case dtBcd: return CurrencyOf(token) / CurrencyScale;
        default: return 0;
    }
}

double FloatOf(const TExpToken& token) {
    switch (token.DataType) {
        case dtFloat:
        case dtTimeStamp: return Load<double>(token);
        case dtBcd: return static_cast<double>(CurrencyOf(token)) / static_cast<double>(CurrencyScale);
        // Other types go through IntegerOf, so a LargeInt beyond 2^53 loses low digits as a
        // double.
        default: return static_cast<double>(IntegerOf(token));
    }
}

std::int64_t CurrencyOf(const TExpToken& token) {
    switch (token.DataType) {
        // A Value shorter than a BCD record reads as 0.
        case dtBcd: return token.Value.size() >= BcdRecordSize ? BcdToCurrency(token.Value.data()) : 0;
        case dtFloat: return SaturatingCurrency(Load<double>(token));
        default: {
            std::int64_t currency = 0;
            const std::int64_t value = IntegerOf(token);
            // Integers are scaled to currency units, saturating on overflow to the limit with the
            // value's sign.
            if (__builtin_mul_overflow(value, CurrencyScale, &currency))
                return value < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
            return currency;
        }
    }
}

double TimeStampOf(const TExpToken& token) {
    // A date becomes the timestamp of its day with time 0; other types are read as a stored
    // double.
    if (token.DataType == dtDate) return EncodeTimeStamp(static_cast<std::int32_t>(IntegerOf(token)), 0);
    return Load<double>(token);
}

// NULL is false, and any nonzero stored word is true, not only -1.
bool BooleanOf(const TExpToken& token) { return !token.IsNull && Load<std::int16_t>(token) != 0; }

std::string_view TextOf(const TExpToken& token) {
    if (token.IsNull || token.Value.empty()) return {};
    const char* text = reinterpret_cast<const char*>(token.Value.data());
    // The text ends at the first zero byte or at the end of Value, whichever comes first.
    return std::string_view(text, strnlen(text, token.Value.size()));
}

void SetNull(TExpToken& token, std::uint8_t dataType, std::uint8_t subType) {
    MakeConstant(token, dataType, subType);
    token.IsNull = true;
    token.Value.clear();
    token.DataSize = FixedValueSize(dataType);
    // A NULL string's size counts just the terminating zero, as an empty string's would.
    if (dataType == dtString) token.DataSize = 1;
}

void SetBoolean(TExpToken& token, bool value) {
    MakeConstant(token, dtBoolean, 0);
    Store<std::int16_t>(token, value ? StoredTrue : 0);
    token.DataSize = BooleanSize;
}

void SetInteger(TExpToken& token, std::uint8_t dataType, std::int64_t value) {
    MakeConstant(token, dataType, 0);
    token.DataSize = FixedValueSize(dataType);
    switch (dataType) {
        case dtSmallInt: Store(token, static_cast<std::int16_t>(value)); break;
        case dtWord: Store(token, static_cast<std::uint16_t>(value)); break;
        case dtBoolean: Store<std::int16_t>(token, value != 0 ? StoredTrue : 0); break;
        case dtLargeInt: Store(token, value); break;
        // The default case stores 32 bits, as used for Integer, Date and Time.
        default: Store(token, static_cast<std::int32_t>(value)); break;
    }
}

void SetFloat(TExpToken& token, double value, std::uint8_t dataType, std::uint8_t subType) {
    MakeConstant(token, dataType, subType);
    token.DataSize = FixedValueSize(dataType);
    Store(token, value);
}

void SetCurrency(TExpToken& token, std::int64_t currency, std::uint8_t scale) {
    SetBcdRecord(token, CurrencyToBcd(currency, scale), scale);
}

void SetBcdRecord(TExpToken& token, const std::array<std::uint8_t, BcdRecordSize>& bcd, std::uint8_t scale) {
    MakeConstant(token, dtBcd, 0);
    token.DataSize = static_cast<std::int32_t>(BcdRecordSize);
    token.Scale = scale;
    // A precision set earlier is kept; only 0 takes the largest digit count.
    if (token.Precision == 0) token.Precision = MaxBcdDigits;
    token.Value.assign(bcd.begin(), bcd.end());
}

void SetText(TExpToken& token, std::string_view text, std::uint8_t subType) {
    MakeConstant(token, subType == stMemo ? dtBlob : dtString, subType);
    // One byte more for the terminating zero, which DataSize counts: "abc" gives a 4-byte Value
    // and a DataSize of 4.
    token.Value.resize(text.size() + 1);
    if (!text.empty()) std::memcpy(token.Value.data(), text.data(), text.size());
    token.Value[text.size()] = 0;
    token.DataSize = static_cast<std::int32_t>(text.size() + 1);
}

void SetBytes(TExpToken& token, std::string_view bytes) {
    MakeConstant(token, dtBytes, 0);
    token.Value.assign(bytes.begin(), bytes.end());
    // Bytes carry no terminator, so DataSize is the byte count.
    token.DataSize = static_cast<std::int32_t>(bytes.size());
}

void CopyValue(TExpToken& to, const TExpToken& from) {
    // The destination becomes a constant with the source's type, null state, size and bytes,
    // whatever the source node's class was.
    MakeConstant(to, from.DataType, from.SubType);
    to.IsNull = from.IsNull;
    to.DataSize = from.DataSize;
    to.Precision = from.Precision;
    to.Scale = from.Scale;
    to.Value.assign(from.Value.begin(), from.Value.end());
}

bool FitsIntegerType(std::uint8_t dataType, std::int64_t value) {
    switch (dataType) {
        case dtSmallInt: return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max();
        case dtWord: return value >= 0 && value <= std::numeric_limits<std::uint16_t>::max();
        case dtInteger: return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
        // Any int64 fits LargeInt; non-integer types always report false.
        case dtLargeInt: return true;
        default: return false;
    }
}

// Turns a currency value with four places into a BCD record: byte 0 holds the digit count, byte 1
// the sign bit and the places kept, and from byte 2 the digits two per byte, high nibble first.
std::array<std::uint8_t, BcdRecordSize> CurrencyToBcd(std::int64_t currency, std::uint8_t places) {
    const int kept = places > 4 ? 4 : places;
    const bool negative = currency < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(currency) : static_cast<std::uint64_t>(currency);
    std::uint64_t divisor = 1;
    for (int i = kept; i < 4; ++i) divisor *= 10;
    // Drops the unwanted places, rounding half up on the magnitude: 12345 with 2 places has
    // divisor 100 and gives 123, since 45 * 2 < 100. The digits are then 1, 2, 3, and bytes 2 and
    // 3 become 0x12 and 0x30.
    magnitude = magnitude / divisor + (magnitude % divisor * 2 >= divisor ? 1 : 0);

    std::array<std::uint8_t, BcdRecordSize> bcd{};
    char digits[24];
    int count = 0;
    for (std::uint64_t rest = magnitude; rest != 0; rest /= 10) digits[count++] = static_cast<char>(rest % 10);
    // digits holds the least significant digit first, so a nonzero magnitude shorter than the
    // places kept is padded with leading zeros: 5 at 2 places is written 05 with precision 2.
    if (count == 0) {  // precision 0 stands for the value 0
        bcd[1] = static_cast<std::uint8_t>(kept);
        return bcd;
    }
    while (count < kept) digits[count++] = 0;  // the digits after the point are all written out
    bcd[0] = static_cast<std::uint8_t>(count);
    bcd[1] = static_cast<std::uint8_t>((negative ? BcdNegativeBit : 0) | kept);
    for (int k = 0; k < count; ++k) {
        const std::uint8_t digit = static_cast<std::uint8_t>(digits[count - 1 - k]);
        bcd[2 + k / 2] |= k % 2 == 0 ? static_cast<std::uint8_t>(digit << 4) : digit;
    }
    return bcd;
}

std::string DateText(std::int32_t dayNumber) {
    if (!IsValidDayNumber(dayNumber)) return Digits(dayNumber);  // no day of the calendar: the count
    const TCalendarDate date = DecodeDayNumber(dayNumber);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
    return text;
}

std::string TimeText(std::int64_t milliseconds) {
    const bool negative = milliseconds < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(milliseconds) : milliseconds;
    const std::uint64_t seconds = magnitude / 1000;
    char text[48];
    // Hours are not wrapped at 24, so 90,000,000 ms reads "25:00:00".
    std::snprintf(text, sizeof text, "%s%02llu:%02llu:%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(seconds / 3600), static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    std::string result = text;
    // Milliseconds appear only when nonzero: 3,723,004 gives "01:02:03.004".
    if (magnitude % 1000 != 0) {
        std::snprintf(text, sizeof text, ".%03llu", static_cast<unsigned long long>(magnitude % 1000));
        result += text;
    }
    return result;
}

std::string TimeStampText(double timeStamp) {
    // Non-finite and very large stamps give empty text.
    if (!std::isfinite(timeStamp) || std::fabs(timeStamp) > 1e18) return "";
    const auto stamp = static_cast<std::int64_t>(std::floor(timeStamp));
    // Floor division puts a negative stamp in the earlier day: -1 gives day -1 and a time one
    // millisecond before that day's end.
    const std::int64_t day = stamp >= 0 ? stamp / MillisecondsPerDay : -((-stamp + MillisecondsPerDay - 1) / MillisecondsPerDay);
    return DateText(static_cast<std::int32_t>(day)) + " " + TimeText(stamp - day * MillisecondsPerDay);
}

std::string ValueText(const TExpToken& token) {
    if (token.IsNull) return "";
    switch (KindOf(token)) {
        case TValueKind::String:
        // Bytes are printed as text up to their first zero byte.
        case TValueKind::Bytes: return std::string(TextOf(token));
        case TValueKind::Date: return DateText(static_cast<std::int32_t>(IntegerOf(token)));
        case TValueKind::Time: return TimeText(IntegerOf(token));
        case TValueKind::TimeStamp: return TimeStampText(FloatOf(token));
        case TValueKind::Boolean: return BooleanOf(token) ? "TRUE" : "FALSE";
        case TValueKind::Integer: return Digits(IntegerOf(token));
        case TValueKind::Bcd: return CurrencyText(CurrencyOf(token), token.Scale);
        case TValueKind::Float: {
            char buffer[32];
            // to_chars without a format gives the shortest text that reads back to the same
            // double.
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, FloatOf(token));
            return std::string(buffer, result.ptr);
        }
        default: return "";
    }
}

}  // namespace strata
