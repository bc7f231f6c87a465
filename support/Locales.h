// Windows language and locale identifiers, and the ICU locales that stand for them.
//
// A table's locale is the pair (language identifier, sort identifier); its locale identifier
// is sort x 65536 + language. Language 0 means no locale: keys and strings compare as bytes
// (the string functions of support/Collation.h compare it under English (USA)).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace strata {

inline constexpr std::uint16_t EnglishUSALanguageID = 0x0409;
inline constexpr std::uint16_t GermanPrimaryLanguage = 0x07;
inline constexpr std::uint16_t GermanPhoneBookSortID = 1;

// (sub << 10) | primary, each taken as one byte.
std::uint16_t OSLanguageID(std::uint8_t primary, std::uint8_t sub);
// (sort << 16) | language.
std::uint32_t OSLocaleID(std::uint16_t languageID, std::uint16_t sortID);
// Whether ICU knows a locale for the identifier (the root, which ICU answers for "no
// language", is none).
bool OSValidLocale(std::uint32_t localeID);

// The ICU locale name of the identifier; nothing when it has none. A German language with
// the phone book sort gets the keyword collation=phonebook.
std::optional<std::string> IcuLocaleName(std::uint32_t localeID);

}  // namespace strata
