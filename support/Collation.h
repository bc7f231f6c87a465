// Comparison of strings and characters, and case mapping, under a table's locale.
//
// Strings are bytes of the ANSI code page (SupportSettings().AnsiCodePage); the locale of
// (language, sort) is collated by ICU (support/LocaleCollation.h): accents are always
// ignored, case only on request, punctuation counts. The string functions and the case
// mappings work under English (USA) when the language is 0; the character comparison of a
// table without a language compares bytes. Results are -1, 0 or 1. A locale that ICU does not
// know raises 15878; tables check theirs with OSValidLocale when they open.
//
// Every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace strata {

// Language 0: the bytes; otherwise OSCompareCharNoAccent under the locale.
int CompareChar(std::uint16_t languageID, std::uint16_t sortID, char a, char b);
// One character each; accents and case significant.
int OSCompareChar(std::uint32_t localeID, char a, char b);
// One character each; accents ignored, case significant.
int OSCompareCharNoAccent(std::uint32_t localeID, char a, char b);

// Compares the first `length` characters of each string (fewer when a string ends before),
// or the whole strings when `length` is 0 or less. A null string counts as empty.
int OSCompareStrings(std::uint16_t languageID, std::uint16_t sortID, const char* s1, const char* s2, int length,
                     bool ignoreCase);
// OSCompareStrings without any fast path: converter and collator alone. What the fast paths
// are measured and tested against.
int OSCompareStringsThroughICU(std::uint16_t languageID, std::uint16_t sortID, const char* s1, const char* s2,
                               int length, bool ignoreCase);

// Both lists present: the same count and every pair of entries equal, ignoring case. Only
// one present: false. Neither: true.
bool CompareTStrings(std::uint16_t languageID, std::uint16_t sortID, const std::vector<std::string>* list1,
                     const std::vector<std::string>* list2);

// Maps the null-terminated string, or exactly `length` bytes, in place, character by
// character: the length never changes, and a character whose case partner the code page
// cannot hold stays.
void OSUpperString(std::uint16_t languageID, std::uint16_t sortID, char* s);
void OSUpperString(std::uint16_t languageID, std::uint16_t sortID, char* s, std::size_t length);
void OSLowerString(std::uint16_t languageID, std::uint16_t sortID, char* s);
void OSLowerString(std::uint16_t languageID, std::uint16_t sortID, char* s, std::size_t length);

}  // namespace strata
