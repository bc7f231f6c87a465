// Index order on a table with a language: the indexed test table made Russian (windows-1251),
// its case-insensitive Tag index filled with Cyrillic and Latin tags in both cases, some that
// differ only by a letter the collation treats as a variant of another (Ё and Е). A walk in
// Tag order both ways and searches for whole and partial tags must agree with a model sorted
// by the language's collation, which byte order would not give (Cyrillic sorts after Latin,
// Ё next to Е rather than below А).
#include "support/Collation.h"
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/engine/cursor/CursorTestValues.h"
#include "tests/support/AnsiText.h"

#include <algorithm>
#include <random>

namespace strata::testing_cursor {
namespace {

constexpr std::uint16_t Russian = 0x0419;
constexpr std::uint16_t DefaultSort = 0;

TTableDefinition RussianIndexedDefinition() {
    TTableDefinition definition = IndexedCursorTableDefinition();
    definition.LanguageID = Russian;
    definition.SortID = DefaultSort;
    return definition;
}

struct TRow {
    std::int32_t Record;
    std::int32_t Amount;
    std::string Tag;
};

// The language's collation without regard to case over the first `length` characters (all
// for 0): the model's oracle.
int Collate(const std::string& a, const std::string& b, int length = 0) {
    return OSCompareStrings(Russian, DefaultSort, a.c_str(), b.c_str(), length, true);
}

class LanguageIndexOrderTest : public CursorTest {
protected:
    LanguageIndexOrderTest() : CursorTest(RussianIndexedDefinition()) {}

    // `count` records with distinct amounts and tags drawn from the list.
    void Fill(int count, unsigned seed) {
        const std::vector<std::string> tags = {Ansi("Ёжик"), Ansi("ежик"), Ansi("Елка"), Ansi("ёлка"), Ansi("Яма"),
                                               Ansi("ям"),   Ansi("Бор"),  Ansi("бор"),  Ansi("Аня"),  Ansi("анна"),
                                               "abc",        "Zed",        "zebra",      Ansi("Щука"), "Boris"};
        std::mt19937 random(seed);
        for (int i = 0; i < count; ++i) {
            const std::string& tag = tags[random() % tags.size()];
            rows.push_back({AppendRecord(Writer(), i, tag), i, tag});
        }
        CloseWriter();
        // Equal tags in the order of their records, as the non-unique index keeps them.
        std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return Collate(a.Tag, b.Tag) < 0; });
    }

    static std::vector<std::uint8_t> Image(const TDataCursor& cursor, const std::string& tag) {
        std::vector<std::uint8_t> image(cursor.GetRecordSize());
        const auto& fields = cursor.GetFieldDefinitions();
        PutTestValues(image, fields[0], fields[1], 0);
        PutTestTag(image, fields[2], tag);
        return image;
    }

    std::vector<std::int32_t> ModelAmounts(bool forward) const {
        std::vector<std::int32_t> amounts;
        for (const TRow& row : rows) amounts.push_back(row.Amount);
        if (!forward) std::reverse(amounts.begin(), amounts.end());
        return amounts;
    }

    std::vector<TRow> rows;
};

TEST_F(LanguageIndexOrderTest, WalkAndSearchesFollowTheLanguagesCollation) {
    Fill(120, 5);
    TDataCursor& cursor = OpenCursor();
    cursor.SetIndexName(TagIndexName);
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        forward ? cursor.SetToBegin() : cursor.SetToEnd();
        EXPECT_EQ(Walk(cursor, forward), ModelAmounts(forward));
    }

    // Whole tags in another case and prefixes of one or two letters: the first key at or after
    // the text, found when it equals the text over the compared length.
    struct TProbe {
        std::string Text;
        std::uint16_t PartialLength;
    };
    const TProbe probes[] = {{Ansi("ЁЖИК"), 0}, {Ansi("ЕЛКА"), 0}, {Ansi("бОр"), 0}, {"ABC", 0},
                             {Ansi("ё"), 1},    {Ansi("Я"), 1},    {Ansi("ан"), 2},  {"ze", 2},
                             {Ansi("Ю"), 1},    {Ansi("ель"), 0},  {"zz", 2},        {"a", 1}};
    for (const TProbe& probe : probes) {
        SCOPED_TRACE(probe.Text);
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const TRow& row) {
            return Collate(row.Tag, probe.Text, probe.PartialLength) >= 0;
        });
        const bool present = at != rows.end() && Collate(at->Tag, probe.Text, probe.PartialLength) == 0;
        EXPECT_EQ(cursor.Find(false, Image(cursor, probe.Text), 0, true, probe.PartialLength), present);
        EXPECT_EQ(Current(cursor), at == rows.end() ? rows.back().Amount : at->Amount);
    }
}

}  // namespace
}  // namespace strata::testing_cursor
