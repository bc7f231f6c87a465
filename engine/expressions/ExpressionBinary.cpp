/*
 * Computes the binary operators on values that are already evaluated. Comparisons take a path by
 * the kinds of the two operands. CompareValues sends string pairs to the collation through
 * TTerminatedText and CompareTexts, then applies the null rules, converts a string met by another
 * kind into that kind and compares again, and finally orders non-null values with CompareNonNull.
 * Arithmetic takes its path from the node's own kind: concatenation, calendar shifts and
 * differences, or integer, float and BCD arithmetic, each writing into out. A result that
 * overflows its type becomes a null of the node's type. Only concatenation takes a null operand as
 * empty.
 */
#include "engine/expressions/ExpressionBinary.h"

#include "engine/expressions/CalendarParts.h"
#include "engine/expressions/ExpressionValues.h"
#include "engine/expressions/ScratchTokens.h"
#include "engine/expressions/ValueConversion.h"
#include "engine/format/DateTimeValues.h"
#include "support/Collation.h"
#include "support/FieldTypes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace strata {

namespace {

using enum TValueKind;

// Turns a three-way order (negative, zero, positive) into the truth of one of the six comparisons.
// Any other operator never holds.
bool Holds(TExpOperator operation, int order) {
    switch (operation) {
        case eoEQ: return order == 0;
        case eoNE: return order != 0;
        case eoLT: return order < 0;
        case eoGT: return order > 0;
        case eoLE: return order <= 0;
        case eoGE: return order >= 0;
        default: return false;
    }
}

// A three-way order using only operator<: Order(3, 5) is -1 and Order(5, 5) is 0.
template <typename T>
int Order(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// A string value as the collation takes it: zero-terminated. Values computed here always
// are; a value a caller put into a node without its terminator is copied once.
class TTerminatedText {
public:
    // Uses the node's own bytes when a zero already ends the text somewhere inside them, and
    // copies only when none does, so the collation never reads past the buffer. A null or empty
    // value reads as the empty string.
    explicit TTerminatedText(const TExpToken& token) {
        const std::vector<std::uint8_t>& value = token.Value;
        if (token.IsNull || value.empty()) {
            Pointer = "";
        } else if (value.back() == 0 || std::memchr(value.data(), 0, value.size()) != nullptr) {
            // The text ends at the first zero, which may come before the buffer's end.
            Pointer = reinterpret_cast<const char*>(value.data());
        } else {
            // Copy owns the terminated text, so Pointer stays valid as long as this object lives.
            Copy.assign(value.begin(), value.end());
            Pointer = Copy.c_str();
        }
    }
    const char* Get() const { return Pointer; }

private:
    std::string Copy;
    const char* Pointer;
};

// Two strings, nullptr standing for null: equality with a null holds only between two nulls
// (<> the opposite); an order takes a null as the empty string.
bool CompareTexts(TExpOperator operation, const char* left, const char* right, const TStringComparison& strings,
                  const TExpressionLocale& locale) {
    // Only = and <> give nulls a meaning of their own; orderings fall through to the collation
    // with a null read as empty.
    const bool equality = operation == eoEQ || operation == eoNE;
    if (equality && (left == nullptr || right == nullptr))
        return left == nullptr && right == nullptr ? Holds(operation, 0) : operation == eoNE;
    // OSCompareStrings orders by the locale's language and sort ID, over PartialLength characters
    // when that is not zero and without regard to case when asked. With PartialLength 3, 'abcx' =
    // 'abcy' holds.
    return Holds(operation, OSCompareStrings(locale.LanguageID, locale.SortID, left == nullptr ? "" : left,
                                             right == nullptr ? "" : right, strings.PartialLength,
                                             strings.CaseInsensitive));
}

// Lets CompareTexts see a null as nullptr while a present empty string stays the empty string, so
// = tells the two apart.
const char* TextOrNull(const TExpToken& token, const TTerminatedText& text) { return token.IsNull ? nullptr : text.Get(); }

// The order of two non-null values of comparable kinds; nothing for kinds that do not compare.
std::optional<int> CompareNonNull(const TExpToken& left, const TExpToken& right) {
    const TValueKind l = KindOf(left);
    const TValueKind r = KindOf(right);
    if (IsNumberKind(l) && IsNumberKind(r)) {
        // Mixed numbers move to the most general kind present: any float makes both doubles,
        // otherwise any BCD makes both currency integers, otherwise both compare as 64-bit
        // integers.
        if (l == Float || r == Float) return Order(FloatOf(left), FloatOf(right));
        if (l == Bcd || r == Bcd) return Order(CurrencyOf(left), CurrencyOf(right));
        return Order(IntegerOf(left), IntegerOf(right));
    }
    // A date against a timestamp compares both as timestamps; two dates compare their day numbers
    // directly.
    if ((l == Date || l == TimeStamp) && (r == Date || r == TimeStamp)) {
        if (l == Date && r == Date) return Order(IntegerOf(left), IntegerOf(right));
        return Order(TimeStampOf(left), TimeStampOf(right));
    }
    if (l == Time && r == Time) return Order(IntegerOf(left), IntegerOf(right));
    if (l == Boolean && r == Boolean) return Order(BooleanOf(left), BooleanOf(right));
    // Bytes compare byte by byte over the shorter length, then the shorter value first: {1,2}
    // orders before {1,2,0}.
    if (l == Bytes && r == Bytes) {
        const std::size_t common = std::min(left.Value.size(), right.Value.size());
        const int order = common == 0 ? 0 : std::memcmp(left.Value.data(), right.Value.data(), common);
        if (order != 0) return order < 0 ? -1 : 1;
        return Order(left.Value.size(), right.Value.size());
    }
    // Unlike kinds, such as a date against a number, end here; CompareValues then lets only <>
    // hold.
    return std::nullopt;
}

// The quotient rounded half away from zero.
__int128 DivideRounded(__int128 dividend, __int128 divisor) {
    // C++ division truncates toward zero, so the remainder alone decides the rounding.
    __int128 quotient = dividend / divisor;
    const __int128 remainder = dividend % divisor;
    const __int128 twice = remainder < 0 ? -2 * remainder : 2 * remainder;
    // Rounds away from zero when twice the remainder reaches the divisor. 7/2 gives 3 remainder 1,
    // twice 2 ≥ 2, so 4. -7/2 gives -3 remainder -1, the signs differ, so -4. 5/3 gives 1, twice 4
    // ≥ 3, so 2.
    if (twice >= (divisor < 0 ? -divisor : divisor)) quotient += (dividend < 0) == (divisor < 0) ? 1 : -1;
    return quotient;
}

// BCD results are computed in 128 bits and kept only when they fit the 64-bit currency value.
bool FitsInt64(__int128 value) {
    return value >= std::numeric_limits<std::int64_t>::min() && value <= std::numeric_limits<std::int64_t>::max();
}

void Concatenate(const TExpToken& node, const TExpToken& left, const TExpToken& right, TExpToken& out) {
    const std::string_view a = TextOf(left);  // a null string counts as empty
    const std::string_view b = TextOf(right);
    // A result longer than MaxComputedTextLength becomes a null of the node's type, not a
    // truncated string.
    if (a.size() + b.size() > MaxComputedTextLength) return SetNull(out, node.DataType, node.SubType);
    SetText(out, {}, node.SubType);
    // Room for both texts and the terminator, so DataSize counts the characters plus one: 'ab' +
    // 'c' gives 4 bytes and DataSize 4.
    out.Value.resize(a.size() + b.size() + 1);
    if (!a.empty()) std::memcpy(out.Value.data(), a.data(), a.size());
    if (!b.empty()) std::memcpy(out.Value.data() + a.size(), b.data(), b.size());
    out.Value.back() = 0;
    out.DataSize = static_cast<std::int32_t>(out.Value.size());
}

// A date, time or timestamp moved by an integer (days; milliseconds for a time).
void ShiftCalendar(const TExpToken& node, const TExpToken& left, const TExpToken& right, TExpToken& out) {
    // Whichever operand is not an integer is taken as the calendar value, so 3 + date and date + 3
    // both move the date three days.
    const bool calendarLeft = KindOf(left) != Integer;
    const TExpToken& calendar = calendarLeft ? left : right;
    const TExpToken& amount = calendarLeft ? right : left;
    // The calendar operand must be of the node's own kind; a time under a date-typed node gives
    // null.
    if (KindOf(amount) != Integer || KindOf(calendar) != KindOf(node)) return SetNull(out, node.DataType);
    std::int64_t shift = IntegerOf(amount);
    // Subtraction becomes addition of the negated amount. Only the smallest 64-bit integer cannot
    // be negated, and it gives null.
    if (node.Operator == eoSUB && __builtin_sub_overflow(std::int64_t{0}, shift, &shift)) return SetNull(out, node.DataType);
    if (node.DataType == dtTimeStamp) {
        // A timestamp moves in milliseconds, MillisecondsPerDay of them to a day.
        const double moved = TimeStampOf(calendar) + static_cast<double>(shift) * MillisecondsPerDay;
        if (!IsValidTimeStamp(moved)) return SetNull(out, dtTimeStamp);
        return SetFloat(out, moved, dtTimeStamp);
    }
    std::int64_t moved = 0;
    if (__builtin_add_overflow(IntegerOf(calendar), shift, &moved)) return SetNull(out, node.DataType);
    // A date must stay a valid day number; a time only has to fit the integer type.
    const bool valid = node.DataType == dtDate ? IsValidDayNumber(moved) : FitsIntegerType(dtInteger, moved);
    if (!valid) return SetNull(out, node.DataType);
    SetInteger(out, node.DataType, moved);
}

// The integer results of subtracting calendar values: days between dates (a timestamp by its
// date part), milliseconds between times (a timestamp by its time of day).
void SubtractCalendar(const TExpToken& node, const TExpToken& left, const TExpToken& right, TExpToken& out) {
    const TValueKind l = KindOf(left);
    const TValueKind r = KindOf(right);
    std::int64_t difference = 0;
    // A timestamp minus a date or a time splits the stamp first: its day part is taken against the
    // date, its time of day against the time.
    if (l == TimeStamp) {
        const double stamp = TimeStampOf(left);
        if (!IsValidTimeStamp(stamp)) return SetNull(out, node.DataType);
        const TTimeStampParts parts = SplitTimeStamp(stamp);
        if (r == Date) {
            difference = parts.Day - IntegerOf(right);
        } else if (r == Time) {
            difference = parts.Milliseconds - IntegerOf(right);
        } else {
            return SetNull(out, node.DataType);
        }
    } else if (l == r) {
        // Two values of the same kind subtract their stored integers: date minus date gives days,
        // time minus time gives milliseconds.
        difference = IntegerOf(left) - IntegerOf(right);
    } else {
        return SetNull(out, node.DataType);
    }
    // The difference must fit the node's integer type, or the result is null.
    if (!FitsIntegerType(node.DataType, difference)) return SetNull(out, node.DataType);
    SetInteger(out, node.DataType, difference);
}

void IntegerArithmetic(const TExpToken& node, const TExpToken& left, const TExpToken& right, TExpToken& out) {
    const std::int64_t a = IntegerOf(left);
    const std::int64_t b = IntegerOf(right);
    std::int64_t result = 0;
    bool overflow = false;
    switch (node.Operator) {
        case eoADD: overflow = __builtin_add_overflow(a, b, &result); break;
        case eoSUB: overflow = __builtin_sub_overflow(a, b, &result); break;
        case eoMUL: overflow = __builtin_mul_overflow(a, b, &result); break;
        case eoDIV:
            // A zero divisor, and the one quotient that overflows (the smallest integer divided by
            // -1), give null. Other quotients truncate toward zero, so 7 / -2 is -3.
            overflow = b == 0 || (b == -1 && a == std::numeric_limits<std::int64_t>::min());
            if (!overflow) result = a / b;
            break;
        default: overflow = true; break;
    }
    // Beyond its type the result has no value, as a division by zero has none.
    if (overflow || !FitsIntegerType(node.DataType, result)) return SetNull(out, node.DataType);
    SetInteger(out, node.DataType, result);
}

void FloatArithmetic(const TExpToken& node, const TExpToken& left, const TExpToken& right, TExpToken& out) {
    const double a = FloatOf(left);
    const double b = FloatOf(right);
    double result = 0;
    switch (node.Operator) {
        case eoADD: result = a + b; break;
        case eoSUB: result = a - b; break;
        case eoMUL: result = a * b; break;
        case eoDIV:
            if (b == 0) return SetNull(out, node.DataType);
            result = a / b;
            break;
        default: return SetNull(out, node.DataType);
    }
    // An infinite or NaN result, such as an overflowing product, gives null.
    if (!std::isfinite(result)) return SetNull(out, node.DataType);
    SetFloat(out, result, dtFloat, node.SubType);
}

void BcdArithmetic(const TExpToken& node, const TExpToken& left, const TExpToken& right, TExpToken& out) {
    const __int128 a = CurrencyOf(left);
    const __int128 b = CurrencyOf(right);
    __int128 result = 0;
    switch (node.Operator) {
        case eoADD: result = a + b; break;
        case eoSUB: result = a - b; break;
        // Currency values are integers scaled by CurrencyScale, so a product carries the scale
        // twice and is divided back once, with rounding.
        case eoMUL: result = DivideRounded(a * b, CurrencyScale); break;
        case eoDIV:
            if (b == 0) return SetNull(out, dtBcd);
            // The dividend is scaled up first so that the quotient keeps the currency scale.
            result = DivideRounded(a * CurrencyScale, b);
            break;
        default: return SetNull(out, dtBcd);
    }
    if (!FitsInt64(result)) return SetNull(out, dtBcd);
    // The node's precision and scale, set by the type checks, describe the result.
    out.Precision = node.Precision;
    SetCurrency(out, static_cast<std::int64_t>(result), node.Scale);
}

}  // namespace

// Decides in this order: string pairs go to the collation with its own null rules, then nulls are
// handled, then a mixed string is converted and compared again, then the kinds are ordered.
bool CompareValues(TExpOperator operation, const TExpToken& left, const TExpToken& right,
                   const TStringComparison& strings, const TEvaluationContext& context) {
    const TValueKind l = KindOf(left);
    const TValueKind r = KindOf(right);
    if (l == String && r == String) {
        const TTerminatedText a(left);
        const TTerminatedText b(right);
        return CompareTexts(operation, TextOrNull(left, a), TextOrNull(right, b), strings, context.Locale);
    }
    // Two nulls compare as equal, so =, >= and <= hold; a single null makes every comparison but
    // <> false.
    if (left.IsNull || right.IsNull) {
        if (left.IsNull && right.IsNull) return Holds(operation, 0);
        return operation == eoNE;
    }
    if ((l == String) != (r == String)) {
        const TExpToken& text = l == String ? left : right;
        const TExpToken& other = l == String ? right : left;
        TScratchToken converted;
        // A string that does not convert to the other kind makes the values unequal, so only <>
        // holds.
        if (!ConvertValue(text, TypeOf(other), *converted, context.Errors)) return operation == eoNE;
        // The converted value stays on its own side, so < and > keep their direction.
        return l == String ? CompareValues(operation, *converted, right, strings, context)
                           : CompareValues(operation, left, *converted, strings, context);
    }
    const std::optional<int> order = CompareNonNull(left, right);
    return order ? Holds(operation, *order) : operation == eoNE;
}

// The field side arrives as raw terminated characters, so only the constant needs wrapping.
bool CompareFieldText(TExpOperator operation, const char* text, const TExpToken& constant,
                      const TStringComparison& strings, const TExpressionLocale& locale) {
    const TTerminatedText b(constant);
    return CompareTexts(operation, text, TextOrNull(constant, b), strings, locale);
}

void EvaluateArithmetic(const TExpToken& node, const TExpToken& left, const TExpToken& right, TExpToken& out) {
    const TValueKind kind = KindOf(node);
    // Concatenation runs before the null check, so a null string joins as empty: 'ab' + null gives
    // 'ab'.
    if (node.Operator == eoADD && kind == String) return Concatenate(node, left, right, out);
    if (left.IsNull || right.IsNull) return SetNull(out, node.DataType, node.SubType);
    const TValueKind l = KindOf(left);
    // The node's kind, fixed by the type checks, chooses the routine; an operand's kind matters
    // only when the result is an integer.
    switch (kind) {
        case Date:
        case Time:
        case TimeStamp: return ShiftCalendar(node, left, right, out);
        case Integer:
            // An integer-typed node over calendar operands is a difference of dates or times.
            if (l == Date || l == Time || l == TimeStamp) return SubtractCalendar(node, left, right, out);
            return IntegerArithmetic(node, left, right, out);
        case Float: return FloatArithmetic(node, left, right, out);
        case Bcd: return BcdArithmetic(node, left, right, out);
        default: return SetNull(out, node.DataType, node.SubType);
    }
}

}  // namespace strata
