// Test helpers for text in an ANSI code page: literals written in UTF-8 turned into the code
// page's bytes, and a scope that switches the process's code page and restores it.
#pragma once

#include "support/SupportSettings.h"

#include <unicode/ucnv.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace strata {

inline std::string Ansi(std::string_view utf8, const char* codePage = "windows-1251") {
    std::string bytes(utf8.size() + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_convert(codePage, "UTF-8", bytes.data(), static_cast<int32_t>(bytes.size()),
                                        utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) throw std::runtime_error("cannot convert test text to " + std::string(codePage));
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

class TAnsiCodePageScope {
public:
    explicit TAnsiCodePageScope(const std::string& codePage) : saved_(SupportSettings().AnsiCodePage) {
        SupportSettings().AnsiCodePage = codePage;
    }
    TAnsiCodePageScope(const TAnsiCodePageScope&) = delete;
    TAnsiCodePageScope& operator=(const TAnsiCodePageScope&) = delete;
    ~TAnsiCodePageScope() { SupportSettings().AnsiCodePage = saved_; }

private:
    std::string saved_;
};

}  // namespace strata
