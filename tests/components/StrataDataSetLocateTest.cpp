// Locate and Lookup of the dataset core over real tables: through a filter when no index
// covers the fields, through the dataset's own index, through the subclass's lookup cursor,
// null and empty values, dates, and what the dataset does when nothing is found; and the walk of
// every record beside the dataset, which moves nothing.
#include "framework/data/DataSource.h"
#include "framework/data/DateTime.h"
#include "tests/components/EngineDataSet.h"

#include <string>
#include <vector>

namespace components::testing {
namespace {

using framework::TVariant;

// Encodes the date and unwraps the day number DateTimeToDayNumber gives for it. This is the form
// the table rows take for DR.
std::int32_t DayNumber(int year, int month, int day) {
    return *framework::DateTimeToDayNumber(framework::EncodeDate(year, month, day));
}

// In record order; "abc" before "Abd" before "ab" so that the first match differs by rule.
const std::vector<TFriend> Friends = {
    {"xyz", "Sidorov", DayNumber(1980, 5, 1)},
    {"Abd", "Petrov", DayNumber(1984, 1, 31)},
    {"abc", "Ivanov"},
    {"ab", ""},
    {"", "Smirnov"},
};

// Each test builds the five Friends rows, with or without a Nick index, before opening.
class DataSetLocateTest : public EngineTableTest {
protected:
    void TearDown() override {
        dataSet.reset();
        EngineTableTest::TearDown();
    }

    // indexName is set before Open, so the cursor opens in that order. BeforeScroll is hooked only
    // after Open, so the moves of opening are not counted in scrolls.
    void Open(const TFriendsTableOptions& options = {}, const std::string& indexName = {}) {
        MakeFriends(Friends, options);
        dataSet = NewDataSet();
        dataSet->indexName = indexName;
        dataSet->Open();
        dataSet->BeforeScroll = [this](framework::TDataSet&) { ++scrolls; };
    }

    std::string Nick() const { return dataSet->FieldByName("Nick").GetAsString(); }
    std::string Family() const { return dataSet->FieldByName("Family").GetAsString(); }

    // fields is a list separated by ";" with one value per field. options defaults to an exact,
    // case-sensitive match.
    bool Locate(const std::string& fields, std::vector<TVariant> values, framework::TLocateOptions options = 0) {
        return dataSet->Locate(fields, values, options);
    }

    std::unique_ptr<TEngineDataSet> dataSet;
    int scrolls = 0;
};

constexpr framework::TLocateOptions Partial = framework::loPartialKey;
constexpr framework::TLocateOptions PartialNoCase = framework::loPartialKey | framework::loCaseInsensitive;

TEST_F(DataSetLocateTest, WithoutAnIndexAFilterFindsTheFirstMatchingRecord) {
    Open();
    // Case-sensitive "ab*" skips "Abd" (record 2), so the first match in record order is "abc" at
    // record 3. Without case, "AB*" already matches "Abd".
    EXPECT_TRUE(Locate("Nick", {std::string("ab*")}, Partial));
    EXPECT_EQ(Nick(), "abc");
    EXPECT_EQ(dataSet->GetRecNo(), 3);
    EXPECT_TRUE(Locate("nick", {std::string("AB*")}, PartialNoCase));
    EXPECT_EQ(Nick(), "Abd");
    // The exact "ab" passes over "abc" and "Abd" to reach record 4.
    EXPECT_TRUE(Locate("Nick", {std::string("ab")}));
    EXPECT_EQ(Nick(), "ab");
    EXPECT_TRUE(Locate("Nick;Family", {std::string("ab*"), std::string("Ivanov")}, Partial));
    EXPECT_EQ(Nick(), "abc");
    // No filter is left on the handle once the searches end. The subclass counter rose once for
    // each of the four locates.
    EXPECT_EQ(dataSet->GetHandle()->GetFilterCount(), 0u);
    EXPECT_EQ(dataSet->lookupCalls, 4);

    // Nothing found: the dataset stays on its record.
    scrolls = 0;
    // "AB" matches nothing case-sensitively. The dataset stays on "abc" after one BeforeScroll,
    // and the next Next still reaches "ab", the record after it.
    EXPECT_FALSE(Locate("Nick", {std::string("AB")}));
    EXPECT_EQ(Nick(), "abc");
    EXPECT_EQ(scrolls, 1);
    dataSet->Next();
    EXPECT_EQ(Nick(), "ab");
}

TEST_F(DataSetLocateTest, AnEmptyTextOrANullLooksForANullField) {
    Open();
    // An empty text matches the Family of "ab", which is null.
    EXPECT_TRUE(Locate("Family", {std::string()}));
    EXPECT_EQ(Nick(), "ab");
    dataSet->First();
    // A null value matches the empty Nick, the row of "Smirnov".
    EXPECT_TRUE(Locate("Nick", {TVariant()}));
    EXPECT_EQ(Family(), "Smirnov");
    // Of the two rows with family "Ivanov" or any family, only "abc" has a null DR and family
    // "Ivanov".
    EXPECT_TRUE(Locate("DR;Family", {TVariant(), std::string("Ivanov")}));
    EXPECT_EQ(Nick(), "abc");
}

TEST_F(DataSetLocateTest, TheOwnIndexAnswersWithoutReadingRecords) {
    // The ByNick index is case-sensitive, as the order given below shows. Record numbers now count
    // in that order.
    Open({.nickIndex = true}, "ByNick");
    // Index order: "", "Abd", "ab", "abc", "xyz".
    EXPECT_TRUE(Locate("Nick", {std::string("ab*")}, Partial));
    // "ab*" in index order first meets "ab", third after "" and "Abd".
    EXPECT_EQ(Nick(), "ab");
    EXPECT_EQ(dataSet->GetRecNo(), 3);
    EXPECT_TRUE(Locate("Nick", {std::string("xyz")}));
    EXPECT_EQ(Family(), "Sidorov");
    // "abd" differs by case from "Abd", so nothing is found and the dataset stays on "xyz".
    EXPECT_FALSE(Locate("Nick", {std::string("abd")}));
    EXPECT_EQ(Nick(), "xyz");
    EXPECT_TRUE(Locate("Nick", {TVariant()}));
    EXPECT_EQ(Family(), "Smirnov");
    // The index answered all four locates: no record was read through a filter, and the subclass
    // counter did not move.
    EXPECT_EQ(dataSet->GetHandle()->GetFilterRecordReads(), 0);
    EXPECT_EQ(dataSet->lookupCalls, 0);

    // Another case rule than the index's: the filter.
    EXPECT_TRUE(Locate("Nick", {std::string("ABD")}, framework::loCaseInsensitive));
    EXPECT_EQ(Family(), "Petrov");
    EXPECT_EQ(dataSet->lookupCalls, 1);
}

TEST_F(DataSetLocateTest, TheSubclassesLookupCursorServesFieldsTheOwnOrderDoesNotCover) {
    // The dataset is opened in record order, while the table has a case-insensitive ByNick index
    // that the subclass may use for lookups.
    Open({.nickIndex = true, .caseInsensitive = true});
    dataSet->lookupIndexName = "ByNick";
    EXPECT_TRUE(Locate("Nick", {std::string("ABC")}, framework::loCaseInsensitive));
    EXPECT_EQ(Family(), "Ivanov");
    // The match is placed at its number in the dataset's own record order, 3. The Next below
    // reaching "ab", record 4, confirms that the cursor moved there too.
    EXPECT_EQ(dataSet->GetRecNo(), 3);
    EXPECT_EQ(dataSet->lookupCalls, 1);
    EXPECT_EQ(dataSet->GetHandle()->GetFilterRecordReads(), 0);
    dataSet->Next();
    EXPECT_EQ(Nick(), "ab");

    // Lookup through the same path answers "Sidorov" and leaves the dataset on "ab".
    EXPECT_EQ(dataSet->Lookup("Nick", {std::string("xyz")}, "Family"), TVariant(std::string("Sidorov")));
    EXPECT_EQ(Nick(), "ab");
}

TEST_F(DataSetLocateTest, DatesAreLocatedByTheirValue) {
    Open();
    EXPECT_TRUE(Locate("DR", {framework::EncodeDate(1984, 1, 31)}));
    EXPECT_EQ(Nick(), "Abd");
    // No row has that date, so the dataset stays on "Abd".
    EXPECT_FALSE(Locate("DR", {framework::EncodeDate(1984, 2, 1)}));
    EXPECT_EQ(Nick(), "Abd");
}

TEST_F(DataSetLocateTest, LookupAnswersAFieldOfTheFoundRecordWithoutMoving) {
    Open();
    dataSet->Next();
    // Scroll counting starts here, after the dataset has moved to "Abd".
    scrolls = 0;
    EXPECT_EQ(dataSet->Lookup("Nick", {std::string("abc")}, "Family"), TVariant(std::string("Ivanov")));
    // "Smirnov" belongs to the row with the empty Nick, so the answer is a null variant, the same
    // as for "none" below.
    EXPECT_EQ(dataSet->Lookup("Family", {std::string("Smirnov")}, "Nick"), TVariant());
    EXPECT_EQ(dataSet->Lookup("Nick", {std::string("xyz")}, "DR"), TVariant(framework::EncodeDate(1980, 5, 1)));
    EXPECT_EQ(dataSet->Lookup("Nick", {std::string("none")}, "Family"), TVariant());
    EXPECT_EQ(Nick(), "Abd");
    // No lookup moved the dataset or fired BeforeScroll, and Next still goes on from "Abd" to
    // "abc".
    EXPECT_EQ(scrolls, 0);
    dataSet->Next();
    EXPECT_EQ(Nick(), "abc");
}

TEST_F(DataSetLocateTest, MisuseIsRefused) {
    Open();
    // Each misuse is refused with a database error carrying the message shown.
    EXPECT_EQ(DatabaseErrorOf([&] { Locate("Nick;Nowhere", {std::string("a"), std::string("b")}); }),
              "Field 'Nowhere' not found");
    EXPECT_EQ(DatabaseErrorOf([&] { Locate("Nick;Family", {std::string("a")}); }), "Invalid value for field 'Family'");
    EXPECT_EQ(DatabaseErrorOf([&] { dataSet->Lookup("Nick", {std::string("a")}, "Family;DR"); }),
              "Lookup answers the value of one field only.");
}

// The walk reads through a copy of the cursor, in the dataset's order: the dataset's record,
// state and pending change stay, and nobody hears of the walked records.
TEST_F(DataSetLocateTest, ForEachRecordVisitsEveryRecordBesideTheDataSet) {
    Open({.nickIndex = true});
    // The same walk is checked in record order and in ByNick order. The index name needs a close
    // and reopen to take effect.
    for (const std::string indexName : {"", "ByNick"}) {
        SCOPED_TRACE(indexName);
        dataSet->Close();
        dataSet->indexName = indexName;
        dataSet->Open();
        std::vector<std::string> order;
        // Collects the dataset's own order first, to compare the walk against.
        for (dataSet->First(); !dataSet->GetEOF(); dataSet->Next()) order.push_back(Nick());
        // Leaves an unposted edit on the second record, to show that the walk keeps it.
        dataSet->First();
        dataSet->Next();
        dataSet->Edit();
        dataSet->FieldByName("Nick").SetAsString("typed");
        scrolls = 0;
        int dataEvents = 0;
        // A data source on the dataset counts data-change events, which must stay at 0.
        framework::TDataSource source(dataSet.get());
        source.OnDataChange = [&](framework::TDataSource&, framework::TField*) { ++dataEvents; };

        std::vector<std::string> walked;
        dataSet->ForEachRecord([&] { walked.push_back(Nick()); });
        EXPECT_EQ(walked, order);
        EXPECT_EQ(dataSet->GetState(), framework::dsEdit);
        EXPECT_EQ(Nick(), "typed");
        EXPECT_EQ(scrolls, 0);
        EXPECT_EQ(dataEvents, 0);
        // Cancel restores the second record's own Nick, proof that the walk did not move the edit
        // buffer to another record.
        dataSet->Cancel();
        EXPECT_EQ(Nick(), order[1]);
    }
    dataSet->Close();
    // A closed dataset refuses the walk.
    EXPECT_EQ(DatabaseErrorOf([&] { dataSet->ForEachRecord([] {}); }),
              "Cannot perform this operation on a closed dataset");
}

}  // namespace
}  // namespace components::testing
