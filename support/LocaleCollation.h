// TLocaleCollation: what string and character comparisons and case mappings under one
// locale need, built once for the code page in force and then only read, so any number of
// threads use it without a lock (ucol_strcoll on a shared collator is thread-safe).
//
// Three collators of the locale, all with punctuation and symbols significant (alternate
// handling non-ignorable, whatever the locale's default):
//   ckTertiary       accents and case significant        (single characters, OSCompareChar)
//   ckPrimaryCase    accents ignored, case significant   (primary strength, case level on)
//   ckPrimary        accents and case ignored            (primary strength)
//
// Fast paths, each giving exactly ICU's answer:
//   - single characters compare by rank tables made by sorting the 256 bytes with ICU itself;
//   - strings compare by per-byte primary ranks and case weights when every byte met before
//     the answer is "simple": it yields at most one collation element with a primary weight,
//     takes part in no contraction or prefix mapping that the code page can spell, and, when
//     the locale normalises, has no decomposition and no combining class. Then the elements
//     of a string are those of its bytes in turn, ICU compares their primary weights first and,
//     with the case level, their case bits next, and the ranks (ICU's own order of the bytes)
//     reproduce both. Any other byte sends the comparison to the collator.
//   - case mappings are 256-byte tables.
//
// Invariants (CheckInvariants checks them against ICU): the collators have the settings
// above; the character ranks order every pair of bytes as the collator does; the primary
// ranks order every pair of simple bytes as ckPrimary does, and simple bytes of equal rank
// by their case weights as ckPrimaryCase does.
#pragma once

#include "support/CodePage.h"
#include "support/IcuHandles.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace strata {

enum TCollatorKind { ckTertiary, ckPrimaryCase, ckPrimary, CollatorKindCount };

class TLocaleCollation {
public:
    // Raises 15878 when ICU cannot open a collator for the locale.
    TLocaleCollation(std::uint32_t localeID, const std::string& icuLocaleName, const TCodePage& codePage);
    TLocaleCollation(const TLocaleCollation&) = delete;
    TLocaleCollation& operator=(const TLocaleCollation&) = delete;

    std::uint32_t GetLocaleID() const { return LocaleID; }
    const TCodePage& GetCodePage() const { return CodePage; }

    // -1, 0 or 1 for two null-terminated strings, of which at most maxLength characters
    // count: accents ignored, case ignored on request.
    int CompareStrings(const char* s1, const char* s2, std::size_t maxLength, bool ignoreCase) const;
    // The same answer by ICU alone, converting through a converter of the code page; what
    // every fast path must agree with.
    int CompareStringsThroughICU(const char* s1, const char* s2, std::size_t maxLength, bool ignoreCase) const;
    // Single characters under ckTertiary (ignoreAccents false) or ckPrimaryCase (true).
    int CompareCharacters(std::uint8_t a, std::uint8_t b, bool ignoreAccents) const {
        const auto& ranks = ignoreAccents ? CaseRanks : TertiaryRanks;
        return ranks[a] == ranks[b] ? 0 : ranks[a] < ranks[b] ? -1 : 1;
    }
    void MapCase(char* s, std::size_t length, bool upper) const;

    // Whether strings may take the rank route at all (tests report it).
    bool HasStringFastPath() const { return StringRanksUsable; }

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

private:
    using TRanks = std::array<std::uint16_t, 256>;
    // Primary ranks: the end of a string sorts before every weight; then come the weights.
    static constexpr std::uint16_t EndOfString = 0;            // the terminator or the length reached
    static constexpr std::uint16_t IgnoredCharacter = 1;       // no primary weight: skipped
    static constexpr std::uint16_t FirstWeight = 2;
    static constexpr std::uint16_t ComplexCharacter = 0xFFFF;  // only the collator knows
    static constexpr int Undecided = 2;

    int Collate(TCollatorKind kind, const UChar* s1, std::size_t length1, const UChar* s2, std::size_t length2) const;
    int CollateBytes(TCollatorKind kind, std::uint8_t a, std::uint8_t b) const;
    TRanks RankAllBytes(TCollatorKind kind) const;
    void BuildStringRanks();
    // Marks the bytes that take part in a contraction or prefix mapping spelt wholly in the
    // code page; false when ICU cannot list them.
    bool MarkContextBytes();
    void BuildCaseMaps(const std::string& icuLocaleName);
    // -1, 0, 1, or Undecided when a complex character is met before the answer.
    int CompareByRanks(const std::uint8_t* a, const std::uint8_t* b, std::size_t maxLength, bool ignoreCase) const;

    std::uint32_t LocaleID;
    const TCodePage& CodePage;
    std::array<TCollatorHandle, CollatorKindCount> Collators;
    TRanks TertiaryRanks{};
    TRanks CaseRanks{};
    bool StringRanksUsable = false;
    bool UpperFirst = false;
    TRanks PrimaryRanks{};
    std::array<std::uint8_t, 256> CaseWeights{};
    std::array<char, 256> UpperCase{};
    std::array<char, 256> LowerCase{};
};

// The cached collation of the locale for the code page in SupportSettings(); built on first
// use, kept for the life of the process. Raises 15878 for an identifier without an ICU locale.
const TLocaleCollation& LocaleCollation(std::uint32_t localeID);

}  // namespace strata
