// The engine's field type codes: the DataType byte of a field definition, the value type of
// an expression node and the type a key encoding is chosen by. Every place that tests a type
// names it here instead of writing the number.
#pragma once

#include <cstdint>

namespace strata {

inline constexpr std::uint8_t dtString = 1;        // zero-terminated characters, declared length + 1 bytes
inline constexpr std::uint8_t dtDate = 2;          // int32 day number
inline constexpr std::uint8_t dtBlob = 3;          // 8-byte reference into the BLOB file
inline constexpr std::uint8_t dtBoolean = 4;       // 16-bit boolean
inline constexpr std::uint8_t dtSmallInt = 5;      // int16
inline constexpr std::uint8_t dtInteger = 6;       // int32, also the auto-increment field
inline constexpr std::uint8_t dtFloat = 7;         // IEEE double, also money
inline constexpr std::uint8_t dtBcd = 8;           // 34-byte packed decimal record (support/Bcd.h)
inline constexpr std::uint8_t dtBytes = 9;         // declared number of raw bytes
inline constexpr std::uint8_t dtTime = 10;         // int32 milliseconds since midnight
inline constexpr std::uint8_t dtTimeStamp = 11;    // 8-byte date and time
inline constexpr std::uint8_t dtWord = 12;         // uint16
inline constexpr std::uint8_t dtRawInteger = 13;   // 4 bytes shown as an integer, kept raw in keys
inline constexpr std::uint8_t dtRawTenBytes = 14;  // 10 bytes, kept raw in keys
inline constexpr std::uint8_t dtVarBytes = 15;     // declared number of raw bytes
inline constexpr std::uint8_t dtUnstored = 16;     // recognised only; no storage defined
inline constexpr std::uint8_t dtCursor = 17;       // a framework cursor field; no storage defined
inline constexpr std::uint8_t dtLargeInt = 18;     // int64
inline constexpr std::uint8_t dtRawLargeInt = 19;  // shown as a large integer; declared size
inline constexpr std::uint8_t dtADT = 20;          // the framework's structured types: no storage defined
inline constexpr std::uint8_t dtArray = 21;
inline constexpr std::uint8_t dtReference = 22;
inline constexpr std::uint8_t dtDataSet = 23;

}  // namespace strata
