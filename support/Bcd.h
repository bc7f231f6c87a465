// The packed decimal record of a BCD field and its 64-bit currency form (value x 10,000),
// the form in which BCD values are keyed, compared and computed.
//
// Record layout (BcdRecordSize bytes):
//   byte 0       precision: the number of digits, 1 to MaxBcdDigits; 0 stands for the value 0
//   byte 1       bit 7 set for a negative value; bits 0-5 how many of the digits follow the
//                decimal point
//   bytes 2-33   the digits, two to a byte, the first in the high nibble
#pragma once

#include <cstddef>
#include <cstdint>

namespace strata {

inline constexpr std::size_t BcdRecordSize = 34;
inline constexpr int MaxBcdDigits = 64;  // what the 32 digit bytes hold
inline constexpr std::int64_t CurrencyScale = 10000;
// Byte 1 of the record: the sign bit and the mask of the places after the decimal point.
inline constexpr std::uint8_t BcdNegativeBit = 0x80;
inline constexpr std::uint8_t BcdPlacesMask = 0x3F;
inline constexpr std::size_t BcdMaxPlaces = BcdPlacesMask;

// The value x 10,000 rounded half away from zero. A value beyond the range of int64
// saturates at its end, so that order is kept (never wraps).
std::int64_t BcdToCurrency(const std::uint8_t* bcd);

}  // namespace strata
