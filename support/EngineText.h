// Text rules shared by the engine's names and literals: blanks (every byte up to and including the
// space) and comparison of ASCII words such as keywords and file extensions without regard
// to case.
#pragma once

#include <cstddef>
#include <string_view>

namespace strata {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

inline char AsciiUpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpperCase(a[i]) != AsciiUpperCase(b[i])) return false;
    return true;
}

}  // namespace strata
