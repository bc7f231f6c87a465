// The functions' values (enFUNC), arguments as ParserFunctions.cpp orders them. A null
// argument that the function reads gives null, but for TEXTSEARCH (false) and TEXTOCCURS (0)
// on a null text, and REPLACE, which takes a null search or replacement as empty.
#include "engine/expressions/CalendarParts.h"
#include "engine/expressions/ExpressionEvaluator.h"
#include "engine/expressions/ExpressionValues.h"
#include "engine/expressions/ScratchTokens.h"
#include "engine/expressions/TextSearch.h"
#include "engine/expressions/ValueConversion.h"
#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldSubTypes.h"
#include "support/Collation.h"
#include "support/FieldTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace strata {

namespace {

using enum TValueKind;

// Milliseconds of a day are split into parts by integer division: 3723000 ms gives hour 3723000 /
// 3600000 = 1, minute 62 % 60 = 2 and second 3723 % 60 = 3.
constexpr std::int64_t MillisecondsPerHour = 3600000;
constexpr std::int64_t MillisecondsPerMinute = 60000;
constexpr std::int64_t MillisecondsPerSecond = 1000;

// Results of the text functions are built here, so that a function applied to every record
// reuses one buffer.
std::string& TextBuffer() {
    // Each thread has its own buffer, so evaluations on different threads never share it. clear()
    // keeps the capacity, so a later result appends into memory already held. Every call hands
    // back the same buffer, so a result must be stored in its node before the next call.
    thread_local std::string buffer;
    buffer.clear();
    return buffer;
}

// The result takes the function node's subtype, or stMemo when IsMemo(node) holds. Text results
// therefore keep the type the node was given.
void SetTextResult(const TExpToken& node, std::string_view text, TExpToken& out) {
    SetText(out, text, IsMemo(node) ? stMemo : node.SubType);
}

// The text is first copied into out, and the case mapping then works in place on out's bytes.
void MapCase(const TExpToken& node, const TExpToken& text, TExpToken& out, const TExpressionLocale& locale) {
    SetTextResult(node, TextOf(text), out);
    char* characters = reinterpret_cast<char*>(out.Value.data());
    // Value holds the text plus its terminating byte, so the mapping covers every byte but the
    // last.
    const std::size_t length = out.Value.size() - 1;
    if (node.Operator == eoUPPER) {
        OSUpperString(locale.LanguageID, locale.SortID, characters, length);
    } else {
        OSLowerString(locale.LanguageID, locale.SortID, characters, length);
    }
}

// The start is counted from 1 and clamped to [1, size + 1]. For "abcdef", a start of 0 reads from
// 'a', 3 reads from 'c', and 10 gives from = 6 and count 0, which is an empty result. The length
// is clamped to [0, characters left]: start 3 with length 100 keeps 4 characters, and a negative
// length keeps none.
void Substring(const TExpToken& node, std::string_view text, std::int64_t start, const TExpToken* length,
               TExpToken& out) {
    const std::size_t from = static_cast<std::size_t>(std::clamp<std::int64_t>(start, 1, static_cast<std::int64_t>(text.size()) + 1) - 1);
    std::size_t count = text.size() - from;
    if (length != nullptr) count = static_cast<std::size_t>(std::clamp<std::int64_t>(IntegerOf(*length), 0, static_cast<std::int64_t>(count)));
    SetTextResult(node, text.substr(from, count), out);
}

void Replace(const TExpToken& node, std::string_view search, std::string_view replacement, std::string_view text,
             TExpToken& out) {
    // An empty search gives the text unchanged. Without this check, find("") would match at `from`
    // again and again, and the loop would never advance.
    if (search.empty()) return SetTextResult(node, text, out);
    std::string& result = TextBuffer();
    std::size_t from = 0;
    // Each search starts past the previous match, so matches never overlap. Replacing "aa" with
    // "b" in "aaaa" gives "bb".
    for (std::size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, from)) {
        // The growing result is checked before each append. Once it would pass
        // MaxComputedTextLength, the value is null and no partial text is kept.
        if (result.size() + (at - from) + replacement.size() > MaxComputedTextLength)
            return SetNull(out, node.DataType, node.SubType);
        result.append(text.substr(from, at - from)).append(replacement);
        from = at + search.size();
    }
    // The text after the last match, or the whole text when nothing matched.
    result.append(text.substr(from));
    SetTextResult(node, result, out);
    // A buffer grown past KeptValueCapacity is given back, so one long result does not hold its
    // memory for the thread's life. Smaller buffers stay for reuse.
    if (result.capacity() > KeptValueCapacity) std::string().swap(result);
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa", not three times. An empty
// search counts 0.
std::int64_t Occurrences(std::string_view search, std::string_view text) {
    if (search.empty()) return 0;
    std::int64_t count = 0;
    for (std::size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, at + search.size()))
        ++count;
    return count;
}

// The operator picks the sides. TRIMLEADING strips only the front, TRIMTRAILING only the back, and
// TRIMBOTH both. Trimming '*' from "**ab*" on both sides gives "ab".
void Trim(const TExpToken& node, char character, std::string_view text, TExpToken& out) {
    if (node.Operator != eoTRIMTRAILING)
        while (!text.empty() && text.front() == character) text.remove_prefix(1);
    if (node.Operator != eoTRIMLEADING)
        while (!text.empty() && text.back() == character) text.remove_suffix(1);
    SetTextResult(node, text, out);
}

// A Date supplies only a day, with milliseconds 0. A Time supplies only milliseconds, with day 0.
// A TimeStamp is split into both. Any other kind gives a null integer.
void Extract(const TExpToken& node, const TExpToken& value, TExpToken& out) {
    std::int64_t day = 0;
    std::int64_t milliseconds = 0;
    switch (KindOf(value)) {
        case Date: day = IntegerOf(value); break;
        case Time: milliseconds = IntegerOf(value); break;
        case TimeStamp: {
            const double stamp = FloatOf(value);
            // A billion days from day 0 is far past any day of the calendar, and well inside what
            // SplitTimeStamp can split.
            if (!(std::fabs(std::floor(stamp / MillisecondsPerDay)) < 1e9)) return SetNull(out, dtInteger);
            const TTimeStampParts parts = SplitTimeStamp(stamp);
            day = parts.Day;
            milliseconds = parts.Milliseconds;
            break;
        }
        default: return SetNull(out, dtInteger);
    }
    // This relies on the operator order: every extract operator before eoEXTRACTHOUR is a date
    // part. Only date parts need a valid day number, and the check comes before the narrowing to
    // 32 bits below.
    const bool datePart = node.Operator < eoEXTRACTHOUR;
    if (datePart && !IsValidDayNumber(day)) return SetNull(out, dtInteger);
    const auto dayNumber = static_cast<std::int32_t>(day);
    std::int64_t part = 0;
    switch (node.Operator) {
        case eoEXTRACTYEAR: part = DecodeDayNumber(dayNumber).Year; break;
        case eoEXTRACTMONTH: part = DecodeDayNumber(dayNumber).Month; break;
        case eoEXTRACTDAY: part = DecodeDayNumber(dayNumber).Day; break;
        case eoEXTRACTWEEK: part = IsoWeek(dayNumber); break;
        case eoEXTRACTDAYOFWEEK: part = DayOfWeek(dayNumber); break;
        // Hours are not taken modulo 24, unlike minutes and seconds, which wrap at 60.
        case eoEXTRACTHOUR: part = milliseconds / MillisecondsPerHour; break;
        case eoEXTRACTMINUTE: part = milliseconds / MillisecondsPerMinute % 60; break;
        // The default branch is eoEXTRACTSECOND, the one extract operator left.
        default: part = milliseconds / MillisecondsPerSecond % 60; break;
    }
    // Null is given instead of a value outside dtInteger's range.
    if (!FitsIntegerType(dtInteger, part)) return SetNull(out, dtInteger);
    SetInteger(out, dtInteger, part);
}

// The result keeps the argument's kind. Floats use fabs. Currency and integers are negated when
// negative, and the result is null when the magnitude cannot be represented.
void Absolute(const TExpToken& node, const TExpToken& value, TExpToken& out) {
    switch (KindOf(value)) {
        case Float: return SetFloat(out, std::fabs(FloatOf(value)), dtFloat, node.SubType);
        case Bcd: {
            const std::int64_t currency = CurrencyOf(value);
            // The smallest int64 has no positive counterpart, so its absolute value is null rather
            // than an overflow.
            if (currency == std::numeric_limits<std::int64_t>::min()) return SetNull(out, dtBcd);
            out.Precision = node.Precision;
            return SetCurrency(out, currency < 0 ? -currency : currency, node.Scale);
        }
        default: {
            const std::int64_t integer = IntegerOf(value);
            if (integer == std::numeric_limits<std::int64_t>::min()) return SetNull(out, node.DataType);
            const std::int64_t magnitude = integer < 0 ? -integer : integer;
            // The magnitude is checked against node.DataType's range, not only against int64.
            if (!FitsIntegerType(node.DataType, magnitude)) return SetNull(out, node.DataType);
            return SetInteger(out, node.DataType, magnitude);
        }
    }
}

// The currency integer is rounded as if it held four decimal places. For places 2, unit is
// 10^(4-2) = 100. Currency 123456 has rest 56 and drops to 123400, and since 56 * 2 >= 100 it
// becomes 123500. For -123456 the rest is -56 and the result is -123500. With places of 4 or more
// the value is unchanged.
void Round(const TExpToken& node, const TExpToken& value, std::int64_t places, TExpToken& out) {
    if (KindOf(value) == Bcd) {
        std::int64_t currency = CurrencyOf(value);
        if (places < 4) {
            std::int64_t unit = 1;
            for (std::int64_t i = places; i < 4; ++i) unit *= 10;
            const std::int64_t rest = currency % unit;
            currency -= rest;
            // Half away from zero; beyond the currency form's range the value has none.
            if ((rest < 0 ? -rest : rest) * 2 >= unit &&
                __builtin_add_overflow(currency, rest < 0 ? -unit : unit, &currency))
                return SetNull(out, dtBcd);
        }
        out.Precision = node.Precision;
        return SetCurrency(out, currency, node.Scale);
    }
    const double number = FloatOf(value);
    // Places arrive clamped to 0..32. When number * scale overflows to infinity, or the result is
    // otherwise not finite, the unrounded number is returned.
    const double scale = std::pow(10.0, static_cast<double>(places));
    const double rounded = std::round(number * scale) / scale;
    SetFloat(out, std::isfinite(rounded) ? rounded : number, dtFloat, node.SubType);
}

// The chosen branch as the IF node's type (a number of the numeric result type, a string as
// a memo when the other branch is one).
void Choose(const TExpToken& node, const TExpToken& value, TExpToken& out) {
    // A value already of the node's type and subtype is copied. Any other value is converted with
    // no errors object, so a text that is no value of the target type becomes null rather than
    // raising.
    if (value.DataType == node.DataType && value.SubType == node.SubType) return CopyValue(out, value);
    ConvertValue(value, TypeOf(node), out, nullptr);
}

}  // namespace

// The first argument is evaluated up front for every function. IF, TEXTSEARCH, TEXTOCCURS and
// REPLACE are handled before the null check because each has its own rule for nulls. Every other
// function gives null on a null first argument. Each argument gets its own scratch token, declared
// in the scope where its result is read, because the returned reference may point into that
// scratch.
const TExpToken& EvaluateFunction(const TExpToken& node, TExpToken& out, const TEvaluationContext& context) {
    const std::vector<TExpTokenPtr>& arguments = node.Arguments;
    const auto value = [&](std::size_t index, TScratchToken& scratch) -> const TExpToken& {
        return Evaluate(*arguments.at(index), *scratch, context);
    };
    TScratchToken first;
    const TExpToken& a = value(0, first);

    switch (node.Operator) {
        case eoIF: {
            TScratchToken chosen;
            // Only the chosen branch is evaluated: argument 1 when the condition holds, else
            // argument 2.
            Choose(node, value(BooleanOf(a) ? 1 : 2, chosen), out);
            return out;
        }
        case eoTEXTSEARCH:
        case eoTEXTOCCURS: {
            TScratchToken text;
            const TExpToken& field = value(1, text);
            if (node.Operator == eoTEXTSEARCH) {
                // The first argument holds the words and the second the text searched. A null text
                // gives false for TEXTSEARCH and 0 for TEXTOCCURS.
                SetBoolean(out, !field.IsNull && TextContainsAllWords(context.Locale, TextOf(field), TextOf(a)));
            } else {
                SetInteger(out, dtInteger, field.IsNull ? 0 : CountWordOccurrences(context.Locale, TextOf(field), TextOf(a)));
            }
            return out;
        }
        case eoREPLACE: {
            TScratchToken second;
            TScratchToken third;
            const TExpToken& replacement = value(1, second);
            const TExpToken& text = value(2, third);
            // Only a null text gives a null result. A null search or replacement is read through
            // TextOf, and a null search leaves the text unchanged.
            if (text.IsNull) {
                SetNull(out, node.DataType, node.SubType);
            } else {
                Replace(node, TextOf(a), TextOf(replacement), TextOf(text), out);
            }
            return out;
        }
        default: break;
    }

    if (a.IsNull) {
        SetNull(out, node.DataType, node.SubType);
        return out;
    }
    switch (node.Operator) {
        case eoUPPER:
        case eoLOWER: MapCase(node, a, out, context.Locale); break;
        // The length is the byte count of the text.
        case eoLENGTH: SetInteger(out, dtInteger, static_cast<std::int64_t>(TextOf(a).size())); break;
        case eoSUBSTRING: {
            TScratchToken second;
            TScratchToken third;
            const TExpToken& start = value(1, second);
            // The length argument is optional. Without it, the substring runs to the end of the
            // text.
            const TExpToken* length = arguments.size() > 2 ? &value(2, third) : nullptr;
            if (start.IsNull || (length != nullptr && length->IsNull)) {
                SetNull(out, node.DataType, node.SubType);
            } else {
                Substring(node, TextOf(a), IntegerOf(start), length, out);
            }
            break;
        }
        case eoPOS:
        case eoOCCURS: {
            TScratchToken second;
            const TExpToken& text = value(1, second);
            if (text.IsNull) {
                SetNull(out, dtInteger);
            } else if (node.Operator == eoPOS) {
                // POS counts from 1, with 0 for no match or an empty search. POS("c", "abc") finds
                // 'c' at index 2 and gives 3.
                const std::size_t at = TextOf(a).empty() ? std::string_view::npos : TextOf(text).find(TextOf(a));
                SetInteger(out, dtInteger, at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1);
            } else {
                SetInteger(out, dtInteger, Occurrences(TextOf(a), TextOf(text)));
            }
            break;
        }
        case eoTRIMLEADING:
        case eoTRIMTRAILING:
        case eoTRIMBOTH: {
            TScratchToken second;
            const TExpToken& text = value(1, second);
            // The first argument names the character to strip. Only its first byte is used, and an
            // empty one leaves the text as it is.
            const std::string_view character = TextOf(a);
            if (text.IsNull) {
                SetNull(out, node.DataType, node.SubType);
            } else if (character.empty()) {
                SetTextResult(node, TextOf(text), out);
            } else {
                Trim(node, character.front(), TextOf(text), out);
            }
            break;
        }
        // CAST passes the context's errors. A bad conversion therefore raises while a filter is
        // prepared and gives null on a record.
        case eoCAST: ConvertValue(a, TypeOf(node), out, context.Errors); break;
        case eoEXTRACTYEAR:
        case eoEXTRACTMONTH:
        case eoEXTRACTWEEK:
        case eoEXTRACTDAY:
        case eoEXTRACTDAYOFWEEK:
        case eoEXTRACTHOUR:
        case eoEXTRACTMINUTE:
        case eoEXTRACTSECOND: Extract(node, a, out); break;
        case eoABS: Absolute(node, a, out); break;
        case eoROUND: {
            TScratchToken second;
            const TExpToken& places = value(1, second);
            if (places.IsNull) {
                SetNull(out, node.DataType);
            } else {
                // Negative places are clamped to 0, so they round to a whole number, and places
                // beyond 32 are clamped to 32.
                Round(node, a, std::clamp<std::int64_t>(IntegerOf(places), 0, 32), out);
            }
            break;
        }
        // An operator with no case here gives null of the node's type.
        default: SetNull(out, node.DataType, node.SubType); break;
    }
    return out;
}

}  // namespace strata
