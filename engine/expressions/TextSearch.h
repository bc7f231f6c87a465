// TEXTSEARCH and TEXTOCCURS, answered from the record's text (no word index is kept).
//
// The rule: a word is a run of letters and digits, where every byte from 128 up counts as a
// letter of the code page; everything else separates words. A searched word matches a word of
// the text that equals it under the table locale ignoring case and accents; a searched word
// ending in "*" matches every word that begins with the rest. TEXTSEARCH holds when every
// searched word matches some word of the text (so an empty search holds); TEXTOCCURS counts
// the words of the text that a searched word matches, for each searched word.
#pragma once

#include "engine/expressions/Expressions.h"

#include <cstdint>
#include <string_view>

namespace strata {

bool TextContainsAllWords(const TExpressionLocale& locale, std::string_view text, std::string_view words);
std::int64_t CountWordOccurrences(const TExpressionLocale& locale, std::string_view text, std::string_view words);

}  // namespace strata
