// String and character comparison and case mapping under a locale: the contract (accents
// ignored, case on request, punctuation counts), exact agreement of every fast path with ICU,
// and the ordering properties that index trees depend on.
#include "support/Collation.h"
#include "support/LocaleCollation.h"
#include "support/Locales.h"
#include "support/errors/StrataErrors.h"
#include "tests/support/AnsiText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace strata {
namespace {

// A locale as a language id and a sort id; Why is shown through SCOPED_TRACE when a check fails.
struct TLocale {
    std::uint16_t Language;
    std::uint16_t Sort;
    const char* Why;
};

// Locales whose collators differ in the ways the fast paths must respect.
const TLocale PropertyLocales[] = {
    {0, 0, "no language: English (USA)"},
    {0x0419, 0, "Russian"},
    {0x041E, 0, "Thai: punctuation ignorable and normalisation on by default"},
    {0x0406, 0, "Danish: upper case first"},
    {0x040A, 0, "Spanish (Castilian): contractions ch, ll and l with middle dot"},
    {0x0407, 1, "German phone book"},
    {0x041F, 0, "Turkish"},
};

int Compare(std::uint16_t language, const std::string& a, const std::string& b, bool ignoreCase, int length = 0,
            std::uint16_t sort = 0) {
    // A length of 0 compares the whole strings, and a length past the end stops at the terminator,
    // as the contract cases show.
    return OSCompareStrings(language, sort, a.c_str(), b.c_str(), length, ignoreCase);
}

// The case partners of Windows-1251's Cyrillic letters (upper, lower).
std::vector<std::pair<std::uint8_t, std::uint8_t>> CyrillicCasePairs() {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs = {
        {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2},
        {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
    // Adds 32 pairs in which lower is upper + 0x20, for example 0xC0 with 0xE0 and 0xDF with 0xFF.
    for (int upper = 0xC0; upper <= 0xDF; ++upper) {
        pairs.emplace_back(static_cast<std::uint8_t>(upper), static_cast<std::uint8_t>(upper + 0x20));
    }
    return pairs;
}

std::string SwapCyrillicCase(std::string s) {
    for (char& c : s) {
        // Each byte is looked up in the pair list and replaced by its partner; a byte that is in
        // no pair stays as it is.
        for (const auto& [upper, lower] : CyrillicCasePairs()) {
            if (static_cast<std::uint8_t>(c) == upper) {
                c = static_cast<char>(lower);
                break;
            }
            if (static_cast<std::uint8_t>(c) == lower) {
                c = static_cast<char>(upper);
                break;
            }
        }
    }
    return s;
}

// Random Windows-1251 strings, mostly names, with the characters that stress collation mixed
// in: case partners, е/ё, punctuation, ignorable controls, expansions (№ … ™), contraction
// letters (c h l ·) and any other byte.
class TStringSource {
public:
    // Seeded, so every run of a test sees the same strings.
    explicit TStringSource(unsigned seed) : Random(seed) {}

    std::string Next(std::size_t maxLength = 25) {
        // The length is uniform from 0 to maxLength inclusive, so empty strings occur.
        std::string s(std::uniform_int_distribution<std::size_t>(0, maxLength)(Random), ' ');
        for (char& c : s) c = NextCharacter();
        return s;
    }

    // A string close to s: a case swapped, е and ё exchanged, a control inserted, cut short.
    std::string Near(std::string s) {
        // An empty string has no position to edit, so a short fresh string is returned instead.
        if (s.empty()) return Next(3);
        std::uniform_int_distribution<std::size_t> position(0, s.size() - 1);
        // Each of the five edits has the same chance.
        switch (std::uniform_int_distribution<int>(0, 4)(Random)) {
            case 0: {
                const std::size_t k = position(Random);
                s[k] = SwapCyrillicCase(std::string(1, s[k]))[0];
                break;
            }
            case 1:
                std::replace(s.begin(), s.end(), '\xE5', '\xB8');  // е -> ё
                break;
            case 2:
                s.insert(position(Random), 1, '\x01');
                break;
            case 3:
                // The cut position is below the size, so the result is shorter than s and may be
                // empty.
                s.resize(position(Random));
                break;
            default:
                s[position(Random)] = NextCharacter();
                break;
        }
        return s;
    }

    std::mt19937& Engine() { return Random; }

private:
    char NextCharacter() {
        static const std::string special = "\xA8\xB8\xE5\xC5 -'.,\x01\x1F\xAD\xB9\x85\x99\xB7" "chlCHL0123456789";
        const int kind = std::uniform_int_distribution<int>(0, 9)(Random);
        // Half the draws are bytes from 0xC0 to 0xFF, three in ten come from the special list, and
        // two in ten are any byte except zero, which would end the string at c_str.
        if (kind < 5) return static_cast<char>(std::uniform_int_distribution<int>(0xC0, 0xFF)(Random));
        if (kind < 8) return special[std::uniform_int_distribution<std::size_t>(0, special.size() - 1)(Random)];
        return static_cast<char>(std::uniform_int_distribution<int>(1, 255)(Random));
    }

    std::mt19937 Random;
};

TEST(Collation, LocaleTablesAgreeWithICU) {
    for (const TLocale& locale : PropertyLocales) {
        SCOPED_TRACE(locale.Why);
        const TLocaleCollation& collation =
            LocaleCollation(OSLocaleID(locale.Language == 0 ? EnglishUSALanguageID : locale.Language, locale.Sort));
        collation.CheckInvariants();
    }
    EXPECT_TRUE(LocaleCollation(OSLocaleID(0x0419, 0)).HasStringFastPath()) << "Russian names must take the fast path";
}

TEST(Collation, PropertyFastPathsGiveExactlyICUsAnswer) {
    TStringSource source(7001);
    for (const TLocale& locale : PropertyLocales) {
        SCOPED_TRACE(locale.Why);
        for (int pair = 0; pair < 8000; ++pair) {
            const std::string a = source.Next();
            const std::string b = pair % 3 == 0 ? source.Next() : source.Near(a);
            // A quarter of the pairs are compared on a prefix of 1 to 12 characters; a third use
            // an unrelated second string and the rest a near copy of the first, so equal and
            // almost-equal pairs are common.
            const int length = pair % 4 == 0 ? std::uniform_int_distribution<int>(1, 12)(source.Engine()) : 0;
            for (const bool ignoreCase : {false, true}) {
                ASSERT_EQ(OSCompareStrings(locale.Language, locale.Sort, a.c_str(), b.c_str(), length, ignoreCase),
                          OSCompareStringsThroughICU(locale.Language, locale.Sort, a.c_str(), b.c_str(), length,
                                                     ignoreCase))
                    << "'" << a << "' '" << b << "' length " << length << " ignoreCase " << ignoreCase;
            }
        }
    }
}

// Sorted by the comparison, the strings must fall into runs of equal ones with every earlier
// run below every later one (transitivity), and swapping the operands must negate every
// answer (antisymmetry): what a B-tree of keys needs.
TEST(Collation, PropertyComparisonIsATotalPreorder) {
    TStringSource source(424242);
    for (const std::uint16_t language : {std::uint16_t{0x0419}, std::uint16_t{0}}) {
        for (const bool ignoreCase : {false, true}) {
            SCOPED_TRACE(std::to_string(language) + (ignoreCase ? " ignoring case" : " with case"));
            std::vector<std::string> strings;
            while (strings.size() < 400) {
                // The maximum length alternates between 4 and 25, and each string is followed by a
                // near copy, which produces many equal pairs; two strings are added per pass, so
                // the loop stops at exactly 400.
                strings.push_back(source.Next(strings.size() % 2 == 0 ? 4 : 25));
                strings.push_back(source.Near(strings.back()));
            }
            std::stable_sort(strings.begin(), strings.end(), [&](const std::string& a, const std::string& b) {
                return Compare(language, a, b, ignoreCase) < 0;
            });
            std::vector<int> run(strings.size(), 0);
            for (std::size_t k = 1; k < strings.size(); ++k) {
                // The run number goes up wherever two sorted neighbours differ; for example, the
                // sorted strings a, a, b get runs 0, 0, 1.
                run[k] = run[k - 1] + (Compare(language, strings[k - 1], strings[k], ignoreCase) != 0 ? 1 : 0);
            }
            for (std::size_t i = 0; i < strings.size(); ++i) {
                for (std::size_t j = i + 1; j < strings.size(); ++j) {
                    const int forward = Compare(language, strings[i], strings[j], ignoreCase);
                    // After sorting, two strings in the same run must compare as 0 and a string in
                    // an earlier run must compare as exactly -1 with any later one; this also
                    // checks that answers are only -1, 0 or 1.
                    ASSERT_EQ(forward, run[i] == run[j] ? 0 : -1) << "'" << strings[i] << "' '" << strings[j] << "'";
                    ASSERT_EQ(Compare(language, strings[j], strings[i], ignoreCase), -forward);
                }
            }
        }
    }
}

TEST(Collation, PropertyCyrillicCasePartnersAreEqualIgnoringCase) {
    for (const auto& [upper, lower] : CyrillicCasePairs()) {
        const std::string u(1, static_cast<char>(upper));
        const std::string l(1, static_cast<char>(lower));
        // The unary plus prints the byte as a number, not as a character.
        EXPECT_EQ(Compare(0x0419, u, l, true), 0) << +upper;
        // Under Russian rules the lower-case letter sorts first when case counts.
        EXPECT_EQ(Compare(0x0419, l, u, false), -1) << +upper << ": case counts unless ignored";
        std::string mapped = l;
        // The mapping works in place on the buffer, so the string keeps its length.
        OSUpperString(0x0419, 0, mapped.data());
        EXPECT_EQ(mapped, u);
        OSLowerString(0x0419, 0, mapped.data());
        EXPECT_EQ(mapped, l);
    }
    // Accents are ignored too: е equals Ё when case is ignored, ё equals е when it is not.
    EXPECT_EQ(Compare(0x0419, Ansi("е"), Ansi("Ё"), true), 0);
    EXPECT_EQ(Compare(0x0419, Ansi("ёлка"), Ansi("елка"), false), 0);

    TStringSource source(99);
    for (int i = 0; i < 2000; ++i) {
        const std::string s = source.Next();
        ASSERT_EQ(Compare(0x0419, s, SwapCyrillicCase(s), true), 0) << s;
        // The same holds with language 0.
        ASSERT_EQ(Compare(0, s, SwapCyrillicCase(s), true), 0) << s;
    }
}

TEST(Collation, StringComparisonContract) {
    const struct {
        std::uint16_t Language;
        std::uint16_t Sort;
        std::string A;
        std::string B;
        int Length;
        bool IgnoreCase;
        int Expected;
        const char* Why;
    } cases[] = {
        {0, 0, "a-b", "ab", 0, false, -1, "punctuation counts"},
        {0x041E, 0, "a-b", "ab", 0, true, -1, "punctuation counts where the locale would ignore it"},
        {0x0419, 0, Ansi("Иван"), Ansi("иван"), 0, false, 1, "lower case first"},
        {0x0419, 0, Ansi("Иван"), Ansi("иван"), 0, true, 0, "case ignored on request"},
        {0x0406, 0, "A", "a", 0, false, -1, "Danish: upper case first"},
        {0x0419, 0, Ansi("Иванов"), Ansi("Иваненко"), 4, false, 0, "first four characters"},
        {0x0419, 0, Ansi("Иванов"), Ansi("Иваненко"), 0, false, 1, "length 0: whole strings"},
        {0x0419, 0, "abc", "abc", 10, false, 0, "a length beyond the end stops at the terminator"},
        {0x0419, 0, Ansi("абв"), Ansi("Абв") + '\0' + "x", 0, true, 0, "the terminator ends the string"},
        {0x040A, 0, "cz", "ch", 0, false, -1, "Castilian: ch is a letter after c"},
        {0x0C0A, 0, "cz", "ch", 0, false, 1, "modern Spanish: ch is c then h"},
        {0x0419, 0, Ansi("а\x01б"), Ansi("аб"), 0, false, 0, "controls are ignorable"},
        {0x0419, 0, Ansi("№1"), Ansi("No1"), 0, false, 0, "an expansion"},
        {0x0419, 0, Ansi("я"), "z", 0, false, -1, "Russian puts Cyrillic before Latin"},
        {0, 0, Ansi("я"), "z", 0, false, 1, "English puts Latin first"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Compare(c.Language, c.A, c.B, c.IgnoreCase, c.Length, c.Sort), c.Expected) << c.Why;
        EXPECT_EQ(Compare(c.Language, c.B, c.A, c.IgnoreCase, c.Length, c.Sort), -c.Expected) << c.Why;
    }
    // A null string compares like an empty one: equal to "" and below "a".
    EXPECT_EQ(OSCompareStrings(0x0419, 0, nullptr, "", 0, false), 0);
    EXPECT_EQ(OSCompareStrings(0x0419, 0, nullptr, "a", 0, false), -1);
}

TEST(Collation, WesternTextIgnoresAccentsAndThePhoneBookExpandsUmlauts) {
    // The scope sets the engine's code page to the one Ansi encodes with, so both read the bytes
    // the same way.
    TAnsiCodePageScope westernEuropean("windows-1252");
    EXPECT_EQ(Compare(0, Ansi("Résumé", "windows-1252"), "Resume", false), 0);
    EXPECT_EQ(Compare(0x040C, Ansi("côte", "windows-1252"), "cote", false), 0);
    const std::string umlaut = Ansi("Müller", "windows-1252");
    // With sort 1 (the phone book), ü equals "ue"; with sort 0 it equals "u" and not "ue".
    EXPECT_EQ(Compare(0x0407, umlaut, "Mueller", true, 0, 1), 0);
    EXPECT_EQ(Compare(0x1407, umlaut, "Mueller", true, 0, 1), 0) << "Liechtenstein too";
    EXPECT_EQ(Compare(0x0407, umlaut, "Muller", true, 0, 0), 0) << "default order: ü is u";
    EXPECT_NE(Compare(0x0407, umlaut, "Mueller", true, 0, 0), 0);
    // No expected value here, only agreement between the fast path and ICU under the phone-book
    // sort.
    EXPECT_EQ(OSCompareStringsThroughICU(0x0407, 1, umlaut.c_str(), "Muffler", 0, false),
              OSCompareStrings(0x0407, 1, umlaut.c_str(), "Muffler", 0, false));
}

TEST(Collation, CharacterComparisons) {
    const char yo = Ansi("ё")[0];
    const char ye = Ansi("е")[0];
    const char a = Ansi("а")[0];
    const char capitalBe = Ansi("Б")[0];
    const std::uint32_t russian = OSLocaleID(0x0419, 0);
    EXPECT_EQ(CompareChar(0, 0, a, capitalBe), 1) << "byte order: 0xE0 above 0xC1";
    EXPECT_EQ(CompareChar(0x0419, 0, a, capitalBe), -1);
    EXPECT_EQ(CompareChar(0x0419, 0, ye, yo), 0) << "accents ignored";
    // Without accents, ё and е compare equal; with accents significant, е sorts below ё.
    EXPECT_EQ(OSCompareCharNoAccent(russian, yo, ye), 0);
    EXPECT_EQ(OSCompareChar(russian, ye, yo), -1) << "accents significant";
    EXPECT_EQ(OSCompareChar(russian, a, Ansi("А")[0]), -1) << "case significant";
    // Case still counts when only accents are ignored.
    EXPECT_EQ(OSCompareCharNoAccent(russian, a, Ansi("А")[0]), -1);
}

TEST(Collation, CaseMappingIsPerCharacterInTheLocale) {
    const struct {
        const char* CodePage;
        std::uint16_t Language;
        const char* Text;  // UTF-8
        const char* Upper;
        const char* Lower;
    } cases[] = {
        {"windows-1251", 0x0419, "ёЖик №1 Ђђ", "ЁЖИК №1 ЂЂ", "ёжик №1 ђђ"},
        {"windows-1251", 0, "Abc-Яя", "ABC-ЯЯ", "abc-яя"},
        {"windows-1254", 0x041F, "iIıİ", "İIIİ", "iııi"},
        {"windows-1254", 0x0409, "iI", "II", "ii"},
        {"windows-1252", 0x0407, "ßÿŸ", "ßŸŸ", "ßÿÿ"},  // ß has no one-character capital here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TAnsiCodePageScope codePage(c.CodePage);
        std::string upper = Ansi(c.Text, c.CodePage);
        // The length is kept to check that case mapping never changes the size, for example that ß
        // is not expanded to two letters.
        const std::size_t length = upper.size();
        OSUpperString(c.Language, 0, upper.data());
        EXPECT_EQ(upper, Ansi(c.Upper, c.CodePage));
        std::string lower = Ansi(c.Text, c.CodePage);
        OSLowerString(c.Language, 0, lower.data());
        EXPECT_EQ(lower, Ansi(c.Lower, c.CodePage));
        EXPECT_EQ(upper.size(), length);
    }
    std::string bounded = Ansi("абв");
    // A bound of 2 maps only the first two characters.
    OSUpperString(0x0419, 0, bounded.data(), 2);
    EXPECT_EQ(bounded, Ansi("АБв"));
}

TEST(Collation, InvalidLocalesAreReportedNeverUsed) {
    EXPECT_TRUE(OSValidLocale(OSLocaleID(0x0419, 0)));
    EXPECT_TRUE(OSValidLocale(OSLocaleID(0x0407, 1)));
    EXPECT_TRUE(OSValidLocale(OSLocaleID(0x1407, 1)));
    EXPECT_FALSE(OSValidLocale(0));
    EXPECT_FALSE(OSValidLocale(0xFFFF));
    EXPECT_FALSE(OSValidLocale(0xFFFFFFFF));
    // Every identifier, with and without a sort, gets an answer.
    int valid = 0;
    // Goes through all 65536 language ids with three sort values; each call must return an answer,
    // and at least one combination must be valid.
    for (std::uint32_t language = 0; language <= 0xFFFF; ++language) {
        for (const std::uint32_t sort : {0u, 1u, 0x8000u}) valid += OSValidLocale(OSLocaleID(language, sort)) ? 1 : 0;
    }
    EXPECT_GT(valid, 0);

    // The unary plus turns each captureless lambda into a function pointer, so the list has a
    // single element type.
    for (const auto compare : {+[] { return OSCompareStrings(0xFFFF, 0, "a", "b", 0, false); },
                               +[] { return OSCompareChar(0, 'a', 'b'); },
                               +[] { return CompareChar(0x3FF, 0, 'a', 'b'); }}) {
        try {
            compare();
            ADD_FAILURE() << "an unknown locale compared";
        } catch (const EStrataEngineError& error) {
            // An unknown locale throws with STRATA_CANNOTLOADLDDRV instead of returning a result.
            EXPECT_EQ(error.ErrorCode(), STRATA_CANNOTLOADLDDRV);
        }
    }
    // A code page that does not exist and UTF-8 are both rejected with the same error code.
    for (const char* codePage : {"no-such-code-page", "UTF-8"}) {
        TAnsiCodePageScope scope(codePage);
        try {
            Compare(0x0419, "a", "b", false);
            ADD_FAILURE() << codePage << " accepted";
        } catch (const EStrataEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), STRATA_CANNOTLOADLDDRV) << codePage;
        }
    }
}

TEST(Collation, ThreadsShareTheCachedCollators) {
    TStringSource source(5);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 200; ++i) pairs.emplace_back(source.Next(), source.Next());
    // These languages are not used by other tests, so their collators are first loaded inside the
    // threads, while the threads run at the same time.
    const std::uint16_t languages[] = {0x0422, 0x0402, 0x0423, 0x0C1A};  // not used by the other tests
    std::vector<std::vector<int>> results(std::size(languages));
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < std::size(languages); ++t) {
            // Each thread goes through the languages starting at its own offset, so different
            // threads start on different collators at the same moment.
            threads.emplace_back([&, t] {
                for (std::size_t language = 0; language < std::size(languages); ++language) {
                    for (const auto& [a, b] : pairs) {
                        results[t].push_back(Compare(languages[(t + language) % std::size(languages)], a, b, false));
                    }
                }
            });
        }
    }
    for (std::size_t t = 0; t < std::size(languages); ++t) {
        for (std::size_t language = 0; language < std::size(languages); ++language) {
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                const std::uint16_t id = languages[(t + language) % std::size(languages)];
                // Results were pushed language by language, so entry i for language step n sits at
                // n * pairs.size() + i.
                ASSERT_EQ(results[t][language * pairs.size() + i],
                          OSCompareStringsThroughICU(id, 0, pairs[i].first.c_str(), pairs[i].second.c_str(), 0, false));
            }
        }
    }
}

}  // namespace
}  // namespace strata
