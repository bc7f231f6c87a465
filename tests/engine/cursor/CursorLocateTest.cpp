// Filters and locate on the address book's own table, with an index on Nick (case
// significant): a Cyrillic key interval answered without reading a record, and locate by a
// field no index covers (a temporary filter) or by the index (a key search).
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/engine/cursor/FilterTrees.h"

#include "engine/format/TableDefinitionChecks.h"
#include "engine/table/DataTable.h"
#include "schema/FriendsTable.h"
#include "support/TableText.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace strata::testing_cursor {
namespace {

using schema::ffDR;
using schema::ffFamily;
using schema::ffNick;

constexpr const char* NickIndexName = "ByNick";

TTableDefinition FriendsWithNickIndex() {
    TTableDefinition definition = schema::FriendsTableDefinition();
    definition.FieldDefinitions = schema::FriendsFieldDefinitions();
    TIndexDefinition& nick = definition.IndexDefinitions[1];
    nick.IndexName.Set(NickIndexName);
    nick.KeyFields[0] = ffNick;
    definition.IndexCount = 1;
    VerifyIndexInformation(definition.FieldDefinitions, definition.IndexDefinitions, definition.IndexCount, true,
                           {"", schema::FriendsTableName});
    return definition;
}

// Table text of a UTF-8 literal.
std::string Ansi(const std::string& text) { return Utf8ToAnsi(text).value(); }

struct TFriend {
    const char* Nick;    // UTF-8; null: none
    const char* Family;  // null: none
};

// In record order.
const std::vector<TFriend> Friends = {
    {"Алексей", "Petrov"}, {"Маша", "ivanenko"}, {"Миша", "IVANOVA"}, {"Наташа", nullptr},
    {"Олег", "Ivanov"},    {"Мила", "Iva"},      {"Борис", "Sidorov"}, {"Яна", "Smirnov"}, {nullptr, "Kuznetsov"},
};

class LocateTest : public CursorTest {
protected:
    LocateTest() : CursorTest(FriendsWithNickIndex()) {}

    TDataCursor& OpenFilled() {
        TDataCursor& cursor = OpenCursor();
        std::vector<std::uint8_t> image(cursor.GetRecordSize());
        for (const TFriend& each : Friends) {
            cursor.InitRecord(image);
            const auto put = [&](std::uint16_t field, const char* text) {
                const std::string value = text == nullptr ? std::string{} : Ansi(text);
                cursor.PutField(field, image, false, false,
                                {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
            };
            put(ffNick, each.Nick);
            put(ffFamily, each.Family);
            cursor.AppendRecord(image, false);
        }
        cursor.SetToBegin();
        return cursor;
    }
    // The current record's field as UTF-8; nothing for null.
    static std::optional<std::string> Text(const TDataCursor& cursor, std::uint16_t field) {
        std::vector<std::uint8_t> value(cursor.GetFieldDefinition(field).PhysicalSize);
        bool isNull = true;
        cursor.GetField(field, cursor.GetCurrentRecordBuffer(), isNull, value);
        if (isNull) return std::nullopt;
        return AnsiToUtf8(reinterpret_cast<const char*>(value.data()));
    }
    static std::vector<std::string> Nicks(TDataCursor& cursor) {
        std::vector<std::string> nicks;
        cursor.SetToBegin();
        while (cursor.GetNextRecord() == STRATA_NONE) nicks.push_back(Text(cursor, ffNick).value_or("-"));
        return nicks;
    }
    static void AppendNick(TDataCursor& cursor, const std::string& nick) {
        std::vector<std::uint8_t> image(cursor.GetRecordSize());
        cursor.InitRecord(image);
        const std::string value = Ansi(nick);
        cursor.PutField(ffNick, image, false, false, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
        cursor.AppendRecord(image, false);
    }
    static bool LocateFamily(TDataCursor& cursor, std::optional<std::string> value, TLocateOptions options) {
        const std::vector<TLocateField> fields{{ffFamily, std::move(value)}};
        return cursor.Locate(fields, options);
    }
};

// Nick >= 'М' AND Nick < 'Н': both comparisons are key intervals of ByNick, their AND the
// intersection of two bitmaps; no record is read to build them.
TEST_F(LocateTest, AnIndexedConditionOnCyrillicNamesReadsNoRecord) {
    TDataCursor& cursor = OpenFilled();
    const TFilterHandle filter = cursor.AddFilter(And(Compare(eoGE, FieldNode(cursor, "Nick"), StringNode(Ansi("М"))),
                                                      Compare(eoLT, FieldNode(cursor, "Nick"), StringNode(Ansi("Н")))),
                                                  {});
    EXPECT_EQ(cursor.GetFilterOptimizeLevel(), olFull);
    const TTableStatistics before = cursor.GetTable()->GetStatistics();
    cursor.ActivateFilter(filter);
    const TTableStatistics after = cursor.GetTable()->GetStatistics();
    EXPECT_EQ(cursor.GetFilterRecordReads(), 0);
    // The one fetch is the cursor's current record, read again after the set changed.
    EXPECT_LE(after.DataRecordCacheHits + after.DataRecordCacheMisses -
                  (before.DataRecordCacheHits + before.DataRecordCacheMisses),
              1);
    EXPECT_EQ(Nicks(cursor), (std::vector<std::string>{"Маша", "Миша", "Мила"}));
    cursor.SetIndexName(NickIndexName);
    EXPECT_EQ(Nicks(cursor), (std::vector<std::string>{"Маша", "Мила", "Миша"}));

    // The same through the filter's text.
    cursor.DropFilter(filter);
    const TFilterHandle text = cursor.AddFilter(Ansi("Nick >= 'М' AND Nick < 'Н'"), {});
    EXPECT_EQ(cursor.GetFilterOptimizeLevel(), olFull);
    cursor.ActivateFilter(text);
    EXPECT_EQ(Nicks(cursor), (std::vector<std::string>{"Маша", "Мила", "Миша"}));
    EXPECT_EQ(cursor.GetFilterRecordReads(), 0);

    // A record the cursor writes is taken in or left out as the keys decide, the way the next
    // rebuild decides: in the key order of a table without a language a lower-case "маша"
    // lies after "Н", though the evaluator's collation would put it before.
    AppendNick(cursor, "маша");
    AppendNick(cursor, "Мира");
    const std::vector<std::string> patched = Nicks(cursor);
    EXPECT_EQ(patched, (std::vector<std::string>{"Маша", "Мила", "Мира", "Миша"}));
    cursor.DeactivateFilter(text);
    cursor.ActivateFilter(text);
    EXPECT_EQ(Nicks(cursor), patched);
}

TEST_F(LocateTest, APartialCaseInsensitiveLocateFindsTheFirstPrefixInAnyCase) {
    TDataCursor& cursor = OpenFilled();
    for (const char* value : {"Iva", "Iva*", "iVA"}) {
        cursor.SetToEnd();
        ASSERT_TRUE(LocateFamily(cursor, value, {.CaseInsensitive = true, .PartialKey = true})) << value;
        EXPECT_EQ(Text(cursor, ffFamily), "ivanenko") << value;
    }
    ASSERT_TRUE(LocateFamily(cursor, "Iva", {.PartialKey = true}));
    EXPECT_EQ(Text(cursor, ffFamily), "Ivanov");
    ASSERT_TRUE(LocateFamily(cursor, "iva", {.CaseInsensitive = true}));
    EXPECT_EQ(Text(cursor, ffFamily), "Iva");
    EXPECT_EQ(cursor.GetFilterCount(), 0u) << "the locate's filter is dropped";

    // Not found: the cursor stays where it was.
    cursor.SetToRecordNumber(3);
    EXPECT_FALSE(LocateFamily(cursor, "Ivz", {.CaseInsensitive = true, .PartialKey = true}));
    EXPECT_EQ(Text(cursor, ffFamily), "IVANOVA");
    EXPECT_EQ(cursor.GetFilterCount(), 0u);
}

TEST_F(LocateTest, LocatingAnEmptyValueFindsANullField) {
    TDataCursor& cursor = OpenFilled();
    for (const std::optional<std::string>& empty : {std::optional<std::string>{""}, std::optional<std::string>{}}) {
        cursor.SetToBegin();
        ASSERT_TRUE(LocateFamily(cursor, empty, {}));
        EXPECT_EQ(Text(cursor, ffNick), "Наташа");
    }
}

TEST_F(LocateTest, AValueThatIsNoValueOfTheFieldRaisesTheFilterError) {
    TDataCursor& cursor = OpenFilled();
    const std::vector<TLocateField> fields{{ffDR, "not a date"}};
    try {
        cursor.Locate(fields, {});
        FAIL() << "no error";
    } catch (const EStrataEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), STRATA_INVALIDFILTER);
        EXPECT_EQ(error.TableName(), schema::FriendsTableName);
        EXPECT_NE(error.ExtraText().find("not a date"), std::string::npos);
    }
    EXPECT_EQ(cursor.GetFilterCount(), 0u);
}

// The index covers Nick with case significant: a locate with the same rule is a key search in
// the index's order; without, or on another order, it goes through a filter. Either finds the
// first record in the cursor's order.
// A locate through a filter judges the records in the cursor's order and stops at the first
// match; one that finds nothing has judged every visible record and stays where it was.
TEST_F(LocateTest, ALocateThroughAFilterStopsAtTheFirstMatch) {
    TDataCursor& cursor = OpenFilled();
    const TLocateOptions anyCase{.CaseInsensitive = true, .PartialKey = true};
    for (const auto& [family, judged, found] : std::vector<std::tuple<const char*, std::int64_t, const char*>>{
             {"ivan", 2, "Маша"}, {"iva*", 2, "Маша"}, {"kuz", 9, "-"}, {"zz", 9, nullptr}}) {
        cursor.SetToBegin();
        ASSERT_EQ(cursor.GetNextRecord(), STRATA_NONE);
        const std::int64_t reads = cursor.GetFilterRecordReads();
        const std::vector<TLocateField> fields{{ffFamily, Ansi(family)}};
        EXPECT_EQ(cursor.Locate(fields, anyCase), found != nullptr) << family;
        EXPECT_EQ(cursor.GetFilterRecordReads() - reads, judged) << family;
        EXPECT_EQ(Text(cursor, ffNick).value_or("-"), found != nullptr ? found : "Алексей") << family;
    }
}

TEST_F(LocateTest, TheSelectedIndexAnswersALocateWithItsCaseRule) {
    TDataCursor& cursor = OpenFilled();
    const std::vector<TLocateField> nick{{ffNick, Ansi("Ми")}};
    const TLocateOptions partial{.PartialKey = true};
    EXPECT_FALSE(cursor.CanLocateThroughIndex(nick, partial)) << "physical order";
    ASSERT_TRUE(cursor.Locate(nick, partial));
    EXPECT_EQ(Text(cursor, ffNick), "Миша");

    cursor.SetIndexName(NickIndexName);
    EXPECT_TRUE(cursor.CanLocateThroughIndex(nick, partial));
    const std::int64_t reads = cursor.GetFilterRecordReads();
    ASSERT_TRUE(cursor.Locate(nick, partial));
    EXPECT_EQ(Text(cursor, ffNick), "Мила");
    EXPECT_EQ(cursor.GetFilterRecordReads(), reads);

    const TLocateOptions anyCase{.CaseInsensitive = true, .PartialKey = true};
    EXPECT_FALSE(cursor.CanLocateThroughIndex(nick, anyCase));
    ASSERT_TRUE(cursor.Locate(nick, anyCase));
    EXPECT_EQ(Text(cursor, ffNick), "Мила");
    EXPECT_FALSE(cursor.CanLocateThroughIndex(std::vector<TLocateField>{{ffFamily, "Iva"}}, {}));

    cursor.SetToRecordNumber(2);
    EXPECT_FALSE(cursor.Locate(std::vector<TLocateField>{{ffNick, Ansi("Мишка")}}, {}));
    EXPECT_EQ(cursor.GetRecordNumber(), 2);
}

}  // namespace
}  // namespace strata::testing_cursor
