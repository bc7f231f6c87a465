/*
 * Turns Windows locale identifiers into ICU locale names with uloc_getLocaleForLCID, and packs
 * language and locale identifiers from their parts. A failed, truncated or root answer means the
 * identifier has no locale. A German language with the phone book sort is mapped without its sort,
 * and collation=phonebook is then added as a keyword.
 */
#include "support/Locales.h"

#include <unicode/uloc.h>

#include <cstring>

namespace strata {

namespace {

constexpr std::uint16_t PrimaryLanguageMask = 0x03FF;  // the low 10 bits of a language identifier

std::optional<std::string> MappedName(std::uint32_t localeID) {
    char name[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(localeID, name, sizeof name, &status);
    // A truncated name has no terminator, and the strcmp below needs one.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) return std::nullopt;
    if (std::strcmp(name, "root") == 0) return std::nullopt;
    return std::string(name, static_cast<std::size_t>(length));
}

}  // namespace

std::uint16_t OSLanguageID(std::uint8_t primary, std::uint8_t sub) {
    // For example, primary 0x07 and sub 0x02 give 0x0807.
    return static_cast<std::uint16_t>((sub << 10) | primary);
}

std::uint32_t OSLocaleID(std::uint16_t languageID, std::uint16_t sortID) {
    return (static_cast<std::uint32_t>(sortID) << 16) | languageID;
}

bool OSValidLocale(std::uint32_t localeID) { return IcuLocaleName(localeID).has_value(); }

std::optional<std::string> IcuLocaleName(std::uint32_t localeID) {
    // The low 16 bits are the language and the high 16 bits are the sort.
    const auto languageID = static_cast<std::uint16_t>(localeID);
    const auto sortID = static_cast<std::uint16_t>(localeID >> 16);
    // ICU keeps the phone book order only for Germany; the other German countries would
    // fall back to the plain language and lose it.
    if (sortID != GermanPhoneBookSortID || (languageID & PrimaryLanguageMask) != GermanPrimaryLanguage) {
        return MappedName(localeID);
    }
    // Only the language identifier is mapped, with the sort identifier dropped.
    std::optional<std::string> language = MappedName(languageID);
    if (!language) return std::nullopt;
    char name[ULOC_FULLNAME_CAPACITY];
    std::strncpy(name, language->c_str(), sizeof name - 1);
    name[sizeof name - 1] = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The keyword is written into name in place, within the sizeof name capacity.
    const int32_t length = uloc_setKeywordValue("collation", "phonebook", name, sizeof name, &status);
    if (U_FAILURE(status) || length <= 0) return std::nullopt;
    return std::string(name, static_cast<std::size_t>(length));
}

}  // namespace strata
