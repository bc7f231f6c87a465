// Key encodings: exact bytes at the edges, and the property that unsigned byte order of the
// keys is the order of the values (reversed by the descending complement).
#include "support/Bcd.h"
#include "support/FieldTypes.h"
#include "support/KeyEncodings.h"
#include "tests/support/AnsiText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace strata {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Builds the key bytes for one value: sizes a buffer to the value's width and lets the given flip
// function write the encoding into it.
template <typename T>
TBytes Encoded(void (*flip)(T, std::uint8_t*), T value) {
    TBytes bytes(sizeof(T));
    flip(value, bytes.data());
    return bytes;
}

// Signed integers become big-endian with the sign bit inverted, so -1 gives 0x7FFFFFFF and 0 gives
// 0x80000000. Doubles with the sign clear only have that bit set, so 1.0 (0x3FF0...) becomes
// 0xBFF0... Negative doubles have every bit complemented, so -1.0 (0xBFF0...) becomes 0x400F FF...
// Negative zero encodes exactly as positive zero.
TEST(KeyEncodings, EdgeValuesGiveTheDocumentedBytes) {
    constexpr auto int32Min = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(Encoded(FlipIntegerBits, -1), (TBytes{0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Encoded(FlipIntegerBits, 0), (TBytes{0x80, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Encoded(FlipIntegerBits, 1), (TBytes{0x80, 0x00, 0x00, 0x01}));
    EXPECT_EQ(Encoded(FlipIntegerBits, int32Min), (TBytes{0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Encoded(FlipSmallIntBits, std::int16_t{-2}), (TBytes{0x7F, 0xFE}));
    EXPECT_EQ(Encoded(FlipWordBits, std::uint16_t{0x8001}), (TBytes{0x80, 0x01}));
    EXPECT_EQ(Encoded(FlipLargeIntBits, std::int64_t{0x0102030405060708}),
              (TBytes{0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
    EXPECT_EQ(Encoded(FlipCurrencyBits, std::int64_t{-1}), (TBytes{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    const TBytes zero{0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Encoded(FlipFloatBits, 0.0), zero);
    EXPECT_EQ(Encoded(FlipFloatBits, -0.0), zero);
    EXPECT_EQ(Encoded(FlipFloatBits, 1.0), (TBytes{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Encoded(FlipFloatBits, -1.0), (TBytes{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    EXPECT_EQ(FlipIntegerSign(5), -5);
    EXPECT_EQ(FlipIntegerSign(-7), 7);
    EXPECT_EQ(FlipIntegerSign(int32Min), int32Min);  // has no opposite; must not overflow

    // Only the first three bytes are complemented, for example 0x0F to 0xF0, and the fourth byte
    // 0x12 is left alone.
    TBytes buffer{0x00, 0x0F, 0xFF, 0x12};
    FlipBuffer(buffer.data(), 3);
    EXPECT_EQ(buffer, (TBytes{0xFF, 0xF0, 0x00, 0x12}));
}

// The result is -1, 0 or 1 from an unsigned byte-by-byte comparison, and true in the fourth
// argument reverses its sign. A length of 0 or 1 stops before the bytes that differ. A null buffer
// sorts above any other buffer. That holds even with length 0 and reversal on, so reversal does
// not apply to nulls.
TEST(KeyEncodings, CompareBytes) {
    const std::uint8_t low[] = {0x10, 0x7F, 0x00};
    const std::uint8_t high[] = {0x10, 0x80, 0x00};
    EXPECT_EQ(CompareBytes(low, high, 3, false), -1);  // unsigned: 0x80 is above 0x7F
    EXPECT_EQ(CompareBytes(high, low, 3, false), 1);
    EXPECT_EQ(CompareBytes(low, high, 3, true), 1);
    EXPECT_EQ(CompareBytes(low, high, 1, false), 0);
    EXPECT_EQ(CompareBytes(low, high, 0, false), 0);
    EXPECT_EQ(CompareBytes(low, low, 3, true), 0);
    EXPECT_EQ(CompareBytes(nullptr, high, 3, false), 1);
    EXPECT_EQ(CompareBytes(nullptr, high, 0, true), 1);
    EXPECT_EQ(CompareBytes(low, nullptr, 3, false), -1);
}

// BCD records from a digit text: "-123.45" -> precision 5, 2 places, negative.
std::array<std::uint8_t, BcdRecordSize> Bcd(const std::string& text) {
    // Byte 0 holds the digit count and byte 1 holds the sign bit 0x80 plus the number of decimal
    // places. The digits are packed two per byte from byte 2, high nibble first. "-123.45" gives
    // 05 82 12 34 50. Places stays -1 until a '.' is seen, so a whole number records 0 places.
    std::array<std::uint8_t, BcdRecordSize> bcd{};
    std::string digits;
    int places = -1;
    for (char c : text) {
        if (c == '-') bcd[1] |= 0x80;
        if (c == '.') places = 0;
        if (c >= '0' && c <= '9') {
            digits += c;
            if (places >= 0) ++places;
        }
    }
    bcd[0] = static_cast<std::uint8_t>(digits.size());
    bcd[1] |= static_cast<std::uint8_t>(std::max(places, 0));
    for (std::size_t k = 0; k < digits.size(); ++k) {
        const int digit = digits[k] - '0';
        bcd[2 + k / 2] |= static_cast<std::uint8_t>(k % 2 == 0 ? digit << 4 : digit);
    }
    return bcd;
}

// Currency is the value times 10^4 as an int64. 123.45 gives 1234500. 0.000051 gives 0.51 units,
// which rounds to 1. -0.00005 gives -0.5, which rounds to -1. Values beyond the int64 range clamp
// to its ends.
TEST(KeyEncodings, BcdToCurrencyScalesRoundsAndSaturates) {
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::string Text;
        std::int64_t Expected;
    } cases[] = {
        {"123.45", 1234500},
        {"-0.5", -5000},
        {"7", 70000},
        {"0.000051", 1},  // rounds at the fourth decimal
        {"0.00004", 0},
        {"-0.00005", -1},  // half away from zero
        {"-0.00000", 0},
        {"922337203685477.5807", int64Max},
        {"-922337203685477.5808", int64Min},
        {"99999999999999999999", int64Max},  // beyond int64: saturates, keeps order
        {"-99999999999999999999", int64Min},
        {"1" + std::string(40, '0') + "." + std::string(20, '9'), int64Max},
    };
    for (const auto& c : cases) EXPECT_EQ(BcdToCurrency(Bcd(c.Text).data()), c.Expected) << c.Text;

    // With precision 0 no digits are read, so the result is 0 whatever the nibbles hold.
    auto zeroPrecision = Bcd("-12.5");
    zeroPrecision[0] = 0;
    EXPECT_EQ(BcdToCurrency(zeroPrecision.data()), 0);
    auto morePlacesThanDigits = Bcd("5");  // 5 x 10^-6
    // This also clears the sign bit and sets 6 places, so the single digit means 5e-6, which is
    // 0.05 units and rounds to 0.
    morePlacesThanDigits[1] = 6;
    EXPECT_EQ(BcdToCurrency(morePlacesThanDigits.data()), 0);
}

// The key buffer is a flag byte followed by the field's 8 value bytes. Filling it with 0xEE shows
// which bytes the call writes. With the fourth argument true and language 0x0419, the copied text
// comes out upper-cased.
TEST(KeyEncodings, PrepareDataForIndexStringsKeepTheRecordAndStayInTheField) {
    const TKeyField name{KeyEncodingOfType(dtString), 8};  // 7 characters and the terminator
    std::string record = Ansi("ёжик") + std::string(8, '\0');
    std::uint8_t key[1 + 8];
    std::memset(key, 0xEE, sizeof key);
    key[0] = 1;
    PrepareDataForIndex(name, reinterpret_cast<const std::uint8_t*>(record.data()), key, true, false, 0x0419, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key + 1), 5), Ansi("ЁЖИК") + '\0');
    EXPECT_EQ(key[6], 0xEE) << "bytes after the terminator keep what the caller put there";
    EXPECT_EQ(record.substr(0, 4), Ansi("ёжик")) << "the record's value is not changed";

    // A record whose field lacks its terminator is corrupt: the copy stops at the field's end.
    const std::string unterminated = "ABCDEFGH";
    std::uint8_t exact[1 + 8] = {1};
    // The field holds 8 characters and no terminator, so exactly 8 bytes are copied.
    PrepareDataForIndex(name, reinterpret_cast<const std::uint8_t*>(unterminated.data()), exact, false, false, 0, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(exact + 1), 8), unterminated);

    // Byte order and descending: flag byte and all but the last value byte complemented.
    std::uint8_t descending[1 + 8] = {1};
    PrepareDataForIndex(name, reinterpret_cast<const std::uint8_t*>("ab"), descending, false, true, 0, 0);
    // The zero-initialised flag byte 1 becomes 0xFE, 'a' (0x61) becomes 0x9E and 'b' (0x62)
    // becomes 0x9D. The terminator and the zero padding become 0xFF, and the final byte stays
    // 0x00.
    EXPECT_EQ(TBytes(descending, descending + 9), (TBytes{0xFE, 0x9E, 0x9D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
    // With a language the comparison orders descending fields: nothing complemented.
    std::uint8_t withLanguage[1 + 8] = {1};
    PrepareDataForIndex(name, reinterpret_cast<const std::uint8_t*>("ab"), withLanguage, false, true, 0x0419, 0);
    // Only the flag, the two characters and the terminator are checked.
    EXPECT_EQ(TBytes(withLanguage, withLanguage + 4), (TBytes{0x01, 'a', 'b', 0x00}));
}

// Records are read little-endian and written big-endian. Date, time, integer, small int and large
// int also get their sign bit inverted. Boolean and word are only byte-swapped, timestamp is
// encoded like float, and the raw and byte types are copied unchanged.
TEST(KeyEncodings, PrepareDataForIndexByType) {
    struct TCase {
        std::uint8_t DataType;
        std::uint8_t PhysicalSize;
        TBytes Record;  // little-endian, as stored
        TBytes Value;   // the key's value bytes
    };
    const TCase cases[] = {
        {dtDate, 4, {0x01, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x00, 0x01}},
        {dtInteger, 4, {0xFF, 0xFF, 0xFF, 0xFF}, {0x7F, 0xFF, 0xFF, 0xFF}},
        {dtTime, 4, {0x00, 0x01, 0x00, 0x00}, {0x80, 0x00, 0x01, 0x00}},
        {dtBoolean, 2, {0x01, 0x00}, {0x00, 0x01}},
        {dtWord, 2, {0x34, 0x12}, {0x12, 0x34}},
        {dtSmallInt, 2, {0xFE, 0xFF}, {0x7F, 0xFE}},
        {dtFloat, 8, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
        {dtTimeStamp, 8, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}, {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {dtLargeInt, 8, {0x02, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0, 0, 0, 0, 0, 0, 0x02}},
        {dtBytes, 3, {0x03, 0x02, 0x01}, {0x03, 0x02, 0x01}},
        {dtRawInteger, 4, {0x04, 0x03, 0x02, 0x01}, {0x04, 0x03, 0x02, 0x01}},
        {dtRawTenBytes, 10, TBytes(10, 0x5A), TBytes(10, 0x5A)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.DataType));
        const TKeyField field{KeyEncodingOfType(c.DataType), c.PhysicalSize};
        // The key buffer below is sized from Value, so the case stops here if the field's indexed
        // width disagrees with it.
        ASSERT_EQ(GetIndexedSize(field), c.Value.size());
        TBytes key(1 + c.Value.size(), 0);
        key[0] = 1;
        PrepareDataForIndex(field, c.Record.data(), key.data(), false, false, 0, 0);
        EXPECT_EQ(TBytes(key.begin() + 1, key.end()), c.Value);
        // Descending in byte order: the flag byte and every value byte complemented.
        PrepareDataForIndex(field, c.Record.data(), key.data(), false, true, 0, 0);
        for (std::size_t i = 0; i < c.Value.size(); ++i) EXPECT_EQ(key[1 + i], static_cast<std::uint8_t>(~c.Value[i]));
        EXPECT_EQ(key[0], 0xFE);
    }

    // A BCD field is indexed as an 8-byte currency key: -0.5 becomes -5000, which is then encoded
    // with the currency flip.
    const TKeyField bcdField{KeyEncodingOfType(dtBcd), BcdRecordSize};
    EXPECT_EQ(GetIndexedSize(bcdField), 8);
    const auto bcd = Bcd("-0.5");
    TBytes key(9, 0);
    PrepareDataForIndex(bcdField, bcd.data(), key.data(), false, false, 0, 0);
    TBytes expected(8);
    FlipCurrencyBits(-5000, expected.data());
    EXPECT_EQ(TBytes(key.begin() + 1, key.end()), expected);
}

// Random values of every keyed type, the extremes included: the keys, compared as unsigned
// bytes, order as the values; complemented (descending, byte order) they order backwards, and
// a null sorts after every value.
template <typename T>
void ExpectKeysOrderAsValues(std::uint8_t dataType, std::vector<T> values) {
    // Each field's physical size is the width of T, and the key adds one flag byte in front of the
    // indexed value.
    SCOPED_TRACE(static_cast<int>(dataType));
    const TKeyField field{KeyEncodingOfType(dataType), static_cast<std::uint8_t>(sizeof(T))};
    const std::size_t keySize = 1 + GetIndexedSize(field);
    auto key = [&](T value, bool descending) {
        TBytes record(sizeof(T));
        std::memcpy(record.data(), &value, sizeof(T));
        TBytes bytes(keySize, 0);
        bytes[0] = 1;
        PrepareDataForIndex(field, record.data(), bytes.data(), false, descending, 0, 0);
        return bytes;
    };
    // An all-zero buffer complemented gives all 0xFF, the null key. Descending keys start with
    // flag 0xFE, so they must sort below it.
    TBytes null(keySize, 0);
    FlipBuffer(null.data(), keySize);
    std::sort(values.begin(), values.end());
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        const T a = values[i];
        const T b = values[i + 1];
        // Random values can repeat, and equal neighbours such as 0.0 and -0.0 must give identical
        // keys, so they expect 0.
        const int expected = a < b ? -1 : 0;  // sorted, so never greater
        // Unary plus makes the narrow integer types print as numbers in the failure message.
        EXPECT_EQ(CompareBytes(key(a, false).data(), key(b, false).data(), keySize, false), expected) << +a << " " << +b;
        EXPECT_EQ(CompareBytes(key(a, true).data(), key(b, true).data(), keySize, false), -expected) << +a << " " << +b;
        EXPECT_EQ(CompareBytes(key(a, true).data(), null.data(), keySize, false), -1);
    }
}

template <typename T>
std::vector<T> RandomIntegers(std::mt19937_64& random, std::size_t count) {
    // The fixed cases are the extremes, their neighbours, 0, 1, and T{0} - T{1}. That last one is
    // -1 for signed types and 65535 for uint16 after the cast.
    std::vector<T> values{std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T{0}, T{1},
                          static_cast<T>(std::numeric_limits<T>::min() + 1), static_cast<T>(T{0} - T{1})};
    std::uniform_int_distribution<T> any(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    std::uniform_int_distribution<int> small(-300, 300);
    // Draws alternate between the full range and -300..300, so many values cluster near zero and
    // repeat. For uint16, the small negatives wrap to values near the top of the range.
    for (std::size_t i = 0; i < count; ++i) values.push_back(i % 2 == 0 ? any(random) : static_cast<T>(small(random)));
    return values;
}

TEST(KeyEncodings, PropertyKeyByteOrderIsValueOrder) {
    // A fixed seed makes any failure reproduce with the same values.
    std::mt19937_64 random(20240611);
    constexpr std::size_t count = 3000;
    ExpectKeysOrderAsValues(dtInteger, RandomIntegers<std::int32_t>(random, count));
    ExpectKeysOrderAsValues(dtSmallInt, RandomIntegers<std::int16_t>(random, count));
    ExpectKeysOrderAsValues(dtLargeInt, RandomIntegers<std::int64_t>(random, count));
    ExpectKeysOrderAsValues(dtWord, RandomIntegers<std::uint16_t>(random, count));

    constexpr double infinity = std::numeric_limits<double>::infinity();
    // The set mixes infinities, both zeros, the smallest denormals and the largest finite values
    // of each sign, so every class of double is compared against its neighbours.
    std::vector<double> doubles{-infinity, infinity, 0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest(), -1.0, -0.5, 0.5, 1.0};
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_real_distribution<double> moderate(-1e6, 1e6);
    while (doubles.size() < count) {
        // Even slots take a random 64-bit pattern, which reaches every exponent. Odd slots take
        // moderate values. NaN is dropped because it has no order and would break the sort and the
        // expected results.
        const double value = doubles.size() % 2 == 0 ? std::bit_cast<double>(bits(random)) : moderate(random);
        if (!std::isnan(value)) doubles.push_back(value);
    }
    ExpectKeysOrderAsValues(dtFloat, doubles);
}

}  // namespace
}  // namespace strata
