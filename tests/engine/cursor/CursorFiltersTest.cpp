// The cursor's filters on the indexed test table (Name, Amount: the primary index, Tag: a
// case-insensitive index): the list and its handles, what switching filters does to the
// visible set and the position, conditions answered from an index (with and without the
// complement rule), filters after the others, writes under a filter, clones.
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/engine/cursor/CursorTestValues.h"
#include "tests/engine/cursor/FilterTrees.h"

#include "engine/cursor/FilterTree.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeMap.h"
#include "engine/format/FieldValues.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>
#include <tuple>

namespace strata::testing_cursor {
namespace {

class FilterTest : public CursorTest {
protected:
    // Every test in this fixture runs on the indexed cursor table and fills it before the first
    // OpenCursor.
    FilterTest() : CursorTest(IndexedCursorTableDefinition()) {}

    // Records with Amounts 1 ... count, Tag "a" for even and "B" for odd ones.
    void Fill(std::int32_t count) {
        // An odd Amount gives a non-zero remainder and so the Tag "B". For example, Fill(4) writes
        // 1 "B", 2 "a", 3 "B", 4 "a".
        for (std::int32_t amount = 1; amount <= count; ++amount) AppendRecord(Writer(), amount, amount % 2 ? "B" : "a");
        // The writer is closed once, after the last append; every test here fills before it opens
        // a cursor.
        CloseWriter();
    }
    // The field is always the left operand here, so these filters arrive already in the
    // field-first form that normalisation otherwise produces.
    static TExpTokenPtr AmountIs(const TDataCursor& cursor, TExpOperator op, std::int32_t value) {
        return Compare(op, FieldNode(cursor, "Amount"), IntegerNode(value));
    }
    static std::vector<std::int32_t> Range(std::int32_t first, std::int32_t last) {
        // Both ends are included. Range(6, 40) holds 35 values and Range(1, 2) holds {1, 2}.
        std::vector<std::int32_t> amounts(static_cast<std::size_t>(last - first + 1));
        std::iota(amounts.begin(), amounts.end(), first);
        return amounts;
    }
    // The vector is taken by value, so the caller's copy keeps its order.
    static std::vector<std::int32_t> Reversed(std::vector<std::int32_t> amounts) {
        std::reverse(amounts.begin(), amounts.end());
        return amounts;
    }
    // A record image of the table with this Amount and Tag.
    static std::vector<std::uint8_t> Image(TDataCursor& cursor, std::int32_t amount) {
        // The image is sized to the cursor's record and initialised before any value is written
        // into it.
        std::vector<std::uint8_t> image(cursor.GetRecordSize());
        cursor.InitRecord(image);
        // Only the fields at positions 1 and 2 are written from the Amount; the other fields keep
        // what InitRecord put there.
        PutTestValues(image, cursor.GetFieldDefinition(1), cursor.GetFieldDefinition(2), amount);
        return image;
    }
    static TFilterHandle AcceptBelow(TDataCursor& cursor, std::int32_t limit, const TFilterOptions& options = {}) {
        // The limit is captured by value, so the callback stays valid after AcceptBelow returns
        // and is evaluated only when the filter is applied.
        return cursor.AddFilter(TFilterCallback([limit](TDataCursor& owner, std::span<const std::uint8_t> record) {
                                    return AmountOf(*owner.GetTable(), record) < limit;
                                }),
                                options);
    }
};

// A handle belongs to the cursor that issued it, and the list is capped at 64 entries.
TEST_F(FilterTest, TheListHoldsSixtyFourFiltersAndKnowsItsHandles) {
    Fill(3);
    TDataCursor& cursor = OpenCursor();
    TDataCursor& other = OpenCursor();
    const TFilterHandle foreign = AcceptBelow(other, 10);
    // Every third of the 64 filters, 22 in all, is added as after the others, so both kinds fill
    // the list together.
    for (int i = 0; i < 64; ++i) AcceptBelow(cursor, 10, {.AfterOtherFilters = i % 3 == 0});
    // The invariant check at the end sees the filters after the others at the end of the list.
    EXPECT_EQ(RaisedCode([&] { AcceptBelow(cursor, 10); }), STRATA_INTERNALLIMIT);
    // The refused 65th filter left the list at its limit, not beyond it.
    EXPECT_EQ(cursor.GetFilterCount(), 64u);

    // Each operation given a handle from the other cursor is refused, and none of them changes
    // this cursor's list.
    for (const auto& refused : std::vector<std::function<void()>>{
             [&] { cursor.DropFilter(foreign); }, [&] { cursor.ActivateFilter(foreign); },
             [&] { cursor.DeactivateFilter(foreign); }, [&] { cursor.ResetFilter(IntegerNode(1), foreign); }})
        EXPECT_EQ(RaisedCode(refused), STRATA_NOSUCHFILTER);
    EXPECT_EQ(cursor.GetFilterCount(), 64u);
    // AddFilter only adds; none of the 64 filters was activated.
    EXPECT_FALSE(cursor.GetFiltersActive());

    // An empty expression and an empty callback are both refused before anything is added to the
    // list.
    EXPECT_EQ(RaisedCode([&] { cursor.AddFilter(TExpTokenPtr{}, {}); }), STRATA_INVALIDFILTER);
    EXPECT_EQ(RaisedCode([&] { cursor.AddFilter(TFilterCallback{}, {}); }), STRATA_INVALIDFILTER);
    // Dropping all filters empties only this cursor's list; the other cursor keeps its one filter.
    cursor.DropAllFilters();
    EXPECT_EQ(cursor.GetFilterCount(), 0u);
    EXPECT_EQ(other.GetFilterCount(), 1u);
}

// A text is parsed, checked against the table, turned field first and prepared with the
// filter's options; one that is no boolean expression over the table is refused with why.
TEST_F(FilterTest, AFilterTextIsParsedCheckedAndNormalised) {
    Fill(10);
    TDataCursor& cursor = OpenCursor();
    // The constant is on the left as written; the checks below show that it is stored as Amount <
    // 5.
    const TFilterHandle below = cursor.AddFilter("5 > Amount", {});
    EXPECT_EQ(below->GetExpression()->Operator, eoLT);
    EXPECT_EQ(below->GetExpression()->Left->NodeClass, enFIELD);
    EXPECT_EQ(cursor.GetFilterOptimizeLevel(), olFull) << "the normalised comparison is an index condition";
    cursor.ActivateFilter(below);
    cursor.SetToBegin();
    // Amount < 5 leaves 1 to 4.
    EXPECT_EQ(Walk(cursor, true), Range(1, 4));
    cursor.DropFilter(below);

    // Case-insensitive equality on Tag is a lookup the case-insensitive index answers.
    cursor.ActivateFilter(cursor.AddFilter("Tag = 'b' AND Amount <= 5", {.CaseInsensitive = true}));
    EXPECT_EQ(cursor.GetFilterOptimizeLevel(), olFull);
    cursor.SetToBegin();
    // 'b' matches the odd records' "B" only because of the CaseInsensitive option; Amount <= 5
    // then keeps 1, 3 and 5.
    EXPECT_EQ(Walk(cursor, true), (std::vector<std::int32_t>{1, 3, 5}));
    EXPECT_EQ(cursor.GetFilterRecordReads(), 0);

    // Each text fails at a different stage: the empty one before parsing, Amount because it is not
    // boolean, and Nothing = 1 on the column check.
    for (const auto& [text, reason] : std::vector<std::pair<std::string, std::string>>{
             {"", "filter expression is empty"},
             {"Amount", "filter expression must be a boolean expression"},
             {"Nothing = 1", "Invalid column name"}}) {
        try {
            cursor.AddFilter(text, {});
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const EStrataEngineError& error) {
            // The error carries the table name and the reason in its extra text, besides the code.
            EXPECT_EQ(error.ErrorCode(), STRATA_INVALIDFILTER) << text;
            EXPECT_EQ(error.TableName(), "base");
            EXPECT_NE(error.ExtraText().find(reason), std::string::npos) << error.ExtraText();
        }
    }
    // Only the Tag filter remains; the first filter was dropped and none of the refused texts was
    // added.
    EXPECT_EQ(cursor.GetFilterCount(), 1u);
}

TEST_F(FilterTest, SwitchingFiltersChangesTheVisibleRecordsAndKeepsTheCurrentOne) {
    Fill(20);
    TDataCursor& cursor = OpenCursor();
    // The cursor starts on record 7, which the first filter keeps visible.
    cursor.SetToRecordNumber(7);
    ASSERT_EQ(Current(cursor), 7);

    const TFilterHandle above = cursor.AddFilter(AmountIs(cursor, eoGT, 5), {});
    // An added but inactive filter leaves the count at all 20 records.
    EXPECT_EQ(cursor.GetRecordCount(), 20) << "a filter counts only once it is active";
    cursor.ActivateFilter(above);
    EXPECT_EQ(Current(cursor), 7);
    // Amounts 6 to 20 pass > 5, which is 15 records.
    EXPECT_EQ(cursor.GetRecordCount(), 15);

    // A second filter that hides the current record moves the cursor on to the next visible one.
    const TFilterHandle even = cursor.AddFilter(TFilterCallback([](TDataCursor& owner, std::span<const std::uint8_t> r) {
                                                    return AmountOf(*owner.GetTable(), r) % 2 == 0;
                                                }),
                                                {});
    cursor.ActivateFilter(even);
    // Record 7 is odd and now hidden, so the cursor moves forward to 8. The count becomes 8: the
    // even Amounts 6, 8, ..., 20.
    EXPECT_EQ(Current(cursor), 8);
    EXPECT_EQ(cursor.GetRecordCount(), 8);

    // ResetFilter replaces the handle's expression in place and keeps it active. Record 8 fails >
    // 12, so the cursor moves on to 14.
    cursor.ResetFilter(AmountIs(cursor, eoGT, 12), above);
    EXPECT_EQ(Current(cursor), 14);
    cursor.SetToBegin();
    EXPECT_EQ(Walk(cursor, true), (std::vector<std::int32_t>{14, 16, 18, 20}));

    cursor.DeactivateFilter(even);
    // The forward walk ended on 20; deactivating the even filter only widens the set, so 20 stays
    // current.
    EXPECT_EQ(Current(cursor), 20);
    cursor.SetToEnd();
    // With only > 12 active, the backward walk runs from 20 down to 13.
    EXPECT_EQ(Walk(cursor, false), Reversed(Range(13, 20)));

    // The handle is null here. With no filter in effect the count returns to 20, and the cursor
    // stays on 13, where the backward walk ended.
    cursor.DropFilter(nullptr);
    EXPECT_EQ(cursor.GetRecordCount(), 20);
    EXPECT_EQ(Current(cursor), 13);
}

TEST_F(FilterTest, FiltersHideRecordsInBothOrders) {
    Fill(30);
    TDataCursor& cursor = OpenCursor();
    cursor.ActivateFilter(cursor.AddFilter(And(AmountIs(cursor, eoGE, 10), AmountIs(cursor, eoLE, 19)), {}));
    const std::vector<std::int32_t> evenTagged{10, 12, 14, 16, 18};
    const std::vector<std::int32_t> oddTagged{11, 13, 15, 17, 19};
    // The same filter is walked with no index, with the primary index and with the Tag index in
    // slot 1; the visible set stays the same and only its order changes.
    for (const std::uint8_t indexPos : {NoIndexPos, PrimaryIndexSlot, std::uint8_t{1}}) {
        cursor.SetIndexPos(indexPos);
        EXPECT_EQ(cursor.GetRecordCount(), 10);
        // The tag index orders "a" before "B", case aside.
        std::vector<std::int32_t> expected = indexPos == 1 ? evenTagged : Range(10, 19);
        // Under the Tag index the five even ("a") records come first, then the five odd ("B")
        // ones, each group in ascending Amount.
        if (indexPos == 1) expected.insert(expected.end(), oddTagged.begin(), oddTagged.end());
        cursor.SetToBegin();
        EXPECT_EQ(Walk(cursor, true), expected) << int(indexPos);
        cursor.SetToEnd();
        EXPECT_EQ(Walk(cursor, false), Reversed(expected)) << int(indexPos);
        // Record number 1 is the first visible record in the current order, so under the Tag index
        // it is 10 and not the first record of the table.
        cursor.SetToRecordNumber(1);
        EXPECT_EQ(Current(cursor), expected.front());
        cursor.CheckInvariants();
    }
}

// A condition one index answers reads no record whichever way its bitmap is built: from the
// interval's keys, or, holding more than half the table, from the keys outside it.
TEST_F(FilterTest, AnIndexConditionReadsNoRecordWithOrWithoutTheComplementRule) {
    Fill(40);
    // Each case runs with counting allowed and again without it.
    for (const bool counting : {true, false}) {
        for (const auto& [op, value, expected] :
             std::vector<std::tuple<TExpOperator, std::int32_t, std::vector<std::int32_t>>>{
                 {eoGT, 5, Range(6, 40)},   {eoLE, 35, Range(1, 35)}, {eoLT, 3, Range(1, 2)},
                 {eoNE, 20, [] { auto all = Range(1, 40); all.erase(all.begin() + 19); return all; }()},
                 {eoGE, 41, {}},          {eoLT, std::numeric_limits<std::int32_t>::min(), {}}}) {
            // Each case opens a fresh cursor, so no filter and no read count carry over from an
            // earlier case.
            TDataCursor& cursor = OpenCursor();
            cursor.SetIndexPos(NoIndexPos);
            const TFilterHandle filter = cursor.AddFilter(AmountIs(cursor, op, value), {.AllowCounting = counting});
            EXPECT_EQ(cursor.GetFilterOptimizeLevel(), olFull);
            cursor.ActivateFilter(filter);
            EXPECT_EQ(cursor.GetFilterRecordReads(), 0);
            // The last two cases select nothing, because no Amount reaches 41 and none is below
            // the smallest int32; the count is then 0 and the walk is empty.
            EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(expected.size()));
            cursor.SetToBegin();
            EXPECT_EQ(Walk(cursor, true), expected) << "operator " << int(op) << " " << value << " counting " << counting;
        }
    }
}

// Inside AND a condition that selects more than 90 % of the table is read record by record
// under counting; without counting the index answers it. The records are the same.
TEST_F(FilterTest, TheNinetyPercentRuleChangesHowNotWhat) {
    Fill(40);
    // The AND keeps 38 of the 40 records, 95 %, which is above the 90 % threshold.
    for (const bool counting : {true, false}) {
        TDataCursor& cursor = OpenCursor();
        cursor.ActivateFilter(
            cursor.AddFilter(And(AmountIs(cursor, eoGE, 2), AmountIs(cursor, eoLE, 39)), {.AllowCounting = counting}));
        // With counting the condition is left to record reads, so nothing is answered from the
        // index. Without counting the index answers the whole filter.
        EXPECT_EQ(cursor.GetFilterOptimizeLevel(), counting ? olNone : olFull);
        EXPECT_EQ(cursor.GetFilterRecordReads() > 0, counting);
        cursor.SetToBegin();
        EXPECT_EQ(Walk(cursor, true), Range(2, 39)) << "counting " << counting;
    }
}

TEST_F(FilterTest, InAndBetweenAndTheirNegationsAreAnsweredFromTheIndex) {
    Fill(12);
    TDataCursor& cursor = OpenCursor();
    // Both BETWEEN bounds are included: BETWEEN 4 and 6 keeps 4, 5 and 6, and NOT BETWEEN 2 and 11
    // keeps only 1 and 12. The 99 in the IN list matches no record.
    for (const auto& [op, list, expected] :
         std::vector<std::tuple<TExpOperator, std::vector<std::int32_t>, std::vector<std::int32_t>>>{
             {eoIN, {3, 7, 99}, {3, 7}},
             {eoNOTIN, {1, 2, 12}, Range(3, 11)},
             {eoBETWEEN, {4, 6}, {4, 5, 6}},
             {eoNOTBETWEEN, {2, 11}, {1, 12}}}) {
        std::vector<TExpTokenPtr> nodes;
        for (std::int32_t value : list) nodes.push_back(IntegerNode(value));
        const TFilterHandle filter = cursor.AddFilter(ListPredicate(op, FieldNode(cursor, "Amount"), std::move(nodes)), {});
        EXPECT_EQ(cursor.GetFilterOptimizeLevel(), olFull);
        cursor.ActivateFilter(filter);
        cursor.SetToBegin();
        EXPECT_EQ(Walk(cursor, true), expected) << int(op);
        // Each list filter is dropped before the next one is added, so exactly one is active at a
        // time.
        cursor.DropFilter(filter);
    }
    // The read count covers all four filters together, and no record was read for any of them.
    EXPECT_EQ(cursor.GetFilterRecordReads(), 0);
}

TEST_F(FilterTest, AFilterAfterTheOthersSeesOnlyTheRecordsTheyAccept) {
    Fill(20);
    TDataCursor& cursor = OpenCursor();
    std::set<std::int32_t> asked;
    // The callback records every Amount it is asked about, which shows which records reach it.
    cursor.AddFilter(TFilterCallback([&asked](TDataCursor& owner, std::span<const std::uint8_t> r) {
                                                    asked.insert(AmountOf(*owner.GetTable(), r));
                                                    return AmountOf(*owner.GetTable(), r) % 3 == 0;
                                                }),
                                                {.AfterOtherFilters = true});
    cursor.AddFilter(AmountIs(cursor, eoLE, 10), {});
    // Both filters are active after this call.
    cursor.ActivateFilter(nullptr);
    // The callback saw only 1 to 10, the records the Amount <= 10 filter had already accepted; 11
    // to 20 never reached it.
    EXPECT_EQ(asked, (std::set<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    cursor.SetToBegin();
    EXPECT_EQ(Walk(cursor, true), (std::vector<std::int32_t>{3, 6, 9}));
    // The Amount condition comes from the index, but the callback has to read records, so only
    // part of the filtering is optimised.
    EXPECT_EQ(cursor.GetFilterOptimizeLevel(), olPartial);
}

// Writes patch one bit of each active filter: a record a filter rejects stays out of the
// count, one it accepts comes in, a deleted one goes.
TEST_F(FilterTest, WritesUnderAFilterPatchTheVisibleSet) {
    Fill(6);
    TDataCursor& cursor = OpenCursor();
    cursor.SetIndexPos(NoIndexPos);
    // All six records pass Amount < 10 at first.
    cursor.ActivateFilter(AcceptBelow(cursor, 10));
    ASSERT_EQ(cursor.GetRecordCount(), 6);

    std::vector<std::uint8_t> rejected = Image(cursor, 50);
    // Amount 50 fails the filter. It is stored, so the actual count rises to 7, but the visible
    // count stays 6.
    cursor.AppendRecord(rejected, true);
    EXPECT_EQ(cursor.GetRecordCount(), 6);
    EXPECT_EQ(cursor.GetActualRecordCount(), 7);
    cursor.CheckInvariants();

    std::vector<std::uint8_t> accepted = Image(cursor, 8);
    cursor.AppendRecord(accepted, true);
    EXPECT_EQ(cursor.GetRecordCount(), 7);
    // After the accepted append the cursor is on the new record, Amount 8.
    EXPECT_EQ(Current(cursor), 8);

    // Modified out of the filter: it leaves, the cursor moves on.
    std::vector<std::uint8_t> current(cursor.GetRecordSize());
    // The visible order is 1 to 6 then 8, so record number 2 is Amount 2.
    cursor.SetToRecordNumber(2);
    ASSERT_EQ(cursor.GetCurrentRecord(current, false), STRATA_NONE);
    std::vector<std::uint8_t> moved = Image(cursor, 70);
    // Rewriting Amount 2 as 70 takes it out of the filter, and the visible count drops from 7 to
    // 6.
    cursor.ModifyRecord(moved, true, true);
    EXPECT_EQ(cursor.GetRecordCount(), 6);
    cursor.SetToRecordNumber(1);
    ASSERT_EQ(cursor.GetCurrentRecord(current, false), STRATA_NONE);
    // Record number 1 is Amount 1. Deleting it leaves five visible records; the hidden 50 and 70
    // are still stored.
    cursor.DeleteRecord(current, true);
    EXPECT_EQ(cursor.GetRecordCount(), 5);
    cursor.SetToBegin();
    EXPECT_EQ(Walk(cursor, true), (std::vector<std::int32_t>{3, 4, 5, 6, 8}));
}

TEST_F(FilterTest, AClonedCursorHasTheSameFilters) {
    Fill(10);
    TDataCursor& cursor = OpenCursor();
    cursor.ActivateFilter(cursor.AddFilter(AmountIs(cursor, eoGT, 6), {}));
    cursor.AddFilter(AmountIs(cursor, eoLT, 8), {});
    cursor.SetToRecordNumber(8);
    // The clone is taken with the > 6 filter active, the < 8 filter inactive, and the cursor on 8.
    std::unique_ptr<TDataCursor> clone = cursor.CloneCursor();
    EXPECT_EQ(clone->GetFilterCount(), 2u);
    // The clone copies the filters, their active states and the position: 7 to 10 are visible, and
    // it stands on 8.
    EXPECT_EQ(clone->GetRecordCount(), 4);
    EXPECT_EQ(Current(*clone), 8);
    clone->ActivateAllFilters();
    // With both filters active only Amount 7 passes on the clone. The original still shows 4
    // records, so activation on a clone does not reach its source.
    EXPECT_EQ(clone->GetRecordCount(), 1);
    EXPECT_EQ(cursor.GetRecordCount(), 4);
    clone->CheckInvariants();
}

TEST(FilterTreeTest, NormalizingPutsTheFieldOfAComparisonOnTheLeft) {
    TSupportScope support;
    for (const auto& [written, normal] : std::vector<std::pair<TExpOperator, TExpOperator>>{
             {eoGT, eoLT}, {eoLT, eoGT}, {eoGE, eoLE}, {eoLE, eoGE}, {eoEQ, eoEQ}, {eoNE, eoNE}}) {
        TExpTokenPtr field = Node(enFIELD, eoFIELD);
        // The comparison sits under NOT with the constant on the left, so normalisation must reach
        // inside the NOT node. It swaps the operands and mirrors the operator, so 5 > field
        // becomes field < 5, while = and <> stay as they are.
        TExpTokenPtr comparison = Not(Compare(written, IntegerNode(5), std::move(field)));
        NormalizeFilter(*comparison);
        EXPECT_EQ(comparison->Left->Operator, normal);
        EXPECT_EQ(comparison->Left->Left->NodeClass, enFIELD);
        EXPECT_EQ(comparison->Left->Right->NodeClass, enCONST);
    }
}

// The indexed table with a boolean field, Paid, indexed in slot 3.
TTableDefinition PaidTableDefinition() {
    TTableDefinition definition = IndexedCursorTableDefinition();
    const TFieldDefinition& last = definition.FieldDefinitions.back();
    // Paid is added as the last field and takes the next field number, which is one more than the
    // count before the push.
    TFieldDefinition paid = EncodeFieldDefinition("Paid", ftBoolean, 0);
    paid.FieldNumber = static_cast<std::uint16_t>(definition.FieldDefinitions.size() + 1);
    // The size is set before the offset and the push, so the new field goes in complete.
    UpdateFieldSize(paid);
    paid.Offset = static_cast<std::uint16_t>(last.Offset + last.PhysicalSize + 1);
    definition.FieldDefinitions.push_back(paid);
    // Slot 3 is given an index keyed on Paid alone.
    TIndexDefinition& byPaid = definition.IndexDefinitions[3];
    byPaid.IndexName.Set("ByPaid");
    byPaid.KeyFields[0] = paid.FieldNumber;
    definition.IndexCount = 3;
    // The definition is checked before it is returned, and any error is reported under the table
    // name "base".
    VerifyIndexInformation(definition.FieldDefinitions, definition.IndexDefinitions, definition.IndexCount, false,
                           {"", "base"});
    return definition;
}

class BooleanIndexFilterTest : public CursorTest {
protected:
    BooleanIndexFilterTest() : CursorTest(PaidTableDefinition()) {}
};

// An expression's true is -1 and a stored one 1: the index answers a condition on a boolean
// field by the truth of its constant, reading no record, and finds what the records hold.
TEST_F(BooleanIndexFilterTest, AConditionOnABooleanIndexFindsTheRecordsByTruth) {
    // Each record gets Name and Amount from its Amount, as Fill does. Paid is true only when the
    // Amount is a multiple of 3, which here means 3 and 6.
    for (std::int32_t amount = 1; amount <= 6; ++amount)
        AppendRecordWith(Writer(), [&](std::span<std::uint8_t> image) {
            TDataTable& table = Writer();
            TFieldDefinition name, amountField, paid;
            table.GetDataFile().GetFieldDefinitionByPos(1, name);
            table.GetDataFile().GetFieldDefinitionByPos(2, amountField);
            // Position 4 is the Paid field added after the three original fields.
            table.GetDataFile().GetFieldDefinitionByPos(4, paid);
            PutTestValues(image, name, amountField, amount);
            // The boolean is stored as the integer 0 or 1.
            PutIntegerValue(image, paid, amount % 3 == 0);
        });
    CloseWriter();
    TDataCursor& cursor = OpenCursor();
    cursor.SetIndexPos(NoIndexPos);
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::vector<std::int32_t>>>{
             {"Paid = TRUE", {3, 6}}, {"Paid = FALSE", {1, 2, 4, 5}}, {"Paid <> TRUE", {1, 2, 4, 5}}}) {
        // Each text is parsed against the table that has Paid, and is added inactive.
        const TFilterHandle filter = cursor.AddFilter(text, {});
        // The read count is taken before activation, so the check below covers only what this
        // activation does.
        const std::int64_t reads = cursor.GetFilterRecordReads();
        cursor.ActivateFilter(filter);
        EXPECT_EQ(cursor.GetFilterOptimizeLevel(), olFull) << text;
        // The read count is unchanged, so the index alone found the records for TRUE, for FALSE
        // and for the negated TRUE.
        EXPECT_EQ(cursor.GetFilterRecordReads(), reads) << text;
        cursor.SetToBegin();
        // The stored values are only 0 and 1, so Paid <> TRUE finds the same records as Paid =
        // FALSE.
        EXPECT_EQ(Walk(cursor, true), expected) << text;
        cursor.DropFilter(filter);
    }
}

}  // namespace
}  // namespace strata::testing_cursor
