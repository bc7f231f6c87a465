/*
 * Converts between table bytes and UTF-8 through a code page built once from the AnsiCodePage
 * setting. One way goes from bytes to UTF-16 to UTF-8; the other decodes UTF-8 characters and maps
 * each to a single byte.
 */
#include "support/TableText.h"

#include "support/CodePage.h"
#include "support/SupportSettings.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace strata {

namespace {

// Built once: the code page is a setting read at first use, and building the table is not free.
const TCodePage& TableCodePage() {
    static const TCodePage codePage(SupportSettings().AnsiCodePage);
    return codePage;
}

}  // namespace

std::string AnsiToUtf8(std::string_view bytes) {
    // One UTF-16 unit per input byte.
    std::vector<UChar> units(bytes.size());
    TableCodePage().ToUnicode(bytes.data(), bytes.size(), units.data());
    std::string utf8;
    utf8.reserve(units.size());
    const auto length = static_cast<std::int32_t>(units.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 character = 0;
        // Joins a surrogate pair into one code point and advances i past both units.
        U16_NEXT(units.data(), i, length, character);
        // A lone surrogate has no UTF-8 form.
        if (U_IS_SURROGATE(character)) character = 0xFFFD;
        char encoded[U8_MAX_LENGTH];
        std::int32_t encodedLength = 0;
        // The unchecked append fits, since encoded holds U8_MAX_LENGTH bytes and character is no
        // longer a surrogate.
        U8_APPEND_UNSAFE(encoded, encodedLength, character);
        utf8.append(encoded, static_cast<std::size_t>(encodedLength));
    }
    return utf8;
}

std::optional<std::string> Utf8ToAnsi(std::string_view text) {
    // ICU's macros index with int32, so longer text is refused.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    const auto length = static_cast<std::int32_t>(text.size());
    std::string bytes;
    bytes.reserve(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 character = 0;
        U8_NEXT(text.data(), i, length, character);
        // U8_NEXT yields a negative value for an ill-formed or truncated sequence.
        if (character < 0) return std::nullopt;  // not UTF-8
        const std::optional<std::uint8_t> byte = TableCodePage().FromUnicode(character);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

}  // namespace strata
