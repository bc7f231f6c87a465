// The values a node holds, read and written in the record encoding of its DataType (see
// ExpToken.h): the kinds the type checks and the evaluator reason in, typed reads of a
// node's value, and writes that make a node a constant of a type.
//
// Invariants: every write leaves the node an enCONST whose Value has exactly the bytes its
// type stores (a string its characters and a terminating zero, DataSize = characters + 1), so
// a string value is always terminated; the writes reuse the Value buffer's memory, which is
// what keeps the per-record path free of allocations once a scratch node has grown.
#pragma once

#include "engine/expressions/ExpToken.h"
#include "support/Bcd.h"
#include "support/FieldTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace strata {

// Text an expression computes (concatenation, REPLACE) longer than this has no value (null):
// repeated replacements could otherwise grow it without bound from a short filter text.
inline constexpr std::size_t MaxComputedTextLength = std::size_t{16} << 20;  // far beyond any address book text

// What a value is for the operand rules: integers are small integer, integer, word and large
// integer alike; a memo is a string; NullConstant is the untyped NULL.
enum class TValueKind : std::uint8_t {
    NullConstant,
    String,
    Date,
    Time,
    TimeStamp,
    Boolean,
    Bytes,
    Integer,
    Float,
    Bcd,
    Blob,   // a BLOB other than a memo: it can only meet NULL
    Other,  // a type no expression computes with
};

TValueKind KindOf(std::uint8_t dataType, std::uint8_t subType);
inline TValueKind KindOf(const TExpToken& token) { return KindOf(token.DataType, token.SubType); }
inline bool IsNumberKind(TValueKind kind) {
    return kind == TValueKind::Integer || kind == TValueKind::Float || kind == TValueKind::Bcd;
}
bool IsMemo(const TExpToken& token);

// The bytes a value of the type takes in Value (strings: DataSize).
std::int32_t FixedValueSize(std::uint8_t dataType);

// Reads; the caller has checked the kind and that the value is not null.
std::int64_t IntegerOf(const TExpToken& token);  // integers, dates, times, booleans
double FloatOf(const TExpToken& token);          // any number
std::int64_t CurrencyOf(const TExpToken& token);  // any number as value x 10,000 (saturating)
double TimeStampOf(const TExpToken& token);       // a timestamp, or a date at midnight
bool BooleanOf(const TExpToken& token);           // a null boolean is false
// The characters of a string or memo value up to its terminator; empty for null.
std::string_view TextOf(const TExpToken& token);

// Writes: each makes the node a non-null constant of the type (SetNull: a null one).
void SetNull(TExpToken& token, std::uint8_t dataType, std::uint8_t subType = 0);
void SetBoolean(TExpToken& token, bool value);
// An integer, date or time type; the caller has checked that the value fits it.
void SetInteger(TExpToken& token, std::uint8_t dataType, std::int64_t value);
void SetFloat(TExpToken& token, double value, std::uint8_t dataType = dtFloat, std::uint8_t subType = 0);
void SetCurrency(TExpToken& token, std::int64_t currency, std::uint8_t scale);
void SetBcdRecord(TExpToken& token, const std::array<std::uint8_t, BcdRecordSize>& bcd, std::uint8_t scale);
void SetText(TExpToken& token, std::string_view text, std::uint8_t subType = 0);
// Bytes of a bytes value, as given.
void SetBytes(TExpToken& token, std::string_view bytes);
// The value, type and null state of `from` (not its operands).
void CopyValue(TExpToken& to, const TExpToken& from);

// Whether the integer fits the integer type (small integer, integer, word, large integer).
bool FitsIntegerType(std::uint8_t dataType, std::int64_t value);

// The packed decimal record of a currency value with `places` digits after the point (at
// most 4; the value rounded half away from zero to them).
std::array<std::uint8_t, BcdRecordSize> CurrencyToBcd(std::int64_t currency, std::uint8_t places);

// The constant text forms: what a string becomes when compared with a value of the type.
std::string DateText(std::int32_t dayNumber);
std::string TimeText(std::int64_t milliseconds);
std::string TimeStampText(double timeStamp);
// The value as text (CAST to a string): numbers with '.' as the separator, dates and times
// in the constant text forms, booleans TRUE or FALSE.
std::string ValueText(const TExpToken& token);

}  // namespace strata
