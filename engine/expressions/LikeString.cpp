/*
 * Runs the LIKE match described in LikeString.h as one forward scan over value and pattern. Only
 * the most recent "%" is remembered as a point to return to, so earlier wildcards are never
 * revisited.
 */
#include "engine/expressions/LikeString.h"

#include "support/LocaleCollation.h"
#include "support/Locales.h"

namespace strata {

// A LanguageID of zero leaves Collation null, so only identical bytes count as equal.
TCharacterEquality::TCharacterEquality(const TExpressionLocale& locale) {
    if (locale.LanguageID != 0) Collation = &LocaleCollation(OSLocaleID(locale.LanguageID, locale.SortID));
}

bool TCharacterEquality::operator()(char a, char b) const {
    if (a == b) return true;
    return Collation != nullptr &&
           Collation->CompareCharacters(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), true) == 0;
}

bool LikeString(const TExpressionLocale& locale, std::string_view value, std::string_view pattern) {
    const TCharacterEquality equal(locale);
    constexpr std::size_t NoPercent = std::string_view::npos;
    std::size_t v = 0;
    std::size_t p = 0;
    std::size_t percent = NoPercent;  // the last "%" met, and where in the value it took over
    std::size_t resume = 0;
    while (v < value.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            percent = p++;
            resume = v;
        } else if (p < pattern.size() && (pattern[p] == '_' || equal(pattern[p], value[v]))) {
            ++p;
            ++v;
        } else if (percent != NoPercent) {
            // Retry from the last "%", letting it absorb one more value character. Value "abcb",
            // pattern "%b": 'b' fails on 'a', then matches the first 'b'. At pattern end it
            // retries at 'c' (fails), then matches the final 'b', and p ends at the pattern's
            // size.
            p = percent + 1;
            v = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

}  // namespace strata
