/*
 * Thin entry points that turn a (language, sort) pair into a locale ID and hand the work to a
 * LocaleCollation built for that call. Nothing is kept between calls here. Language 0 means
 * English (USA) for the string comparisons and case mappings, and plain bytes for CompareChar.
 */
#include "support/Collation.h"

#include "support/KeyEncodings.h"
#include "support/LocaleCollation.h"
#include "support/Locales.h"

#include <cstring>
#include <limits>

namespace strata {

namespace {

// Language 0 ignores the sort ID and takes English (USA) with sort 0.
std::uint32_t StringLocaleID(std::uint16_t languageID, std::uint16_t sortID) {
    return languageID == 0 ? OSLocaleID(EnglishUSALanguageID, 0) : OSLocaleID(languageID, sortID);
}

// A length of 0 or below becomes the largest size_t, which no string reaches, so the whole strings
// are compared.
std::size_t MaxLength(int length) {
    return length > 0 ? static_cast<std::size_t>(length) : std::numeric_limits<std::size_t>::max();
}

const char* OrEmpty(const char* s) { return s == nullptr ? "" : s; }

}  // namespace

int CompareChar(std::uint16_t languageID, std::uint16_t sortID, char a, char b) {
    if (languageID == 0) return CompareBytes(&a, &b, 1, false);
    return OSCompareCharNoAccent(OSLocaleID(languageID, sortID), a, b);
}

int OSCompareChar(std::uint32_t localeID, char a, char b) {
    return LocaleCollation(localeID).CompareCharacters(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), false);
}

int OSCompareCharNoAccent(std::uint32_t localeID, char a, char b) {
    return LocaleCollation(localeID).CompareCharacters(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), true);
}

int OSCompareStrings(std::uint16_t languageID, std::uint16_t sortID, const char* s1, const char* s2, int length,
                     bool ignoreCase) {
    return LocaleCollation(StringLocaleID(languageID, sortID))
        .CompareStrings(OrEmpty(s1), OrEmpty(s2), MaxLength(length), ignoreCase);
}

int OSCompareStringsThroughICU(std::uint16_t languageID, std::uint16_t sortID, const char* s1, const char* s2,
                               int length, bool ignoreCase) {
    return LocaleCollation(StringLocaleID(languageID, sortID))
        .CompareStringsThroughICU(OrEmpty(s1), OrEmpty(s2), MaxLength(length), ignoreCase);
}

bool CompareTStrings(std::uint16_t languageID, std::uint16_t sortID, const std::vector<std::string>* list1,
                     const std::vector<std::string>* list2) {
    // Two nulls are equal; one null against a list is not, since the pointers then differ.
    if (list1 == nullptr || list2 == nullptr) return list1 == list2;
    if (list1->size() != list2->size()) return false;
    for (std::size_t i = 0; i < list1->size(); ++i) {
        // Length 0 compares each entry whole and true ignores case, so {"ab"} and {"AB"} count as
        // equal.
        if (OSCompareStrings(languageID, sortID, (*list1)[i].c_str(), (*list2)[i].c_str(), 0, true) != 0) return false;
    }
    return true;
}

void OSUpperString(std::uint16_t languageID, std::uint16_t sortID, char* s) {
    // strlen fixes the length, so the terminator itself is never mapped.
    OSUpperString(languageID, sortID, s, std::strlen(s));
}

void OSUpperString(std::uint16_t languageID, std::uint16_t sortID, char* s, std::size_t length) {
    LocaleCollation(StringLocaleID(languageID, sortID)).MapCase(s, length, true);
}

void OSLowerString(std::uint16_t languageID, std::uint16_t sortID, char* s) {
    OSLowerString(languageID, sortID, s, std::strlen(s));
}

void OSLowerString(std::uint16_t languageID, std::uint16_t sortID, char* s, std::size_t length) {
    LocaleCollation(StringLocaleID(languageID, sortID)).MapCase(s, length, false);
}

}  // namespace strata
