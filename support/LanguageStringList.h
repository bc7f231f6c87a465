// TLanguageStringList: a list of strings ordered by a table's locale with case ignored (the
// word lists of full-text searching). Its sort and its binary searches compare with
// OSCompareStrings under (LanguageID, SortID), ignoring case.
//
// The searches expect the list sorted (Sort, or strings added in order). Each answers the
// lower bound: the position of the first entry that does not sort before the string, true
// when that entry equals it, so a match is always the first of equal entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace strata {

class TLanguageStringList {
public:
    explicit TLanguageStringList(std::uint16_t languageID = 0, std::uint16_t sortID = 0)
        : LanguageID(languageID), SortID(sortID) {}

    std::uint16_t GetLanguageID() const { return LanguageID; }
    void SetLanguageID(std::uint16_t value) { LanguageID = value; }
    std::uint16_t GetSortID() const { return SortID; }
    void SetSortID(std::uint16_t value) { SortID = value; }

    void Add(std::string s) { Strings.push_back(std::move(s)); }
    void Clear() { Strings.clear(); }
    int GetCount() const { return static_cast<int>(Strings.size()); }
    const std::string& operator[](int index) const { return Strings.at(static_cast<std::size_t>(index)); }
    const std::vector<std::string>& GetStrings() const { return Strings; }

    // Stable: equal entries keep their order.
    void Sort();
    // index := the lower bound of s in the whole list.
    bool Find(const std::string& s, int& index) const;
    // The same comparing only the first `length` characters (whole strings when 0), from the
    // lower bound passed in `index`.
    bool FindPartial(const std::string& s, int& index, int length) const;
    // The same as Find, but an entry ending with "*" compares over its text before the "*"
    // only, so it matches every s that begins with that text ("*" alone matches anything).
    bool FindUsingPartials(const std::string& s, int& index) const;

private:
    template <typename TCompare>
    bool Search(int low, int& index, TCompare compareEntry) const;

    std::uint16_t LanguageID;
    std::uint16_t SortID;
    std::vector<std::string> Strings;
};

}  // namespace strata
