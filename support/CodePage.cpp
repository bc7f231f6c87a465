/*
 * Builds a code page's tables once from ICU's converter: each of the 256 bytes is converted on its
 * own into one UTF-16 unit, and every later conversion reads only those tables, never the
 * converter.
 */
#include "support/CodePage.h"

#include "support/IcuHandles.h"
#include "support/errors/StrataErrors.h"

#include <utility>

namespace strata {

namespace {

[[noreturn]] void RaiseNoConverter(const std::string& name) {
    RaiseError(STRATA_CANNOTLOADLDDRV, {.Detail = "code page " + name});
}

}  // namespace

TCodePage::TCodePage(std::string name) : Name(std::move(name)) {
    UErrorCode status = U_ZERO_ERROR;
    TConverterHandle converter(ucnv_open(Name.c_str(), &status));
    if (U_FAILURE(status) || ucnv_getMaxCharSize(converter.get()) != 1) RaiseNoConverter(Name);
    for (int byte = 0; byte < 256; ++byte) {
        const char source = static_cast<char>(byte);
        UChar unit[2];
        status = U_ZERO_ERROR;
        // Cleared before each byte, so nothing left over from the byte before can change how this
        // one converts.
        ucnv_resetToUnicode(converter.get());
        const int32_t length = ucnv_toUChars(converter.get(), unit, 2, &source, 1, &status);
        if (U_FAILURE(status) || length != 1) RaiseNoConverter(Name);
        Characters[byte] = unit[0];
        // try_emplace keeps the first, lowest byte when two bytes give the same unit, such as a
        // substitute shared by unassigned bytes; FromUnicode then answers that byte.
        Bytes.try_emplace(unit[0], static_cast<std::uint8_t>(byte));
    }
}

void TCodePage::ToUnicode(const char* bytes, std::size_t count, UChar* dest) const {
    for (std::size_t i = 0; i < count; ++i) dest[i] = Characters[static_cast<std::uint8_t>(bytes[i])];
}

std::optional<std::uint8_t> TCodePage::FromUnicode(UChar32 character) const {
    const auto found = Bytes.find(character);
    if (found == Bytes.end()) return std::nullopt;
    return found->second;
}

}  // namespace strata
