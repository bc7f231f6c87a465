// The preparation of a checked tree into the one a filter keeps: constant parts evaluated
// once and converted to the field they meet (with the errors of malformed constant texts),
// string equalities made comparison nodes under case-insensitivity or a trailing '*', and
// plain prefix LIKE patterns made partial comparisons; records then filter the same way.
#include "tests/engine/expressions/ExpressionFixture.h"

#include "engine/expressions/ExpressionValues.h"

namespace strata::testing_expressions {
namespace {

// Adds nothing to ExpressionTest; it only gives these tests their own suite name.
class FilterPreparationTest : public ExpressionTest {};

// Preparation folds a constant subtree into one constant, as 1 + 2 * 3 becomes 7 by precedence. It
// then converts that constant to the type of the field it meets only where the value survives: Age
// = 30.0 turns integer, 2.5 stays float, and 100000 stays integer beside Small.
TEST_F(FilterPreparationTest, ConstantPartsAreEvaluatedOnceAndTakeTheFieldsType) {
    struct TCase {
        std::string Text;
        // The prepared tree in Render's prefix form, where string constants keep their quotes and
        // other constants print bare.
        std::string Tree;
        // A NULL constant is expected to keep type 0.
        std::uint8_t ConstantType;  // of the right operand
    } const cases[] = {
        {"Age = 1 + 2 * 3", "(= Age 7)", dtInteger},
        {"Small = 5", "(= Small 5)", dtSmallInt},
        {"Small = 100000", "(= Small 100000)", dtInteger},  // the field cannot hold it: kept, never matches
        {"Age = 2.5", "(= Age 2.5)", dtFloat},              // converting would change the value
        {"Age = 30.0", "(= Age 30.0)", dtInteger},
        {"Price = 2", "(= Price 2)", dtFloat},
        {"Amount = '1.25'", "(= Amount 1.25)", dtBcd},
        {"Age = '30'", "(= Age 30)", dtInteger},
        {"Small = '100000'", "(= Small 100000)", dtInteger},
        {"Birth = '2000-01-31'", "(= Birth 2000-01-31)", dtDate},
        {"Stamp = '2000-01-31 10:30'", "(= Stamp 2000-01-31 10:30)", dtTimeStamp},
        {"Stamp = CAST('2000-01-31' AS DATE)", "(= Stamp 2000-01-31)", dtTimeStamp},
        // A timestamp with a time of day is no date: it keeps its type and compares by value.
        {"Birth = CAST('2000-01-31 10:30' AS TIMESTAMP)", "(= Birth 2000-01-31 10:30:00)", dtTimeStamp},
        {"Alarm = '10:30 PM'", "(= Alarm 10:30 PM)", dtTime},
        {"Flag = 'true'", "(= Flag true)", dtBoolean},
        {"Name = 'x' || 'y'", "(= Name 'xy')", dtString},
        {"Name = NULL", "(= Name NULL)", 0},
    };
    for (const TCase& c : cases) {
        const TExpTokenPtr prepared = Prepared(c.Text);
        EXPECT_EQ(Render(prepared.get()), c.Tree) << c.Text;
        // Besides rendering right, the right operand must be a single constant node of the
        // expected type.
        EXPECT_EQ(prepared->Right->NodeClass, enCONST) << c.Text;
        EXPECT_EQ(prepared->Right->DataType, c.ConstantType) << c.Text;
    }
    // The IN node is the root's Left and the BETWEEN node its Right. Every IN value becomes
    // integer, the text '2' and the folded 1 + 2 alike, and every BETWEEN argument becomes a date.
    const TExpTokenPtr list = Prepared("Age IN (1, '2', 1 + 2) AND Birth BETWEEN '2000-01-01' AND '2000-12-31'");
    for (const TExpTokenPtr& value : list->Left->Arguments) EXPECT_EQ(value->DataType, dtInteger);
    for (const TExpTokenPtr& bound : list->Right->Arguments) EXPECT_EQ(bound->DataType, dtDate);
    // A constant on the left meets the field on the right.
    EXPECT_EQ(Prepared("'2000-01-31' = Birth")->Left->DataType, dtDate);
    // The arguments of a function that holds a field are folded as well.
    EXPECT_EQ(Render(Prepared("SUBSTRING(Name FROM 1 + 1) = 'x'").get()), "(= (SUBSTRING Name 2) 'x')");
}

// These refusals come from converting constant text to the field's type, even inside an IN list or
// a CAST. Their messages carry no " in filter expression" tail, unlike the type check's.
TEST_F(FilterPreparationTest, MalformedConstantTextsAreRefused) {
    struct TCase {
        std::string Text;
        std::string Detail;
    } const cases[] = {
        {"Birth = '2000-02-30'", "'2000-02-30' is not a valid date"},
        {"Alarm = '25:00'", "'25:00' is not a valid time"},
        {"Stamp > 'soon'", "'soon' is not a valid date and time"},
        {"Flag = 'yes'", "'yes' is not a valid boolean"},
        {"Age = 'thirty'", "'thirty' is not a valid number"},
        {"Age IN (1, 'x')", "'x' is not a valid number"},
        {"Birth = CAST('someday' AS DATE)", "'someday' is not a valid date"},
    };
    // Prepared runs inside the lambda so that FilterError can give back the message for
    // comparison.
    for (const TCase& c : cases) EXPECT_EQ(FilterError([&] { Prepared(c.Text); }), c.Detail) << c.Text;
}

// With no options, an equality stays a binary node. Case-insensitivity, or a trailing '*' on = or
// <>, makes it a comparison node: the '*' is cut off and the remaining length, 2 for 'An*',
// becomes PartialLength, unless NoPartialCompare keeps the '*' as text. A lone '*' gives a full
// comparison, and > never becomes one.
TEST_F(FilterPreparationTest, StringEqualitiesBecomeComparisonsUnderTheirOptions) {
    struct TCase {
        std::string Text;
        TFilterOptions Options;
        // LIKE 'An%' becomes a partial comparison of length 2 with the % cut off, and stays
        // case-sensitive even under the option. A pattern with % or _ elsewhere, a doubled %, or
        // only % stays an extended binary node with its pattern whole.
        TExpNodeClass NodeClass;
        // The number of leading characters compared; 0 means a full comparison.
        std::uint16_t PartialLength;
        bool CaseInsensitive;
        std::string Constant;
    } const cases[] = {
        {"Name = 'Ann'", {}, enBINARY, 0, false, "Ann"},
        {"Name = 'Ann'", {.CaseInsensitive = true}, enCOMPARE, 0, true, "Ann"},
        {"Name <> 'An*'", {}, enCOMPARE, 2, false, "An"},
        {"Name = 'An*'", {.CaseInsensitive = true}, enCOMPARE, 2, true, "An"},
        {"Name = 'An*'", {.NoPartialCompare = true}, enCOMPARE, 0, false, "An*"},
        {"Name = '*'", {}, enCOMPARE, 0, false, "*"},
        {"Name > 'An*'", {}, enBINARY, 0, false, "An*"},
        {"Name LIKE 'An%'", {}, enCOMPARE, 2, false, "An"},
        {"Name LIKE 'An%'", {.CaseInsensitive = true}, enCOMPARE, 2, false, "An"},
        {"Name NOT LIKE 'An%'", {}, enCOMPARE, 2, false, "An"},
        {"Name LIKE 'A%n'", {}, enEXTBINARY, 0, false, "A%n"},
        {"Name LIKE 'A_%'", {}, enEXTBINARY, 0, false, "A_%"},
        {"Name LIKE 'An%%'", {}, enEXTBINARY, 0, false, "An%%"},
        {"Name LIKE '%'", {}, enEXTBINARY, 0, false, "%"},
    };
    for (const TCase& c : cases) {
        const TExpTokenPtr prepared = Prepared(c.Text, c.Options);
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(prepared->NodeClass, c.NodeClass);
        EXPECT_EQ(prepared->PartialLength, c.PartialLength);
        EXPECT_EQ(prepared->CaseInsensitive, c.CaseInsensitive);
        EXPECT_EQ(TextOf(*prepared->Right), c.Constant);
    }
    // NOT LIKE gives the same partial comparison with its negation carried in the operator: NE
    // here, EQ for plain LIKE.
    EXPECT_EQ(Prepared("Name NOT LIKE 'An%'")->Operator, eoNE);
    EXPECT_EQ(Prepared("Name LIKE 'An%'")->Operator, eoEQ);
}

// Each row fills one record's Name and asks whether the filter accepts it. A null Name fails =
// 'An*' and LIKE but passes <> and NOT LIKE. The Cyrillic rows match across case only under the
// option.
TEST_F(FilterPreparationTest, PreparedFiltersSelectTheRecordsTheTextDescribes) {
    struct TCase {
        std::string Name;  // "" for null
        std::string Filter;
        TFilterOptions Options;
        bool Accepted;
    } const cases[] = {
        {"Ann", "Name = 'ann'", {.CaseInsensitive = true}, true},
        {"Ann", "Name = 'ann'", {}, false},
        {"Anna", "Name = 'An*'", {}, true},
        {"Anna", "Name = 'an*'", {.CaseInsensitive = true}, true},
        {"Anna", "Name = 'An*'", {.NoPartialCompare = true}, false},
        {"An*", "Name = 'An*'", {.NoPartialCompare = true}, true},
        {"Bob", "Name = 'An*'", {}, false},
        {"", "Name = 'An*'", {}, false},
        {"", "Name <> 'An*'", {}, true},
        {Ansi("Иван"), Ansi("Name = 'иван'"), {.CaseInsensitive = true}, true},
        {Ansi("ИВАНОВ"), Ansi("Name = 'иван*'"), {.CaseInsensitive = true}, true},
        {Ansi("Иван"), Ansi("Name = 'иван'"), {}, false},
        {"Anna", "Name LIKE 'An%'", {}, true},
        {"Ann", "Name LIKE 'An%'", {}, true},
        {"Anna", "Name LIKE 'an%'", {.CaseInsensitive = true}, false},
        {"Bob", "Name LIKE 'An%'", {}, false},
        {"", "Name LIKE 'An%'", {}, false},
        {"", "Name NOT LIKE 'An%'", {}, true},
        {"Bob", "Name NOT LIKE 'An%'", {}, true},
    };
    for (const TCase& c : cases) {
        // A fresh record per row keeps an earlier row's Name from reaching a row that leaves Name
        // null.
        Record = Table.NewRecord();
        if (!c.Name.empty()) PutText("Name", c.Name);
        EXPECT_EQ(Accepts(c.Filter, c.Options), c.Accepted) << c.Name << ": " << c.Filter;
    }
}

// BuildNextFilterExpression takes the checked tree by reference. A copy taken beforehand must
// still equal the tree afterwards, while the prepared result, with 1 + 2 folded and LIKE made a
// comparison, must differ from it.
TEST_F(FilterPreparationTest, TheCheckedTreeIsLeftAsItWas) {
    const TExpTokenPtr tree = Verified("Name LIKE 'An%' AND Age = 1 + 2");
    const TExpTokenPtr copy = CopyExpressionTokens(*tree);
    const TExpTokenPtr prepared =
        BuildNextFilterExpression(*tree, FilterErrors(), false, true, Table.Locale());
    EXPECT_TRUE(CompareExpressionTokens(tree.get(), copy.get()));
    EXPECT_FALSE(CompareExpressionTokens(tree.get(), prepared.get()));
}

}  // namespace
}  // namespace strata::testing_expressions
