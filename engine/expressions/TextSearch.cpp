/*
 * Answers word searches by scanning the text itself. TWordReader splits both the searched words
 * and the record's text into words, and CountMatches compares each text word with one searched
 * word through WordMatches. TextContainsAllWords stops at the first searched word without a match.
 * CountWordOccurrences sums the matches of every searched word, so a text word matched by two
 * searched words counts twice.
 */
#include "engine/expressions/TextSearch.h"

#include "support/Collation.h"

namespace strata {

namespace {

bool IsWordCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // A byte from 128 up counts as a letter whatever it encodes.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || byte >= 128;
}

// Steps through the words of a text; a word may be followed by the "*" of a prefix.
class TWordReader {
public:
    explicit TWordReader(std::string_view text) : Text(text) {}

    bool Next(std::string_view& word, bool& prefix) {
        while (At < Text.size() && !IsWordCharacter(Text[At])) ++At;
        if (At == Text.size()) return false;
        const std::size_t start = At;
        while (At < Text.size() && IsWordCharacter(Text[At])) ++At;
        word = Text.substr(start, At - start);
        // Only a "*" directly after the word marks a prefix; in "ab *" the star is skipped as a
        // separator and "ab" must match whole.
        prefix = At < Text.size() && Text[At] == '*';
        return true;
    }

private:
    std::string_view Text;
    std::size_t At = 0;
};

bool WordMatches(const TExpressionLocale& locale, std::string_view textWord, std::string_view searched, bool prefix) {
    // A prefix needs the text word at least as long as the searched one, and otherwise the lengths
    // must be equal; "abc" against "ab*" passes with 3 >= 2.
    if (prefix ? textWord.size() < searched.size() : textWord.size() != searched.size()) return false;
    // Both words continue into their texts: only the searched word's length is compared.
    return OSCompareStrings(locale.LanguageID, locale.SortID, textWord.data(), searched.data(),
                            static_cast<int>(searched.size()), true) == 0;
}

std::int64_t CountMatches(const TExpressionLocale& locale, std::string_view text, std::string_view searched,
                          bool prefix, bool firstOnly) {
    std::int64_t count = 0;
    TWordReader words(text);
    std::string_view word;
    bool ignored = false;
    // A "*" in the record's text is read but ignored, so it never makes a text word a prefix.
    while (words.Next(word, ignored)) {
        if (!WordMatches(locale, word, searched, prefix)) continue;
        ++count;
        if (firstOnly) break;
    }
    return count;
}

}  // namespace

bool TextContainsAllWords(const TExpressionLocale& locale, std::string_view text, std::string_view words) {
    TWordReader searched(words);
    std::string_view word;
    bool prefix = false;
    while (searched.Next(word, prefix))
        if (CountMatches(locale, text, word, prefix, true) == 0) return false;
    return true;
}

std::int64_t CountWordOccurrences(const TExpressionLocale& locale, std::string_view text, std::string_view words) {
    TWordReader searched(words);
    std::string_view word;
    bool prefix = false;
    std::int64_t count = 0;
    while (searched.Next(word, prefix)) count += CountMatches(locale, text, word, prefix, false);
    return count;
}

}  // namespace strata
