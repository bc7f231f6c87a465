// The engine's field subtype codes: the SubType byte of a field definition, which refines
// its DataType (support/FieldTypes.h).
#pragma once

#include <cstdint>

namespace strata {

inline constexpr std::uint8_t stNone = 0;
inline constexpr std::uint8_t stMoney = 21;           // of a float: currency
inline constexpr std::uint8_t stMemo = 22;            // of a BLOB: text
inline constexpr std::uint8_t stBinary = 23;          // of a BLOB
inline constexpr std::uint8_t stFormattedMemo = 24;   // of a BLOB
inline constexpr std::uint8_t stOleObject = 25;       // of a BLOB
inline constexpr std::uint8_t stGraphic = 26;         // of a BLOB
inline constexpr std::uint8_t stDBaseOleObject = 27;  // of a BLOB
inline constexpr std::uint8_t stTypedBinary = 28;     // of a BLOB
inline constexpr std::uint8_t stAutoInc = 29;         // of an integer: the record ID
inline constexpr std::uint8_t stFixedChar = 31;       // of a string
inline constexpr std::uint8_t stWideString = 32;      // of a string

}  // namespace strata
