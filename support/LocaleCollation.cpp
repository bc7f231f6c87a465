/*
 * Wraps ICU collation of one locale for single-byte text in the configured code page. The
 * constructor opens three collators of fixed strengths, then precomputes per-byte tables: ranks of
 * all 256 bytes, primary ranks with case weights for a fast string comparison, and upper and lower
 * case maps. CompareStrings tries those ranks first and falls back to converting the text to
 * UTF-16 and calling ICU whenever a byte is marked complex or the ranks were judged unusable.
 * LocaleCollation keeps one instance per (code page, locale) pair for the life of the program.
 */
#include "support/LocaleCollation.h"

#include "support/Locales.h"
#include "support/SupportSettings.h"
#include "support/errors/StrataErrors.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace strata {

namespace {

constexpr int32_t ContinuationMarker = 0xC0;  // low bits of the second half of a long collation element
constexpr std::size_t InlineTextLength = 256;  // names, words and keys convert without allocating

[[noreturn]] void RaiseNoCollator(const std::string& what) {
    RaiseError(STRATA_CANNOTLOADLDDRV, {.Detail = what});
}

[[noreturn]] void Broken(const std::string& what) {
    throw std::logic_error("locale collation invariant broken: " + what);
}

// ICU reports UCOL_LESS, UCOL_EQUAL or UCOL_GREATER; this turns them into -1, 0 and 1.
int ToResult(UCollationResult result) { return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0; }

// ICU takes int32_t lengths, so longer text is cut to INT32_MAX; a negative length would make ICU
// look for a terminator instead.
int32_t ToLength(std::size_t length) { return static_cast<int32_t>(std::min<std::size_t>(length, INT32_MAX)); }

// Text converted through the code page table, on the stack when it is short.
class TUnicodeText {
public:
    // Text longer than InlineTextLength goes to the heap; e.g. 300 bytes fill Heap and leave
    // Inline unused. The result is not terminated: callers pass the length.
    TUnicodeText(const TCodePage& codePage, const char* bytes, std::size_t length) {
        UChar* dest = Inline;
        if (length > InlineTextLength) {
            Heap.resize(length);
            dest = Heap.data();
        }
        codePage.ToUnicode(bytes, length, dest);
        Text = dest;
    }
    // Copying is deleted because Text may point into this object's own Inline buffer, so a copy
    // would point at the original.
    TUnicodeText(const TUnicodeText&) = delete;
    TUnicodeText& operator=(const TUnicodeText&) = delete;
    const UChar* Get() const { return Text; }

private:
    UChar Inline[InlineTextLength];
    std::vector<UChar> Heap;
    const UChar* Text;
};

// Converts in two calls: the first, with no buffer, only measures, so U_BUFFER_OVERFLOW_ERROR is
// its expected status. The buffer gets one extra unit so ICU can terminate it, then the size drops
// back to the measured length: 5 bytes in a single-byte code page give 6 units, then 5.
std::vector<UChar> ConvertWith(UConverter* converter, const char* bytes, std::size_t length) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = ucnv_toUChars(converter, nullptr, 0, bytes, ToLength(length), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) RaiseNoCollator("code page conversion");
    std::vector<UChar> text(static_cast<std::size_t>(needed) + 1);
    status = U_ZERO_ERROR;
    ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()), bytes, ToLength(length), &status);
    if (U_FAILURE(status)) RaiseNoCollator("code page conversion");
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

// The character is encoded as UTF-16 and fully case-mapped under the locale. A one-character
// result is kept; a longer one, such as German ß upper-casing to "SS", falls back to ICU's simple
// mapping, which leaves ß unchanged.
UChar32 SimpleCaseMapping(UChar32 character, const std::string& locale, bool upper) {
    UChar source[U16_MAX_LENGTH];
    int32_t sourceLength = 0;
    U16_APPEND_UNSAFE(source, sourceLength, character);
    UChar mapped[8];  // a full mapping of one character is at most three
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = upper ? u_strToUpper(mapped, 8, source, sourceLength, locale.c_str(), &status)
                                 : u_strToLower(mapped, 8, source, sourceLength, locale.c_str(), &status);
    if (U_SUCCESS(status) && length > 0) {
        int32_t offset = 0;
        UChar32 first;
        U16_NEXT(mapped, offset, length, first);
        // The locale's mapping when it is one character (Turkish i), else the simple mapping.
        if (offset == length) return first;
    }
    return upper ? u_toupper(character) : u_tolower(character);
}

}  // namespace

// ICU calls do nothing once status holds a failure, so the single check after the three attribute
// settings also covers a failed open. The byte tables are built only after every collator is open,
// since each asks them for comparisons.
TLocaleCollation::TLocaleCollation(std::uint32_t localeID, const std::string& icuLocaleName, const TCodePage& codePage)
    : LocaleID(localeID), CodePage(codePage) {
    // Strengths are listed by kind index; CheckInvariants repeats the list and must change with
    // it.
    constexpr UColAttributeValue strengths[CollatorKindCount] = {UCOL_TERTIARY, UCOL_PRIMARY, UCOL_PRIMARY};
    for (int kind = 0; kind < CollatorKindCount; ++kind) {
        UErrorCode status = U_ZERO_ERROR;
        Collators[kind].reset(ucol_open(icuLocaleName.c_str(), &status));
        // Non-ignorable alternate handling makes spaces and punctuation count in comparisons
        // instead of being skipped.
        ucol_setAttribute(Collators[kind].get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        ucol_setAttribute(Collators[kind].get(), UCOL_STRENGTH, strengths[kind], &status);
        ucol_setAttribute(Collators[kind].get(), UCOL_CASE_LEVEL, kind == ckPrimaryCase ? UCOL_ON : UCOL_OFF, &status);
        if (U_FAILURE(status)) RaiseNoCollator("locale " + icuLocaleName);
    }
    TertiaryRanks = RankAllBytes(ckTertiary);
    CaseRanks = RankAllBytes(ckPrimaryCase);
    BuildStringRanks();
    BuildCaseMaps(icuLocaleName);
}

int TLocaleCollation::Collate(TCollatorKind kind, const UChar* s1, std::size_t length1, const UChar* s2,
                              std::size_t length2) const {
    return ToResult(ucol_strcoll(Collators[kind].get(), s1, ToLength(length1), s2, ToLength(length2)));
}

int TLocaleCollation::CollateBytes(TCollatorKind kind, std::uint8_t a, std::uint8_t b) const {
    const UChar ua = CodePage.ToUnicode(a);
    const UChar ub = CodePage.ToUnicode(b);
    return Collate(kind, &ua, 1, &ub, 1);
}

// Sorts the 256 bytes by the collator, then numbers them densely: neighbours that compare equal
// share a rank. If 'a' and 'A' were equal under this kind they would get one rank, and the next
// byte would get the next rank. The first byte keeps rank 0 from the zeroed array.
TLocaleCollation::TRanks TLocaleCollation::RankAllBytes(TCollatorKind kind) const {
    std::array<std::uint8_t, 256> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return CollateBytes(kind, a, b) < 0; });
    TRanks ranks{};
    std::uint16_t rank = 0;
    for (std::size_t k = 1; k < order.size(); ++k) {
        if (CollateBytes(kind, order[k - 1], order[k]) != 0) ++rank;
        ranks[order[k]] = rank;
    }
    return ranks;
}

// Marks each byte whose character is a single-character contraction entry, or appears in a
// contraction string whose characters the code page can all spell, as ComplexCharacter, so
// comparisons containing it go to ICU. For a contraction such as "ch", both c and h are marked. A
// failure returns false, and BuildStringRanks then stops before setting StringRanksUsable.
bool TLocaleCollation::MarkContextBytes() {
    UErrorCode status = U_ZERO_ERROR;
    TUnicodeSetHandle contractions(uset_openEmpty());
    ucol_getContractionsAndExpansions(Collators[ckPrimaryCase].get(), contractions.get(), nullptr, true, &status);
    if (U_FAILURE(status)) return false;
    for (int byte = 0; byte < 256; ++byte) {
        if (uset_contains(contractions.get(), CodePage.ToUnicode(static_cast<std::uint8_t>(byte)))) {
            PrimaryRanks[byte] = ComplexCharacter;
        }
    }
    std::vector<UChar> text(16);
    const int32_t items = uset_getItemCount(contractions.get());
    for (int32_t item = 0; item < items; ++item) {
        UChar32 start;
        UChar32 end;
        status = U_ZERO_ERROR;
        int32_t length = uset_getItem(contractions.get(), item, &start, &end, text.data(),
                                      static_cast<int32_t>(text.size()), &status);
        // On overflow ICU returns the needed length, so the buffer grows to it and the item is
        // read again.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(static_cast<std::size_t>(length));
            status = U_ZERO_ERROR;
            length = uset_getItem(contractions.get(), item, &start, &end, text.data(), length, &status);
        }
        if (U_FAILURE(status)) return false;
        // A contraction with a character the code page cannot spell never occurs in its text.
        std::vector<std::uint8_t> bytes;
        bool spelt = length > 0;
        for (int32_t offset = 0; spelt && offset < length;) {
            UChar32 character;
            U16_NEXT(text.data(), offset, length, character);
            const std::optional<std::uint8_t> byte = CodePage.FromUnicode(character);
            spelt = byte.has_value();
            if (spelt) bytes.push_back(*byte);
        }
        if (spelt) {
            for (std::uint8_t byte : bytes) PrimaryRanks[byte] = ComplexCharacter;
        }
    }
    return true;
}

// Gives each byte a primary rank that ICU's primary comparison of whole strings would agree with,
// or a marker: IgnoredCharacter, ComplexCharacter, or EndOfString for byte 0. StringRanksUsable is
// set only when every step succeeds, including the final cross-check of case weights.
void TLocaleCollation::BuildStringRanks() {
    const UCollator* caseCollator = Collators[ckPrimaryCase].get();
    UErrorCode status = U_ZERO_ERROR;
    // Digit runs compared as numbers depend on their neighbours.
    if (ucol_getAttribute(caseCollator, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON) return;
    // With upper case first, the order of case weights is inverted in CompareByRanks.
    UpperFirst = ucol_getAttribute(caseCollator, UCOL_CASE_FIRST, &status) == UCOL_UPPER_FIRST;
    const bool normalizes = ucol_getAttribute(caseCollator, UCOL_NORMALIZATION_MODE, &status) == UCOL_ON;
    const UNormalizer2* decomposition = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status) || !MarkContextBytes()) return;

    std::vector<std::uint8_t> simple;
    for (int byte = 0; byte < 256; ++byte) {
        if (PrimaryRanks[byte] == ComplexCharacter) continue;
        const UChar character = CodePage.ToUnicode(static_cast<std::uint8_t>(byte));
        UChar decomposed[8];
        // Under normalization, a character with a combining class or a decomposition may combine
        // or reorder with its neighbours, so no per-byte rank can stand for it.
        // unorm2_getDecomposition returns a negative length when there is none.
        if (normalizes && (u_getCombiningClass(character) != 0 ||
                           unorm2_getDecomposition(decomposition, character, decomposed, 8, &status) >= 0)) {
            PrimaryRanks[byte] = ComplexCharacter;
            status = U_ZERO_ERROR;
            continue;
        }
        TCollationElementsHandle elements(ucol_openElements(caseCollator, &character, 1, &status));
        int primaries = 0;
        for (int32_t element; U_SUCCESS(status) && (element = ucol_next(elements.get(), &status)) != UCOL_NULLORDER;) {
            const auto bits = static_cast<std::uint32_t>(element);
            // Continuation halves of long elements and elements with a zero primary weight (the
            // top 16 bits) are skipped. The first remaining element's bits 6 and 7 become the
            // byte's case weight.
            if ((element & ContinuationMarker) == ContinuationMarker || (bits >> 16) == 0) continue;
            if (++primaries == 1) CaseWeights[byte] = static_cast<std::uint8_t>((bits >> 6) & 3);
        }
        if (U_FAILURE(status)) return;
        // Comparing against an empty string (length 0) tells whether the collator ignores the
        // character entirely. A character with no primary weight that is not ignored, or with
        // several (an expansion), is complex.
        if (primaries == 0 && Collate(ckPrimaryCase, &character, 1, &character, 0) == 0) {
            PrimaryRanks[byte] = IgnoredCharacter;
        } else if (primaries == 1) {
            simple.push_back(static_cast<std::uint8_t>(byte));
        } else {
            PrimaryRanks[byte] = ComplexCharacter;
        }
    }

    // Ranks start at FirstWeight and rise only where the primary collator sees a difference, so
    // bytes that differ only in case or accent share a rank.
    std::stable_sort(simple.begin(), simple.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return CollateBytes(ckPrimary, a, b) < 0; });
    std::uint16_t rank = FirstWeight;
    for (std::size_t k = 0; k < simple.size(); ++k) {
        if (k > 0 && CollateBytes(ckPrimary, simple[k - 1], simple[k]) != 0) ++rank;
        PrimaryRanks[simple[k]] = rank;
    }
    PrimaryRanks[0] = EndOfString;  // strings end at their terminator; ICU ignores U+0000 alike
    // The case weights come from collation elements; ICU's own comparison of the bytes that
    // share a primary weight must agree with them, or the rank route is not taken at all.
    for (std::size_t first = 0; first < simple.size(); ++first) {
        // simple is sorted by rank, so each run of equal ranks is consecutive and the inner loop
        // stops at the run's end. With one byte each, CompareByRanks decides by case weights
        // alone.
        for (std::size_t second = first + 1;
             second < simple.size() && PrimaryRanks[simple[second]] == PrimaryRanks[simple[first]]; ++second) {
            const std::uint8_t a = simple[first];
            const std::uint8_t b = simple[second];
            if (CompareByRanks(&a, &b, 1, false) != CollateBytes(ckPrimaryCase, a, b)) return;
        }
    }
    StringRanksUsable = true;
}

// A mapped character the code page cannot encode leaves the byte mapped to itself, so the maps
// never produce a byte for another character.
void TLocaleCollation::BuildCaseMaps(const std::string& icuLocaleName) {
    for (int byte = 0; byte < 256; ++byte) {
        const UChar character = CodePage.ToUnicode(static_cast<std::uint8_t>(byte));
        for (const bool upper : {true, false}) {
            const std::optional<std::uint8_t> mapped =
                CodePage.FromUnicode(SimpleCaseMapping(character, icuLocaleName, upper));
            (upper ? UpperCase : LowerCase)[byte] = static_cast<char>(mapped.value_or(static_cast<std::uint8_t>(byte)));
        }
    }
}

// A first pass compares primary ranks, skipping ignored bytes on each side independently. Bytes at
// or past maxLength read as EndOfString. Any complex byte reached before a difference or the end
// gives Undecided, because its weight depends on context. With "Ab" and "ab" both passes see equal
// ranks; ignoring case gives 0, otherwise the case weights of 'A' and 'a' decide.
int TLocaleCollation::CompareByRanks(const std::uint8_t* a, const std::uint8_t* b, std::size_t maxLength,
                                     bool ignoreCase) const {
    const std::uint16_t* const ranks = PrimaryRanks.data();
    auto rankAt = [&](const std::uint8_t* s, std::size_t k) { return k < maxLength ? ranks[s[k]] : EndOfString; };
    std::size_t i = 0;
    std::size_t j = 0;
    for (;; ++i, ++j) {
        std::uint16_t rankA;
        std::uint16_t rankB;
        while ((rankA = rankAt(a, i)) == IgnoredCharacter) ++i;
        while ((rankB = rankAt(b, j)) == IgnoredCharacter) ++j;
        if (rankA != rankB) {
            if (rankA == ComplexCharacter || rankB == ComplexCharacter) return Undecided;
            return rankA < rankB ? -1 : 1;
        }
        if (rankA == EndOfString) break;
        if (rankA == ComplexCharacter) return Undecided;
    }
    if (ignoreCase) return 0;
    // Equal primary weights: the same number of weighted characters on both sides, whose case
    // weights decide in turn.
    for (i = 0, j = 0;; ++i, ++j) {
        std::uint16_t rankA;
        while ((rankA = rankAt(a, i)) == IgnoredCharacter) ++i;
        while (rankAt(b, j) == IgnoredCharacter) ++j;
        // The case weights are read only after the end check, so bytes past the end of a are never
        // indexed; b ends at the same step by the first pass.
        if (rankA == EndOfString) return 0;
        if (CaseWeights[a[i]] != CaseWeights[b[j]]) return (CaseWeights[a[i]] < CaseWeights[b[j]]) != UpperFirst ? -1 : 1;
    }
}

// Undecided, or ranks judged unusable, sends the text to ICU, stopping at maxLength or the
// terminator, whichever comes first.
int TLocaleCollation::CompareStrings(const char* s1, const char* s2, std::size_t maxLength, bool ignoreCase) const {
    if (StringRanksUsable) {
        const int result = CompareByRanks(reinterpret_cast<const std::uint8_t*>(s1),
                                          reinterpret_cast<const std::uint8_t*>(s2), maxLength, ignoreCase);
        if (result != Undecided) return result;
    }
    const std::size_t length1 = strnlen(s1, maxLength);
    const std::size_t length2 = strnlen(s2, maxLength);
    const TUnicodeText text1(CodePage, s1, length1);
    const TUnicodeText text2(CodePage, s2, length2);
    return Collate(ignoreCase ? ckPrimary : ckPrimaryCase, text1.Get(), length1, text2.Get(), length2);
}

// Converts with an ICU converter opened by the code page's name, instead of the code page table,
// opening it on each call.
int TLocaleCollation::CompareStringsThroughICU(const char* s1, const char* s2, std::size_t maxLength,
                                               bool ignoreCase) const {
    UErrorCode status = U_ZERO_ERROR;
    TConverterHandle converter(ucnv_open(CodePage.GetName().c_str(), &status));
    if (U_FAILURE(status)) RaiseNoCollator("code page " + CodePage.GetName());
    const std::vector<UChar> text1 = ConvertWith(converter.get(), s1, strnlen(s1, maxLength));
    const std::vector<UChar> text2 = ConvertWith(converter.get(), s2, strnlen(s2, maxLength));
    return Collate(ignoreCase ? ckPrimary : ckPrimaryCase, text1.data(), text1.size(), text2.data(), text2.size());
}

// Maps exactly length bytes in place, terminators and any bytes after them included.
void TLocaleCollation::MapCase(char* s, std::size_t length, bool upper) const {
    const auto& map = upper ? UpperCase : LowerCase;
    for (std::size_t i = 0; i < length; ++i) s[i] = map[static_cast<std::uint8_t>(s[i])];
}

// Checks that each collator still has the settings the constructor gave it, then compares every
// one of the 65,536 byte pairs with ICU: CompareCharacters always, and the rank comparison when
// the ranks are usable and neither byte is complex. Any disagreement throws std::logic_error.
void TLocaleCollation::CheckInvariants() const {
    constexpr UColAttributeValue strengths[CollatorKindCount] = {UCOL_TERTIARY, UCOL_PRIMARY, UCOL_PRIMARY};
    for (int kind = 0; kind < CollatorKindCount; ++kind) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollator* collator = Collators[kind].get();
        if (collator == nullptr) Broken("a collator is not open");
        if (ucol_getAttribute(collator, UCOL_STRENGTH, &status) != strengths[kind]) Broken("collator strength");
        if (ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE) {
            Broken("punctuation is ignorable");
        }
        if (ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) != (kind == ckPrimaryCase ? UCOL_ON : UCOL_OFF)) {
            Broken("case level");
        }
    }
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const auto byteA = static_cast<std::uint8_t>(a);
            const auto byteB = static_cast<std::uint8_t>(b);
            for (const bool ignoreAccents : {false, true}) {
                if (CompareCharacters(byteA, byteB, ignoreAccents) !=
                    CollateBytes(ignoreAccents ? ckPrimaryCase : ckTertiary, byteA, byteB)) {
                    Broken("character ranks disagree with the collator");
                }
            }
            const bool simple = PrimaryRanks[a] != ComplexCharacter && PrimaryRanks[b] != ComplexCharacter;
            if (!StringRanksUsable || !simple) continue;
            for (const bool ignoreCase : {false, true}) {
                if (CompareByRanks(&byteA, &byteB, 1, ignoreCase) !=
                    CollateBytes(ignoreCase ? ckPrimary : ckPrimaryCase, byteA, byteB)) {
                    Broken("primary ranks or case weights disagree with the collator");
                }
            }
        }
    }
}

// Instances are cached by code page name and locale identifier together, since the code page
// setting is read on each call and may differ between calls.
const TLocaleCollation& LocaleCollation(std::uint32_t localeID) {
    // Reading the same locale again and again (one table's keys) skips the lock.
    thread_local const TLocaleCollation* lastUsed = nullptr;
    const std::string& codePage = SupportSettings().AnsiCodePage;
    if (lastUsed != nullptr && lastUsed->GetLocaleID() == localeID && lastUsed->GetCodePage().GetName() == codePage) {
        return *lastUsed;
    }

    // Function-local statics: nothing outside this function can erase an entry, so returned
    // references and the thread-local pointer stay valid.
    static std::mutex section;
    static std::map<std::string, std::unique_ptr<TCodePage>> codePages;
    static std::map<std::pair<std::string, std::uint32_t>, std::unique_ptr<TLocaleCollation>> collations;
    // The lock is held while an instance is built, so two threads asking for the same pair get one
    // instance.
    std::lock_guard guard(section);
    // This inserts an empty entry; if the locale has no ICU name the entry stays empty and a later
    // call tries again.
    auto& collation = collations[{codePage, localeID}];
    if (collation == nullptr) {
        const std::optional<std::string> name = IcuLocaleName(localeID);
        if (!name) {
            char identifier[16];
            std::snprintf(identifier, sizeof identifier, "0x%X", localeID);
            RaiseNoCollator(std::string("locale identifier ") + identifier);
        }
        auto& page = codePages[codePage];
        // One TCodePage per code page name is shared by every locale that uses it.
        if (page == nullptr) page = std::make_unique<TCodePage>(codePage);
        collation = std::make_unique<TLocaleCollation>(localeID, *name, *page);
    }
    lastUsed = collation.get();
    return *collation;
}

}  // namespace strata
