// Table text (bytes in the table's code page) to UTF-8 and back: the one pair of conversions
// between what tables store and what people read and type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace strata {

// Every byte has a character, so this never fails.
std::string AnsiToUtf8(std::string_view bytes);
// Nothing when a character has no byte in the code page, or the text is not UTF-8.
std::optional<std::string> Utf8ToAnsi(std::string_view text);

}  // namespace strata
