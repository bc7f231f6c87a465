// The value a field definition's literal (default, minimum or maximum text) stands for, in the
// field type's terms: the one reading of those texts, shared by the definition checks (is the
// text a value of the type?), new records (defaults) and record validation (limits).
#pragma once

#include "engine/format/DataFileLayout.h"
#include "engine/format/ValueLiterals.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace strata {

// The moment CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP stand for.
struct TLiteralNow {
    std::int32_t DayNumber = 0;
    std::int32_t MillisecondsOfDay = 0;
};

// The local date and time now.
TLiteralNow LocalLiteralNow();

using TBcdRecord = std::array<std::uint8_t, BcdRecordSize>;

// By type: dates (day numbers), times (milliseconds of the day), booleans (0 or 1) and the
// integer types as integers; timestamps (stored milliseconds) and floats as doubles; BCD as
// its packed record; strings, bytes and the types without literals as the text as given.
using TFieldLiteralValue = std::variant<std::int64_t, double, TBcdRecord, std::string>;

// The value of a non-empty text for a field of this type, or nothing when the text is not a
// value of the type (ValueLiterals.h, surrounding blanks ignored). Dates take CURRENT_DATE,
// times CURRENT_TIME, timestamps all three keywords (CURRENT_DATE as today at midnight,
// CURRENT_TIME as the time of day on day 0), each in any case; a timestamp also takes a date
// alone (at midnight) and a time alone (on day 0).
std::optional<TFieldLiteralValue> ParseFieldLiteral(std::uint8_t dataType, std::string_view text,
                                                    const TLiteralNow& now);

// The readers of one type's non-empty literal each, as ParseFieldLiteral applies them by the
// field type table (FieldTypeTraits.h).
using TLiteralParser = std::optional<TFieldLiteralValue> (*)(std::string_view text, const TLiteralNow& now);

// The text as given: strings, bytes and the types without literals.
std::optional<TFieldLiteralValue> ParseTextFieldLiteral(std::string_view text, const TLiteralNow& now);
std::optional<TFieldLiteralValue> ParseDateFieldLiteral(std::string_view text, const TLiteralNow& now);
std::optional<TFieldLiteralValue> ParseTimeFieldLiteral(std::string_view text, const TLiteralNow& now);
std::optional<TFieldLiteralValue> ParseTimeStampFieldLiteral(std::string_view text, const TLiteralNow& now);
std::optional<TFieldLiteralValue> ParseBooleanFieldLiteral(std::string_view text, const TLiteralNow& now);
// Within the range of T (std::int16_t, std::uint16_t, std::int32_t or std::int64_t).
template <typename T>
std::optional<TFieldLiteralValue> ParseIntegerFieldLiteral(std::string_view text, const TLiteralNow& now);
std::optional<TFieldLiteralValue> ParseFloatFieldLiteral(std::string_view text, const TLiteralNow& now);
std::optional<TFieldLiteralValue> ParseBcdFieldLiteral(std::string_view text, const TLiteralNow& now);

// Stores a parsed value into the record's field: strings by the record's string rule in the
// table's language, the other types as parsed. Bytes, BLOB and the types without literals
// take nothing.
void PutFieldLiteralValue(std::span<std::uint8_t> record, const TFieldDefinition& field, std::uint16_t languageID,
                          std::uint16_t sortID, const TFieldLiteralValue& value);

}  // namespace strata
