/*
 * Turns record field values into index key bytes whose plain byte order (memcmp) is the values'
 * order. PrepareDataForIndex reads a field from the record in machine order, writes its encoded
 * form after one leading byte of dest that it leaves as it is, and may then complement the key for
 * a descending index. CompareBytes then compares keys of equal length.
 */
#include "support/KeyEncodings.h"

#include "support/Bcd.h"
#include "support/Collation.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace strata {

static_assert(std::endian::native == std::endian::little, "record values are read in the machine's byte order");

namespace {

constexpr std::uint8_t IndexedBcdSize = 8;  // the currency form of a BCD value

template <typename TUnsigned>
void StoreBigEndian(TUnsigned bits, std::uint8_t* dest) {
    // Most significant byte first, so that byte order matches unsigned value order: 0x0102 is
    // stored as 01 02.
    for (std::size_t i = sizeof(TUnsigned); i-- > 0;) {
        dest[i] = static_cast<std::uint8_t>(bits);
        bits = static_cast<TUnsigned>(bits >> 8);
    }
}

template <typename TSigned>
void StoreWithSignInverted(TSigned value, std::uint8_t* dest) {
    using TUnsigned = std::make_unsigned_t<TSigned>;
    constexpr TUnsigned signBit = static_cast<TUnsigned>(TUnsigned{1} << (sizeof(TUnsigned) * 8 - 1));
    // Flipping the sign bit puts negatives below positives: int16 -1 (FFFF) becomes 7F FF, 0
    // becomes 80 00 and 1 becomes 80 01.
    StoreBigEndian(static_cast<TUnsigned>(static_cast<TUnsigned>(value) ^ signBit), dest);
}

template <typename T>
T Load(const std::uint8_t* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

}  // namespace

void FlipIntegerBits(std::int32_t value, std::uint8_t* dest) { StoreWithSignInverted(value, dest); }

void FlipSmallIntBits(std::int16_t value, std::uint8_t* dest) { StoreWithSignInverted(value, dest); }

void FlipLargeIntBits(std::int64_t value, std::uint8_t* dest) { StoreWithSignInverted(value, dest); }

void FlipCurrencyBits(std::int64_t value, std::uint8_t* dest) { FlipLargeIntBits(value, dest); }

void FlipWordBits(std::uint16_t value, std::uint8_t* dest) { StoreBigEndian(value, dest); }

void FlipFloatBits(double value, std::uint8_t* dest) {
    constexpr std::uint64_t signBit = std::uint64_t{1} << 63;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Non-negative values gain the sign bit; negative ones are inverted whole, so larger
    // magnitudes sort lower: 1.0 gives BF F0 00..., -1.0 gives 40 0F FF.... For -0.0 the sign bit
    // is already set, so it encodes the same as 0.0.
    StoreBigEndian(value >= 0 ? bits | signBit : ~bits, dest);
}

void FlipBuffer(std::uint8_t* buffer, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<std::uint8_t>(~buffer[i]);
}

std::int32_t FlipIntegerSign(std::int32_t value) {
    // Negates in unsigned arithmetic, so INT32_MIN does not overflow and maps to itself.
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
}

std::uint8_t GetIndexedSize(const TKeyField& field) {
    return field.Encoding == TKeyEncoding::Currency ? IndexedBcdSize : field.PhysicalSize;
}

void PrepareDataForIndex(const TKeyField& field, const std::uint8_t* source, std::uint8_t* dest, bool caseInsensitive,
                         bool descending, std::uint16_t languageID, std::uint16_t sortID) {
    // dest[0] is not written here.
    std::uint8_t* const value = dest + 1;
    switch (field.Encoding) {
        case TKeyEncoding::Characters: {
            // A record without a terminator in its field is corrupt; stop at the field's end
            // rather than read and write past it.
            const std::size_t length = strnlen(reinterpret_cast<const char*>(source), field.PhysicalSize);
            std::memcpy(value, source, length);
            // Bytes after the terminator keep whatever dest held.
            if (length < field.PhysicalSize) value[length] = 0;
            if (caseInsensitive) OSUpperString(languageID, sortID, reinterpret_cast<char*>(value), length);
            break;
        }
        case TKeyEncoding::Integer: FlipIntegerBits(Load<std::int32_t>(source), value); break;
        case TKeyEncoding::Word: FlipWordBits(Load<std::uint16_t>(source), value); break;
        case TKeyEncoding::SmallInt: FlipSmallIntBits(Load<std::int16_t>(source), value); break;
        case TKeyEncoding::Float: FlipFloatBits(Load<double>(source), value); break;
        case TKeyEncoding::Currency: FlipCurrencyBits(BcdToCurrency(source), value); break;
        case TKeyEncoding::LargeInt: FlipLargeIntBits(Load<std::int64_t>(source), value); break;
        case TKeyEncoding::Raw: std::memcpy(value, source, field.PhysicalSize); break;
    }
    // The complement starts at dest[0], so the leading byte is inverted too. It is applied only
    // when languageID is 0.
    if (languageID == 0 && descending) FlipBuffer(dest, GetDescendingComplementLength(field));
}

std::size_t GetDescendingComplementLength(const TKeyField& field) {
    // A string's last byte is its terminator's place, which stays as it is.
    const std::size_t indexedSize = GetIndexedSize(field);
    // For strings this covers dest[0] and all but the value's last byte; for other encodings,
    // dest[0] and the whole value.
    return field.Encoding == TKeyEncoding::Characters ? indexedSize : indexedSize + 1;
}

int CompareBytes(const void* a, const void* b, std::size_t count, bool descending) {
    // A null key sorts after any other key; when both are null the result is still 1.
    if (a == nullptr) return 1;
    if (b == nullptr) return -1;
    const int difference = count == 0 ? 0 : std::memcmp(a, b, count);
    if (difference == 0) return 0;
    const int result = difference < 0 ? -1 : 1;
    return descending ? -result : result;
}

}  // namespace strata
