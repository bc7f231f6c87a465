// The language table and sort orders, the character order maps with their process-wide
// cache, and the locale-ordered string list.
#include "support/CharMaps.h"
#include "support/Collation.h"
#include "support/LanguageStringList.h"
#include "support/Languages.h"
#include "support/Locales.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"
#include "tests/support/AnsiText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace strata {
namespace {

// Tests the language table in every direction (index, name and identifier), the sort orders each
// language offers, the character order maps built from a language's collation, and the string list
// kept in that collation. Maps come either straight from BuildCharMap or through the process-wide
// list, which exists only while a TSupportScope keeps the support library initialised and which
// one test drives from several threads at once. The string list tests share one fixture of eight
// Russian words sorted once in its constructor. Every index they expect follows from that order,
// so changing a word moves every index below it.
TEST(Languages, TableLookups) {
    const struct {
        int Index;
        const char* Name;
        std::uint16_t ID;
    } cases[] = {
        {0, "ANSI Standard", 0x0000},       {1, "Afrikaans", 0x0436},           {16, "Arabic (U.A.E)", 0x3801},
        {28, "English (USA)", 0x0409},      {36, "English (Caribbean)", 0x2409}, {48, "German (Standard)", 0x0407},
        {52, "German (Liechtenstein)", 0x1407}, {68, "Russian", 0x0419},        {70, "Serbian (Cyrillic)", 0x0C1A},
        {73, "Spanish (Castilian)", 0x040A}, {75, "Spanish (Modern)", 0x0C0A},  {97, "Ukranian", 0x0422},
        {98, "Vietnamese", 0x042A},
    };
    // Each row is checked from index to name and identifier, from identifier back to index, and
    // from name to identifier, so a row that falls out of step with the table fails here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_STREQ(GetLanguageEntry(c.Index).Name, c.Name);
        EXPECT_EQ(GetLanguageIDFromIndex(c.Index), c.ID);
        EXPECT_EQ(GetIndexFromLanguageID(c.ID), c.Index);
        EXPECT_TRUE(IsValidLanguageConstant(c.Name));
        EXPECT_EQ(ConvertLanguageConstantToID(c.Name), c.ID);
    }
    // Name lookup ignores case but not a trailing space, and an unknown name converts to 0, the
    // ANSI Standard identifier, rather than failing.
    EXPECT_TRUE(IsValidLanguageConstant("rUSSIAN"));
    EXPECT_EQ(ConvertLanguageConstantToID("german (swiss)"), 0x0807);
    EXPECT_FALSE(IsValidLanguageConstant("Russian "));
    EXPECT_EQ(ConvertLanguageConstantToID("Klingon"), 0);
    // An identifier absent from the table gives -1, while an index outside 0 to LanguageCount - 1
    // throws instead.
    EXPECT_EQ(GetIndexFromLanguageID(0x0412), -1);
    EXPECT_THROW(GetLanguageIDFromIndex(-1), std::out_of_range);
    EXPECT_THROW(GetLanguageIDFromIndex(LanguageCount), std::out_of_range);
}

TEST(Languages, EveryLanguageHasItsOwnIdentifierAndAnICULocale) {
    std::set<std::uint16_t> identifiers;
    for (int index = 0; index < LanguageCount; ++index) {
        const TLanguageEntry& entry = GetLanguageEntry(index);
        SCOPED_TRACE(entry.Name);
        // insert answers false in its second member on a repeat, so two entries sharing an
        // identifier fail here.
        EXPECT_TRUE(identifiers.insert(entry.LanguageID).second);
        // Index 0 is skipped for the locale checks; only the uniqueness of its identifier is
        // tested.
        if (index == 0) continue;
        EXPECT_TRUE(OSValidLocale(OSLocaleID(entry.LanguageID, 0)));
        std::vector<std::string> sorts;
        GetSortIDs(index, sorts);
        for (std::size_t sort = 0; sort < sorts.size(); ++sort) {
            // Every sort a language offers must also form a valid locale once its sort identifier
            // is combined with the language identifier.
            EXPECT_TRUE(OSValidLocale(OSLocaleID(entry.LanguageID, GetSortIDFromIndex(index, static_cast<int>(sort)))));
        }
    }
    // OSLanguageID puts the sublanguage above ten primary bits: 0x01 << 10 is 0x0400, plus 0x19
    // gives 0x0419, and 0x03 << 10 is 0x0C00, plus 0x0A gives 0x0C0A; OSLocaleID puts the sort
    // from bit 16 up, so 1 << 16 | 0x0407 is 0x10407.
    EXPECT_EQ(OSLanguageID(0x19, 0x01), 0x0419);
    EXPECT_EQ(OSLanguageID(0x0A, 0x03), 0x0C0A);
    EXPECT_EQ(OSLocaleID(0x0407, 1), 0x10407u);
}

TEST(Languages, SortOrdersOfGermanAndOtherLanguages) {
    // The vector starts non-empty to show that GetSortIDs replaces its contents rather than
    // appending to them.
    std::vector<std::string> sorts{"left over"};
    GetSortIDs(52, sorts);  // German (Liechtenstein)
    EXPECT_EQ(sorts, (std::vector<std::string>{"Default Order", "German Phone Book Order"}));
    GetSortIDs(47, sorts);  // French (Luxembourg)
    EXPECT_EQ(sorts, (std::vector<std::string>{"Default Order"}));

    // Sort names match ignoring case; a name the language does not offer is invalid and converts
    // to 0, the default sort, while a language outside the table still accepts the default order.
    EXPECT_TRUE(IsValidSortConstant(0x0807, "german phone book order"));
    EXPECT_EQ(ConvertSortConstantToID(0x0807, "German Phone Book Order"), 1);
    EXPECT_EQ(ConvertSortConstantToID(0x0807, "DEFAULT ORDER"), 0);
    EXPECT_FALSE(IsValidSortConstant(0x040C, "German Phone Book Order"));
    EXPECT_EQ(ConvertSortConstantToID(0x040C, "German Phone Book Order"), 0);
    EXPECT_TRUE(IsValidSortConstant(0x1234, "Default Order")) << "a language outside the table has the default";

    const struct {
        int LanguageIndex;
        int SortIndex;
        std::uint16_t SortID;
        const char* Constant;
    } cases[] = {
        {48, 0, 0, "SRT_DEFAULT"}, {48, 1, 1, "SRT_GERMAN_PHONE_BOOK"}, {50, 2, 0, ""},
        {47, 1, 0, "SRT_DEFAULT"}, {68, 0, 0, "SRT_DEFAULT"},           {53, 5, 0, "SRT_DEFAULT"},
    };
    // The rows pin the behaviour for out-of-range sort indexes: they give sort identifier 0, with
    // the constant SRT_DEFAULT for languages 47 and 53 but an empty one for language 50 at index
    // 2.
    for (const auto& c : cases) {
        EXPECT_EQ(GetSortIDFromIndex(c.LanguageIndex, c.SortIndex), c.SortID);
        EXPECT_EQ(GetSortIDStringFromIndex(c.LanguageIndex, c.SortIndex), c.Constant);
    }
    // Language 49 maps its two sort identifiers to their own indexes and rejects a third with -1,
    // whereas language 47 answers index 0 even for sort 7.
    EXPECT_EQ(GetIndexFromSortID(49, 0), 0);
    EXPECT_EQ(GetIndexFromSortID(49, 1), 1);
    EXPECT_EQ(GetIndexFromSortID(49, 2), -1);
    EXPECT_EQ(GetIndexFromSortID(47, 7), 0);
}

TEST(CharMaps, IdentityWithoutALanguageAndTheCollationOrderWithOne) {
    TCharMap identity;
    // With language 0 the map is the identity: byte k stands at rank k.
    std::iota(identity.begin(), identity.end(), 0);
    TCharMap map;
    BuildCharMap(0, 0, map);
    EXPECT_EQ(map, identity);

    for (const auto& [language, sort] : {std::pair<std::uint16_t, std::uint16_t>{0x0419, 0}, {0x0407, 1}}) {
        SCOPED_TRACE(language);
        BuildCharMap(language, sort, map);
        // The map must be a permutation, with all 256 byte values present once, whatever the
        // collation.
        EXPECT_EQ(std::set<std::uint8_t>(map.begin(), map.end()).size(), 256u);
        // map[k] is the byte at rank k, so adjacent entries must never compare descending under
        // the same language and sort, and ties must rise in byte value.
        for (std::size_t k = 0; k + 1 < map.size(); ++k) {
            const int order = CompareChar(language, sort, static_cast<char>(map[k]), static_cast<char>(map[k + 1]));
            ASSERT_LE(order, 0) << +map[k] << " before " << +map[k + 1];
            if (order == 0) {
                ASSERT_LT(map[k], map[k + 1]) << "equal characters stand in byte order";
            }
        }
    }
    BuildCharMap(0x0419, 0, map);
    // A character's rank is the position of its byte in the map; Ansi converts the UTF-8 literal,
    // and its first byte is the one looked up.
    const auto position = [&](const char* utf8) {
        return std::find(map.begin(), map.end(), static_cast<std::uint8_t>(Ansi(utf8)[0])) - map.begin();
    };
    EXPECT_LT(position("а"), position("б"));
    EXPECT_LT(position("я"), position("z"));
    EXPECT_LT(position("е"), position("ж"));
    // ё must rank before ж, as е does.
    EXPECT_LT(position("ё"), position("ж"));
}

TEST(CharMaps, TheProcessListBuildsEachMapOnceAndLivesWithTheSupportLibrary) {
    TCharMap map;
    // Before any TSupportScope there is no list, and asking for a map throws
    // STRATA_NOTINITIALIZED; ADD_FAILURE runs only if nothing was thrown.
    EXPECT_EQ(LanguageCharMapsIfInitialized(), nullptr);
    try {
        GetLanguageCharMap(0x0419, 0, map);
        ADD_FAILURE() << "a map without the support library";
    } catch (const EStrataEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), STRATA_NOTINITIALIZED);
    }

    TSupportScope support;
    TLanguageCharMapsList& list = LanguageCharMaps();
    std::vector<std::jthread> threads;
    std::vector<TCharMap> maps(8);
    // Even-numbered threads ask for the Russian map and odd-numbered ones for language 0, all at
    // once, so four threads race for each entry.
    for (std::size_t t = 0; t < maps.size(); ++t) {
        threads.emplace_back([&, t] { GetLanguageCharMap(t % 2 == 0 ? 0x0419 : 0, 0, maps[t]); });
    }
    // Clearing the vector destroys the jthreads, which joins each one before the results are read.
    threads.clear();
    // Eight concurrent requests for two language and sort pairs leave exactly two entries, so each
    // map is built once and then shared.
    EXPECT_EQ(list.GetCount(), 2u);
    TCharMap built;
    BuildCharMap(0x0419, 0, built);
    EXPECT_EQ(maps[0], built);
    EXPECT_EQ(maps[6], built);
    // Calling GetLanguageCharMap while the same thread holds the list's lock must not deadlock;
    // the map comes from the existing entry, so the count stays at 2.
    list.LockCharMaps();
    GetLanguageCharMap(0, 0, map);  // the section is re-entrant
    list.UnlockCharMaps();
    EXPECT_EQ(map, maps[1]);
    EXPECT_EQ(list.GetCount(), 2u);
    list.CheckInvariants();
}

class LanguageStringListTest : public ::testing::Test {
protected:
    // Sorted under Russian ignoring case: "Иван*" stands where its text puts it.
    LanguageStringListTest() : list_(0x0419, 0) {
        // Иванов is added before ИВАНОВ, and since they compare equal ignoring case, a stable sort
        // keeps them in this order.
        for (const char* word : {"яблоко", "Иванов", "арбуз", "ИВАНОВ", "Ёж", "банан", "иван*", "вишня"}) {
            list_.Add(Ansi(word));
        }
        list_.Sort();
    }

    // Converts each UTF-8 word with Ansi so that expectations compare against the bytes the list
    // stores.
    std::vector<std::string> Expected(std::initializer_list<const char*> words) {
        std::vector<std::string> strings;
        for (const char* word : words) strings.push_back(Ansi(word));
        return strings;
    }

    TLanguageStringList list_;
};

TEST_F(LanguageStringListTest, SortsByTheLocaleIgnoringCaseAndKeepsEqualEntriesInOrder) {
    // Ёж sorts among the е words, and иван* comes before Иванов because the star collates before о
    // at the fifth character.
    EXPECT_EQ(list_.GetStrings(),
              Expected({"арбуз", "банан", "вишня", "Ёж", "иван*", "Иванов", "ИВАНОВ", "яблоко"}));
    const std::vector<std::string> same =
        Expected({"АРБУЗ", "Банан", "вишня", "еж", "Иван*", "иванов", "иванов", "яблоко"});
    // CompareTStrings compares entry by entry under the collation, so differences of case or
    // between ё and е do not matter; a different length or a single null list makes the lists
    // unequal, and two nulls count as equal.
    EXPECT_TRUE(CompareTStrings(0x0419, 0, &list_.GetStrings(), &same));
    const std::vector<std::string> shorter(same.begin(), same.end() - 1);
    EXPECT_FALSE(CompareTStrings(0x0419, 0, &list_.GetStrings(), &shorter));
    EXPECT_FALSE(CompareTStrings(0x0419, 0, &same, nullptr));
    EXPECT_FALSE(CompareTStrings(0x0419, 0, nullptr, &same));
    EXPECT_TRUE(CompareTStrings(0x0419, 0, nullptr, nullptr));
}

TEST_F(LanguageStringListTest, FindAnswersTheFirstEqualEntryOrTheInsertionPoint) {
    int index = -1;
    // Find returns the lowest index among equal entries: index 5 holds Иванов and index 6 holds
    // ИВАНОВ.
    EXPECT_TRUE(list_.Find(Ansi("иВаНоВ"), index));
    EXPECT_EQ(index, 5) << "the first of the two equal entries";
    EXPECT_TRUE(list_.Find(Ansi("ЕЖ"), index)) << "ё is е with its accent ignored";
    EXPECT_EQ(index, 3);
    // On a miss, index is the insertion point: гриб falls after вишня at 2 and before Ёж, giving
    // 3; юла comes before яблоко, giving 7; ящик comes after яблоко, giving 8, one past the end.
    EXPECT_FALSE(list_.Find(Ansi("гриб"), index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(list_.Find(Ansi("юла"), index));
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(list_.Find(Ansi("ящик"), index));
    EXPECT_EQ(index, 8);

    TLanguageStringList empty(0x0419, 0);
    // An empty list misses every string, with insertion point 0.
    EXPECT_FALSE(empty.Find("x", index));
    EXPECT_EQ(index, 0);
}

TEST_F(LanguageStringListTest, FindPartialComparesAPrefixFromTheGivenLowerBound) {
    int index = 0;
    // FindPartial compares only the first given number of characters, searching from the index
    // passed in: the first three of вишенка, виш, match вишня at 2.
    EXPECT_TRUE(list_.FindPartial(Ansi("ВИШенка"), index, 3));
    EXPECT_EQ(index, 2);
    index = 0;
    EXPECT_TRUE(list_.FindPartial(Ansi("иваНОВИЧ"), index, 4));
    EXPECT_EQ(index, 4) << "'иван*' already matches over four characters";
    index = 6;
    // Starting at 6 passes over Иванов at 5, so the match is ИВАНОВ, on all six characters.
    EXPECT_TRUE(list_.FindPartial(Ansi("иваНОВИЧ"), index, 6));
    EXPECT_EQ(index, 6) << "the search starts at the lower bound it is given";
    index = 0;
    EXPECT_FALSE(list_.FindPartial(Ansi("вишенка"), index, 0)) << "length 0 compares whole strings";
    // The whole string вишенка misses, and its insertion point is 2 because е sorts before н when
    // it meets вишня.
    EXPECT_EQ(index, 2);
}

TEST(LanguageStringList, FindUsingPartialsLetsAStarEntryMatchItsPrefix) {
    TLanguageStringList words(0x0419, 0);
    for (const char* word : {"груша", "бан*", "вишня", "арбуз"}) words.Add(Ansi(word));
    // Sorted, the list reads арбуз, бан*, вишня, груша.
    words.Sort();
    ASSERT_EQ(words[1], Ansi("бан*"));
    int index = -1;
    // An entry ending in a star matches any string that begins with the text before the star,
    // ignoring case, and Бандероль begins with бан.
    EXPECT_TRUE(words.FindUsingPartials(Ansi("Бандероль"), index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(words.Find(Ansi("Бандероль"), index)) << "only this search reads the star";
    EXPECT_TRUE(words.FindUsingPartials(Ansi("ВИШНЯ"), index));
    EXPECT_EQ(index, 2);
    // ба is shorter than бан, so it misses with insertion point 1; вишни differs from вишня only
    // in its last letter and misses with insertion point 2, because и sorts before я.
    EXPECT_FALSE(words.FindUsingPartials(Ansi("ба"), index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(words.FindUsingPartials(Ansi("вишни"), index));
    EXPECT_EQ(index, 2);

    TLanguageStringList everything(0, 0);
    // A lone star leaves an empty prefix, so it matches any string.
    everything.Add("*");
    EXPECT_TRUE(everything.FindUsingPartials("anything", index));
    EXPECT_EQ(index, 0);
}

}  // namespace
}  // namespace strata
