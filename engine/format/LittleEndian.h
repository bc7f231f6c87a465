// Integers and doubles kept as little-endian bytes, whatever the host's byte order: the
// members of every on-disk record of the table files.
//
// A TLittleEndian<T> is sizeof(T) bytes with alignment 1, so records built from them are
// packed without compiler extensions and can be read from and written to a file as they lie
// in memory. Reading converts the bytes to a T, assigning converts a T to the bytes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace strata {

template <typename T>
class TLittleEndian {
    static_assert(std::is_integral_v<T> || std::is_same_v<T, double>);
    // The unsigned integer of T's width: the shifts work on it.
    using TBits = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                  std::conditional_t<sizeof(T) == 2, std::uint16_t,
                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

public:
    TLittleEndian() = default;
    TLittleEndian(T value) { Store(value); }  // NOLINT: converts like the T it stands for

    TLittleEndian& operator=(T value) {
        Store(value);
        return *this;
    }
    operator T() const { return Load(); }  // NOLINT: reads like the T it stands for

    T Load() const {
        TBits bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<TBits>(static_cast<TBits>(bytes_[i]) << (8 * i));
        return std::bit_cast<T>(bits);
    }

    void Store(T value) {
        const auto bits = std::bit_cast<TBits>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes_[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }

private:
    std::array<std::uint8_t, sizeof(T)> bytes_{};
};

using TLEInt16 = TLittleEndian<std::int16_t>;
using TLEUInt16 = TLittleEndian<std::uint16_t>;
using TLEInt32 = TLittleEndian<std::int32_t>;
using TLEUInt32 = TLittleEndian<std::uint32_t>;
using TLEInt64 = TLittleEndian<std::int64_t>;
using TLEDouble = TLittleEndian<double>;

static_assert(sizeof(TLEInt64) == 8 && alignof(TLEInt64) == 1);
static_assert(sizeof(TLEDouble) == 8 && alignof(TLEDouble) == 1);

// Whether an on-disk record is a byte-exact image of `size` bytes, read and written as it lies
// in memory.
template <typename TRecord>
constexpr bool IsFileRecordOfSize(std::int64_t size) {
    return static_cast<std::int64_t>(sizeof(TRecord)) == size && alignof(TRecord) == 1 &&
           std::is_trivially_copyable_v<TRecord> && std::is_standard_layout_v<TRecord>;
}

// A little-endian int32 at any byte position of a page, block or record image.
inline std::int32_t LoadLEInt32(const std::uint8_t* source) {
    TLEInt32 value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

inline void StoreLEInt32(std::int32_t value, std::uint8_t* dest) {
    const TLEInt32 stored = value;
    std::memcpy(dest, &stored, sizeof stored);
}

}  // namespace strata
