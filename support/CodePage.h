// TCodePage: the single-byte ANSI code page in which table strings are stored, as ICU's
// converter of that name maps it, held as a table so that turning bytes into Unicode costs
// one look-up a byte (a single-byte converter has no state, so byte by byte and whole
// strings convert alike).
//
// Invariants: every byte has exactly one UTF-16 unit (what the converter gives it, a
// substitute for a byte the code page leaves unassigned); FromUnicode is the inverse of
// ToUnicode on the characters that convert both ways. Immutable once built.
#pragma once

#include <unicode/utypes.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace strata {

class TCodePage {
public:
    // Raises 15878 (the language driver is not available) when ICU has no converter of that
    // name or it is not a single-byte one: strings are handled as one byte a character
    // throughout the engine.
    explicit TCodePage(std::string name);

    const std::string& GetName() const { return Name; }
    UChar ToUnicode(std::uint8_t byte) const { return Characters[byte]; }
    void ToUnicode(const char* bytes, std::size_t count, UChar* dest) const;
    // The byte of the character; nothing when the code page has none.
    std::optional<std::uint8_t> FromUnicode(UChar32 character) const;

private:
    std::string Name;
    std::array<UChar, 256> Characters{};
    std::unordered_map<UChar32, std::uint8_t> Bytes;
};

}  // namespace strata
