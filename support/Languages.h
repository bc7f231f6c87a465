// The languages and sort orders a table may carry, by name, index and identifier.
//
// The language table is a constant list of LanguageCount entries (name, Windows language
// identifier); an entry's position is its language index. Entry 0, "ANSI Standard", has
// identifier 0: no locale, byte order. The German languages (indexes 48 to 52) have a second
// sort order, the phone book order (sort 1); every language has the default order (sort 0).
// Being constant, the table needs no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace strata {

inline constexpr int LanguageCount = 99;

struct TLanguageEntry {
    const char* Name;
    std::uint16_t LanguageID;
};

// The entry at a language index; throws std::out_of_range outside 0 .. LanguageCount - 1.
const TLanguageEntry& GetLanguageEntry(int index);

// Whether an entry has this name (ASCII case ignored).
bool IsValidLanguageConstant(std::string_view name);
// That entry's identifier; 0 when no entry has the name.
std::uint16_t ConvertLanguageConstantToID(std::string_view name);
// Throws std::out_of_range outside 0 .. LanguageCount - 1.
std::uint16_t GetLanguageIDFromIndex(int index);
// The first entry with the identifier; -1 when none has it.
int GetIndexFromLanguageID(std::uint16_t languageID);

// The display names of the language's sort orders, in sort order: "Default Order", and for
// the German languages "German Phone Book Order". The list is cleared first.
void GetSortIDs(int languageIndex, std::vector<std::string>& list);
// Looks the display name up among the sort orders of the language (ASCII case ignored).
bool IsValidSortConstant(std::uint16_t languageID, std::string_view name);
// Its position (the sort identifier); 0 when not found.
std::uint16_t ConvertSortConstantToID(std::uint16_t languageID, std::string_view name);
// 1 for a German language with sort index 1; otherwise 0.
std::uint16_t GetSortIDFromIndex(int languageIndex, int sortIndex);
// Any other language: 0. German: 0 for sort 0, 1 for sort 1, -1 otherwise.
int GetIndexFromSortID(int languageIndex, std::uint16_t sortID);
// "SRT_GERMAN_PHONE_BOOK" for a German language with sort index 1; "SRT_DEFAULT" for sort
// index 0 or any other language; empty for a German language with any other sort index.
std::string GetSortIDStringFromIndex(int languageIndex, int sortIndex);

}  // namespace strata
