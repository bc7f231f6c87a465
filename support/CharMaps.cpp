/*
 * Builds and caches, for each (language, sort) pair, a 256-byte map listing the byte values in the
 * locale's accent-insensitive collation order. CreateLanguageCharMaps owns the one process-wide
 * list and publishes it through an atomic pointer, which FreeLanguageCharMaps withdraws.
 * GetLanguageCharMap and LanguageCharMaps read that pointer and raise STRATA_NOTINITIALIZED while
 * it is null. Each lookup holds the list's recursive mutex, builds a missing map in place and
 * copies the result out, so a GetCharMap caller keeps no reference into the cache.
 */
#include "support/CharMaps.h"

#include "support/Collation.h"
#include "support/Locales.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

namespace strata {

namespace {

// The list reserves this many entries when it is constructed.
constexpr std::size_t CharMapsCapacity = 256;  // room for every (language, sort) pair of the language table

std::unique_ptr<TLanguageCharMapsList> languageCharMaps;
std::atomic<TLanguageCharMapsList*> currentLanguageCharMaps{nullptr};

[[noreturn]] void Broken(const std::string& what) {
    throw std::logic_error("character maps invariant broken: " + what);
}

}  // namespace

// Only x's locale is used, and the bytes are passed as char.
int CompareLanguageChars(const TLanguageCharEntry& x, const TLanguageCharEntry& y) {
    return OSCompareCharNoAccent(x.LocaleID, static_cast<char>(x.Character), static_cast<char>(y.Character));
}

// Entry i of the map is the byte that ranks i-th in collation. Language 0 skips the sort and keeps
// the identity. stable_sort keeps bytes that compare equal in byte order.
void BuildCharMap(std::uint16_t languageID, std::uint16_t sortID, TCharMap& map) {
    std::array<TLanguageCharEntry, 256> entries;
    for (std::size_t c = 0; c < entries.size(); ++c) {
        entries[c] = {static_cast<std::uint8_t>(c), OSLocaleID(languageID, sortID)};
    }
    if (languageID != 0) {
        std::stable_sort(entries.begin(), entries.end(), [](const TLanguageCharEntry& x, const TLanguageCharEntry& y) {
            return CompareLanguageChars(x, y) < 0;
        });
    }
    std::transform(entries.begin(), entries.end(), map.begin(), [](const TLanguageCharEntry& e) { return e.Character; });
}

TLanguageCharMapsList::TLanguageCharMapsList() { Maps.reserve(CharMapsCapacity); }

void TLanguageCharMapsList::GetCharMap(std::uint16_t languageID, std::uint16_t sortID, TCharMap& map) {
    // The map is built while the lock is held, so two threads asking for the same new pair cannot
    // add two entries.
    std::lock_guard guard(Section);
    auto found = std::find_if(Maps.begin(), Maps.end(), [&](const TLanguageCharMapEntry& entry) {
        return entry.LanguageID == languageID && entry.SortID == sortID;
    });
    if (found == Maps.end()) {
        TLanguageCharMapEntry entry{languageID, sortID, {}};
        BuildCharMap(languageID, sortID, entry.Map);
        found = Maps.insert(Maps.end(), entry);
    }
    map = found->Map;
}

std::size_t TLanguageCharMapsList::GetCount() const {
    std::lock_guard guard(Section);
    return Maps.size();
}

// The duplicate check compares every pair of entries. A map is a permutation exactly when, sorted,
// it equals 0 to 255.
void TLanguageCharMapsList::CheckInvariants() const {
    std::lock_guard guard(Section);
    for (auto it = Maps.begin(); it != Maps.end(); ++it) {
        if (std::any_of(it + 1, Maps.end(), [&](const TLanguageCharMapEntry& other) {
                return other.LanguageID == it->LanguageID && other.SortID == it->SortID;
            })) {
            Broken("two maps for one language and sort");
        }
        TCharMap sorted = it->Map;
        std::sort(sorted.begin(), sorted.end());
        TCharMap identity;
        std::iota(identity.begin(), identity.end(), 0);
        if (sorted != identity) Broken("a map is not a permutation of the bytes");
        if (it->LanguageID == 0 && it->Map != identity) Broken("the map of language 0 is not the identity");
    }
}

void GetLanguageCharMap(std::uint16_t languageID, std::uint16_t sortID, TCharMap& map) {
    LanguageCharMaps().GetCharMap(languageID, sortID, map);
}

// The owner is set first and published afterwards with release, so readers that load with acquire
// see a fully built list.
void CreateLanguageCharMaps() {
    languageCharMaps = std::make_unique<TLanguageCharMapsList>();
    currentLanguageCharMaps.store(languageCharMaps.get(), std::memory_order_release);
}

void FreeLanguageCharMaps() {
    // The pointer is cleared before the list is destroyed, so later callers raise
    // STRATA_NOTINITIALIZED instead of reaching a freed list.
    currentLanguageCharMaps.store(nullptr, std::memory_order_release);
    languageCharMaps.reset();
}

TLanguageCharMapsList& LanguageCharMaps() {
    TLanguageCharMapsList* list = LanguageCharMapsIfInitialized();
    if (list == nullptr) RaiseError(STRATA_NOTINITIALIZED);
    return *list;
}

TLanguageCharMapsList* LanguageCharMapsIfInitialized() {
    return currentLanguageCharMaps.load(std::memory_order_acquire);
}

}  // namespace strata
