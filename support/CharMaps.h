// Character order maps: the 256 byte values in the collation order of a locale, with which
// the cursor finds the first and last characters of the collation and steps from a
// character to the next or previous one when it turns a partial string into a key range.
//
// Language 0 has the identity map. Under a locale, characters that compare equal (accents
// ignored, case significant) stand in byte order among themselves.
//
// TLanguageCharMapsList caches one map per (language, sort) pair for the process; entries
// are added, never changed or evicted. InitializeSupportFunctions creates the one instance
// and the last ExitSupportFunctions frees it. Its own re-entrant section (LockCharMaps /
// UnlockCharMaps) guards it; any thread may ask for maps.
//
// Invariants (CheckInvariants checks them): no two entries for one pair; every map is a
// permutation of 0-255; the map of language 0 is the identity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace strata {

using TCharMap = std::array<std::uint8_t, 256>;

struct TLanguageCharMapEntry {
    std::uint16_t LanguageID;
    std::uint16_t SortID;
    TCharMap Map;
};

// A character with the locale it is ordered under, while a map is built.
struct TLanguageCharEntry {
    std::uint8_t Character;
    std::uint32_t LocaleID;
};

// OSCompareCharNoAccent of the two characters under x's locale.
int CompareLanguageChars(const TLanguageCharEntry& x, const TLanguageCharEntry& y);
// The map of the pair, built afresh.
void BuildCharMap(std::uint16_t languageID, std::uint16_t sortID, TCharMap& map);

class TLanguageCharMapsList {
public:
    TLanguageCharMapsList();
    TLanguageCharMapsList(const TLanguageCharMapsList&) = delete;
    TLanguageCharMapsList& operator=(const TLanguageCharMapsList&) = delete;

    // Copies the pair's map, building and caching it first when absent.
    void GetCharMap(std::uint16_t languageID, std::uint16_t sortID, TCharMap& map);

    void LockCharMaps() { Section.lock(); }
    void UnlockCharMaps() { Section.unlock(); }

    std::size_t GetCount() const;
    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

private:
    mutable std::recursive_mutex Section;
    std::vector<TLanguageCharMapEntry> Maps;
};

// The process's list's GetCharMap; raises STRATA_NOTINITIALIZED before
// InitializeSupportFunctions.
void GetLanguageCharMap(std::uint16_t languageID, std::uint16_t sortID, TCharMap& map);

// Called by InitializeSupportFunctions and ExitSupportFunctions only.
void CreateLanguageCharMaps();
void FreeLanguageCharMaps();
// The process's list; raises STRATA_NOTINITIALIZED before InitializeSupportFunctions.
TLanguageCharMapsList& LanguageCharMaps();
TLanguageCharMapsList* LanguageCharMapsIfInitialized();

}  // namespace strata
