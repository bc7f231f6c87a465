// Index key encodings: field values turned into bytes whose unsigned byte order is the order
// of the values, and the byte comparison that orders them.
//
// Every encoding writes big-endian bytes. Signed integers invert the sign bit of their two's
// complement form, which moves the negatives below the non-negatives and keeps the order
// within each sign. A double that is >= 0 (+0 and -0 alike) gets its sign bit set; any other
// (negatives, and NaN, which fails the test) is complemented entirely, which reverses the
// order of the negatives' magnitudes and puts them all below the non-negatives. Complementing
// a whole key field reverses its order: that is how a descending field sorts backwards under
// byte comparison.
//
// A key field is one flag byte (1 with a value, 0 null; the caller writes it) followed by
// GetIndexedSize value bytes.
#pragma once

#include "support/FieldTypes.h"

#include <cstddef>
#include <cstdint>

namespace strata {

// The order-preserving form a stored value takes in a key.
enum class TKeyEncoding : std::uint8_t {
    Raw,         // the stored bytes as they are: bytes and the raw types
    Characters,  // a zero-terminated string, copied up to its terminator
    Integer,     // int32
    SmallInt,    // int16
    Word,        // uint16
    LargeInt,    // int64
    Float,       // double
    Currency,    // a packed BCD record, keyed in its 8-byte currency form
};

// A key field by its encoding: what the engine's field type table gives.
struct TKeyField {
    TKeyEncoding Encoding;
    std::uint8_t PhysicalSize;  // bytes the value takes in a record
};

// The encoding of a type code; Raw for the codes without an order of their own and for
// unknown codes. Support cannot see the engine's field type table, so it keeps this column
// of it here; the table checks at compile time that the two agree.
constexpr TKeyEncoding KeyEncodingOfType(std::uint8_t dataType) {
    switch (dataType) {
        case dtString: return TKeyEncoding::Characters;
        case dtDate:
        case dtInteger:
        case dtTime: return TKeyEncoding::Integer;
        case dtBoolean:
        case dtWord: return TKeyEncoding::Word;
        case dtSmallInt: return TKeyEncoding::SmallInt;
        case dtFloat:
        case dtTimeStamp: return TKeyEncoding::Float;
        case dtBcd: return TKeyEncoding::Currency;
        case dtLargeInt: return TKeyEncoding::LargeInt;
        default: return TKeyEncoding::Raw;
    }
}

void FlipIntegerBits(std::int32_t value, std::uint8_t* dest);     // 4 bytes
void FlipSmallIntBits(std::int16_t value, std::uint8_t* dest);    // 2 bytes
void FlipLargeIntBits(std::int64_t value, std::uint8_t* dest);    // 8 bytes
void FlipCurrencyBits(std::int64_t value, std::uint8_t* dest);    // 8 bytes; value x 10,000
void FlipWordBits(std::uint16_t value, std::uint8_t* dest);       // 2 bytes, no bit inverted
void FlipFloatBits(double value, std::uint8_t* dest);             // 8 bytes
// Replaces each of the first `count` bytes by its complement.
void FlipBuffer(std::uint8_t* buffer, std::size_t count);
// -value for the cursor; the most negative value, which has no opposite, stays as it is.
std::int32_t FlipIntegerSign(std::int32_t value);

// The value bytes of the field in a key: 8 for BCD (keyed in its currency form), otherwise
// the field's size in the record.
std::uint8_t GetIndexedSize(const TKeyField& field);

// Fills dest[1 .. GetIndexedSize] with the key bytes of the value `source` (as the record
// stores it); dest[0] is the flag byte. A string is copied up to its terminator (the bytes
// after it keep what dest held) and, when caseInsensitive, upper-cased in the key under the
// locale; the record's own bytes are never changed. Without a language (languageID 0) a
// descending field is then complemented from the flag byte on: GetIndexedSize bytes for a
// string, GetIndexedSize + 1 for any other type. With a language the key comparison orders
// descending fields instead.
void PrepareDataForIndex(const TKeyField& field, const std::uint8_t* source, std::uint8_t* dest, bool caseInsensitive,
                         bool descending, std::uint16_t languageID, std::uint16_t sortID);

// How many bytes from the flag byte on a descending field complements without a language.
std::size_t GetDescendingComplementLength(const TKeyField& field);

// -1, 0 or 1 by the first of `count` bytes in which a and b differ, compared unsigned;
// `descending` negates the answer. A null a sorts after everything (1), a null b before (-1).
int CompareBytes(const void* a, const void* b, std::size_t count, bool descending);

}  // namespace strata
