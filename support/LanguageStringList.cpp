/*
 * Implements the list's sort and its three searches, which all run the one lower-bound Search
 * below with different comparisons. Every comparison calls OSCompareStrings under the list's
 * LanguageID and SortID with case ignored, so the order Sort leaves is the order the searches rely
 * on.
 */
#include "support/LanguageStringList.h"

#include "support/Collation.h"

#include <algorithm>

namespace strata {

// compareEntry gives the sign of an entry against the sought string. An entry before it moves low
// past the middle; an equal or later one moves high below it, so low ends on the first entry not
// before the string. With a, b, b, c and b: middle 1 is equal (found, high 0), middle 0 is before
// (low 1), so index is 1.
template <typename TCompare>
bool TLanguageStringList::Search(int low, int& index, TCompare compareEntry) const {
    int high = GetCount() - 1;
    low = std::max(low, 0);
    bool found = false;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int result = compareEntry(Strings[static_cast<std::size_t>(middle)]);
        if (result < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (result == 0) found = true;
        }
    }
    index = low;
    return found;
}

void TLanguageStringList::Sort() {
    std::stable_sort(Strings.begin(), Strings.end(), [this](const std::string& a, const std::string& b) {
        return OSCompareStrings(LanguageID, SortID, a.c_str(), b.c_str(), 0, true) < 0;
    });
}

bool TLanguageStringList::Find(const std::string& s, int& index) const {
    return Search(0, index, [&](const std::string& entry) {
        return OSCompareStrings(LanguageID, SortID, entry.c_str(), s.c_str(), 0, true);
    });
}

bool TLanguageStringList::FindPartial(const std::string& s, int& index, int length) const {
    // The start is read from index and the answer written back to it, so entries before the passed
    // position are never examined.
    return Search(index, index, [&](const std::string& entry) {
        return OSCompareStrings(LanguageID, SortID, entry.c_str(), s.c_str(), length, true);
    });
}

bool TLanguageStringList::FindUsingPartials(const std::string& s, int& index) const {
    return Search(0, index, [&](const std::string& entry) {
        if (entry.empty() || entry.back() != '*') {
            return OSCompareStrings(LanguageID, SortID, entry.c_str(), s.c_str(), 0, true);
        }
        // A length of 0 would mean whole strings; "*" alone has no text to compare.
        const int length = static_cast<int>(entry.size()) - 1;
        return length == 0 ? 0 : OSCompareStrings(LanguageID, SortID, entry.c_str(), s.c_str(), length, true);
    });
}

}  // namespace strata
