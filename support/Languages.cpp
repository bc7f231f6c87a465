/*
 * Maps between language display names, language indexes and Windows identifiers through one
 * constant table, and between sort order names, sort indexes and sort identifiers. Name lookups
 * scan the table in order with ASCII case ignored. Sort lookups rebuild the language's sort list
 * with GetSortIDs and take a name's position in it as its sort identifier. Which languages have
 * the phone book order is decided by table position alone, through IsGerman.
 */
#include "support/Languages.h"

#include "support/EngineText.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace strata {

namespace {

// A name's position here is its language index, which other calls and the German bounds below
// depend on. Inserting, removing or reordering entries changes those indexes.
constexpr std::array<TLanguageEntry, LanguageCount> Languages{{
    {"ANSI Standard", 0x0000},
    {"Afrikaans", 0x0436},
    {"Albanian", 0x041C},
    {"Arabic (Saudi Arabia)", 0x0401},
    {"Arabic (Iraq)", 0x0801},
    {"Arabic (Egypt)", 0x0C01},
    {"Arabic (Libya)", 0x1001},
    {"Arabic (Algeria)", 0x1401},
    {"Arabic (Morocco)", 0x1801},
    {"Arabic (Tunisia)", 0x1C01},
    {"Arabic (Oman)", 0x2001},
    {"Arabic (Yemen)", 0x2401},
    {"Arabic (Syria)", 0x2801},
    {"Arabic (Jordan)", 0x2C01},
    {"Arabic (Lebanon)", 0x3001},
    {"Arabic (Kuwait)", 0x3401},
    {"Arabic (U.A.E)", 0x3801},
    {"Arabic (Bahrain)", 0x3C01},
    {"Arabic (Qatar)", 0x4001},
    {"Basque", 0x042D},
    {"Belarusian", 0x0423},
    {"Bulgarian", 0x0402},
    {"Catalan", 0x0403},
    {"Croatian", 0x041A},
    {"Czech", 0x0405},
    {"Danish", 0x0406},
    {"Dutch (Standard)", 0x0413},
    {"Dutch (Belgian)", 0x0813},
    {"English (USA)", 0x0409},
    {"English (UK)", 0x0809},
    {"English (Australian)", 0x0C09},
    {"English (Canadian)", 0x1009},
    {"English (New Zealand)", 0x1409},
    {"English (Irish)", 0x1809},
    {"English (South Africa)", 0x1C09},
    {"English (Jamaica)", 0x2009},
    {"English (Caribbean)", 0x2409},
    {"English (Belize)", 0x2809},
    {"English (Trinidad)", 0x2C09},
    {"Estonian", 0x0425},
    {"Faeroese", 0x0438},
    {"Farsi", 0x0429},
    {"Finnish", 0x040B},
    {"French (Standard)", 0x040C},
    {"French (Belgian)", 0x080C},
    {"French (Canadian)", 0x0C0C},
    {"French (Swiss)", 0x100C},
    {"French (Luxembourg)", 0x140C},
    {"German (Standard)", 0x0407},
    {"German (Swiss)", 0x0807},
    {"German (Austrian)", 0x0C07},
    {"German (Luxembourg)", 0x1007},
    {"German (Liechtenstein)", 0x1407},
    {"Greek", 0x0408},
    {"Hebrew", 0x040D},
    {"Hungarian", 0x040E},
    {"Icelandic", 0x040F},
    {"Indonesian", 0x0421},
    {"Italian (Standard)", 0x0410},
    {"Italian (Swiss)", 0x0810},
    {"Latvian", 0x0426},
    {"Lithuanian", 0x0427},
    {"Norwegian (Bokmal)", 0x0414},
    {"Norwegian (Nynorsk)", 0x0814},
    {"Polish", 0x0415},
    {"Portuguese (Standard)", 0x0816},
    {"Portuguese (Brazilian)", 0x0416},
    {"Romanian", 0x0418},
    {"Russian", 0x0419},
    {"Serbian (Latin)", 0x081A},
    {"Serbian (Cyrillic)", 0x0C1A},
    {"Slovak", 0x041B},
    {"Slovenian", 0x0424},
    {"Spanish (Castilian)", 0x040A},
    {"Spanish (Mexican)", 0x080A},
    {"Spanish (Modern)", 0x0C0A},
    {"Spanish (Guatemala)", 0x100A},
    {"Spanish (Costa Rica)", 0x140A},
    {"Spanish (Panama)", 0x180A},
    {"Spanish (Dominican Republic)", 0x1C0A},
    {"Spanish (Venezuela)", 0x200A},
    {"Spanish (Colombia)", 0x240A},
    {"Spanish (Peru)", 0x280A},
    {"Spanish (Argentina)", 0x2C0A},
    {"Spanish (Ecuador)", 0x300A},
    {"Spanish (Chile)", 0x340A},
    {"Spanish (Uruguay)", 0x380A},
    {"Spanish (Paraguay)", 0x3C0A},
    {"Spanish (Bolivia)", 0x400A},
    {"Spanish (El Salvador)", 0x440A},
    {"Spanish (Honduras)", 0x480A},
    {"Spanish (Nicaragua)", 0x4C0A},
    {"Spanish (Puerto Rico)", 0x500A},
    {"Swedish (Standard)", 0x041D},
    {"Swedish (Finland)", 0x081D},
    {"Thai", 0x041E},
    {"Turkish", 0x041F},
    {"Ukranian", 0x0422},
    {"Vietnamese", 0x042A},
}};

// Inclusive bounds of the five German entries (Standard through Liechtenstein); they must move
// with any change to the entries before them.
constexpr int FirstGermanIndex = 48;
constexpr int LastGermanIndex = 52;
constexpr const char* DefaultSortName = "Default Order";
constexpr const char* GermanPhoneBookSortName = "German Phone Book Order";

bool IsGerman(int languageIndex) { return languageIndex >= FirstGermanIndex && languageIndex <= LastGermanIndex; }

// The first entry whose name matches, so "english (usa)" finds index 28; -1 when none does.
int FindLanguageName(std::string_view name) {
    for (int index = 0; index < LanguageCount; ++index) {
        if (EqualsIgnoringAsciiCase(Languages[index].Name, name)) return index;
    }
    return -1;
}

// An identifier missing from the table gives index -1, which IsGerman rejects, so such a language
// still has "Default Order" at position 0. The position found is the sort identifier: 0 default, 1
// phone book.
int FindSortName(std::uint16_t languageID, std::string_view name) {
    std::vector<std::string> sorts;
    GetSortIDs(GetIndexFromLanguageID(languageID), sorts);
    for (std::size_t position = 0; position < sorts.size(); ++position) {
        if (EqualsIgnoringAsciiCase(sorts[position], name)) return static_cast<int>(position);
    }
    return -1;
}

}  // namespace

// The check comes before indexing because std::array's operator[] does no bounds checking.
const TLanguageEntry& GetLanguageEntry(int index) {
    if (index < 0 || index >= LanguageCount) {
        throw std::out_of_range("language index " + std::to_string(index) + " out of range");
    }
    return Languages[index];
}

bool IsValidLanguageConstant(std::string_view name) { return FindLanguageName(name) >= 0; }

// An unknown name returns 0, the same identifier as "ANSI Standard", so only
// IsValidLanguageConstant can tell the two apart.
std::uint16_t ConvertLanguageConstantToID(std::string_view name) {
    const int index = FindLanguageName(name);
    return index < 0 ? 0 : Languages[index].LanguageID;
}

std::uint16_t GetLanguageIDFromIndex(int index) { return GetLanguageEntry(index).LanguageID; }

int GetIndexFromLanguageID(std::uint16_t languageID) {
    for (int index = 0; index < LanguageCount; ++index) {
        if (Languages[index].LanguageID == languageID) return index;
    }
    return -1;
}

// Positions in the list equal sort identifiers; callers such as FindSortName rely on that.
void GetSortIDs(int languageIndex, std::vector<std::string>& list) {
    list.clear();
    list.emplace_back(DefaultSortName);
    if (IsGerman(languageIndex)) list.emplace_back(GermanPhoneBookSortName);
}

bool IsValidSortConstant(std::uint16_t languageID, std::string_view name) { return FindSortName(languageID, name) >= 0; }

// Not found gives -1, which std::max raises to 0, the default order.
std::uint16_t ConvertSortConstantToID(std::uint16_t languageID, std::string_view name) {
    return static_cast<std::uint16_t>(std::max(FindSortName(languageID, name), 0));
}

std::uint16_t GetSortIDFromIndex(int languageIndex, int sortIndex) {
    return IsGerman(languageIndex) && sortIndex == 1 ? 1 : 0;
}

// A non-German language answers 0 even for sortID 1. For a German one, sortID 2 gives -1.
int GetIndexFromSortID(int languageIndex, std::uint16_t sortID) {
    if (!IsGerman(languageIndex)) return 0;
    return sortID <= 1 ? sortID : -1;
}

// For a German index such as 48, sort index 2 yields the empty string rather than a default.
std::string GetSortIDStringFromIndex(int languageIndex, int sortIndex) {
    if (!IsGerman(languageIndex) || sortIndex == 0) return "SRT_DEFAULT";
    return sortIndex == 1 ? "SRT_GERMAN_PHONE_BOOK" : "";
}

}  // namespace strata
