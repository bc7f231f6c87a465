// The parser: the shapes of the trees it builds (precedence, the extended predicates, the
// functions, the tokens), where it stops, and every family of its fixed error texts.
#include "tests/engine/expressions/ExpressionFixture.h"

namespace strata::testing_expressions {
namespace {

// The shared fixture with no additions: these tests parse text directly, with no record or
// evaluation.
class ExpressionParserTest : public ExpressionTest {};

// Render shows || as "+" because concatenation builds the same addition node, and #65 becomes the
// one-character string 'A'. AND binds tighter than OR, and chains of one precedence nest to the
// left.
TEST_F(ExpressionParserTest, TreesFollowTheGrammar) {
    struct TCase {
        std::string Text;
        std::string Tree;
    } const cases[] = {
        {"A = 1 OR B = 2 AND C = 3", "(OR (= A 1) (AND (= B 2) (= C 3)))"},
        {"NOT A = 1", "(NOT (= A 1))"},
        {"a = 1 and not b = 2 or c", "(OR (AND (= a 1) (NOT (= b 2))) c)"},
        // Parsing stops at the first token that cannot continue the expression.
        {"A = B = C", "(= A B)"},
        {"Name 'x'", "Name"},
        {"Name = 'O''Brien'", "(= Name 'O'Brien')"},
        {"Name = \"say \"\"hi\"\"\"", "(= Name 'say \"hi\"')"},
        {"[First Name] = 'x'", "(= First Name 'x')"},
        {"A + B * C - D / E", "(- (+ A (* B C)) (/ D E))"},
        {"-A * +2", "(* (neg A) (pos 2))"},
        {"(A + B) * C", "(* (+ A B) C)"},
        {"Name || 'x' + 'y'", "(+ (+ Name 'x') 'y')"},
        {"A <= 1 AND B >= 2 AND C <> 3 AND D < 4 AND E > 5",
         "(AND (AND (AND (AND (<= A 1) (>= B 2)) (<> C 3)) (< D 4)) (> E 5))"},
        {"A BETWEEN 1 AND 5 AND B NOT LIKE 'x%'", "(AND (BETWEEN A 1 5) (NOTLIKE B 'x%'))"},
        {"A NOT BETWEEN 1 + 1 AND 5", "(NOTBETWEEN A (+ 1 1) 5)"},
        {"A IN (1, 2, 3) OR A NOT IN ('x')", "(OR (IN A 1 2 3) (NOTIN A 'x'))"},
        {"A IS NOT NULL OR B IS NULL", "(OR (notnull A) (isnull B))"},
        {"/* a comment */ A<>#65 /* and another */", "(<> A 'A')"},
        {"UPPER(Name) = lower('A')", "(= (UPPER Name) (LOWER 'A'))"},
        {"SUBSTRING(Name FROM 2 FOR 3)", "(SUBSTRING Name 2 3)"},
        {"SUBSTRING(Name FROM 2)", "(SUBSTRING Name 2)"},
        {"REPLACE('a' WITH 'b' IN Name)", "(REPLACE 'a' 'b' Name)"},
        {"POS('a' IN Name) > OCCURS('b' IN Name)", "(> (POS 'a' Name) (OCCURS 'b' Name))"},
        {"TRIM(LEADING ' ' FROM Name)", "(TRIM ' ' Name)"},
        {"EXTRACT(DAYOFWEEK FROM Birth)", "(EXTRACT Birth)"},
        {"IF(A = 1 THEN 'x' ELSE NULL)", "(IF (= A 1) 'x' NULL)"},
        {"ROUND(Price) + ROUND(Price TO 2) + ABS(Age) + LENGTH(Name)",
         "(+ (+ (+ (ROUND Price 0) (ROUND Price 2)) (ABS Age)) (LENGTH Name))"},
        {"TEXTSEARCH('tea' IN Notes) AND TEXTOCCURS('tea' IN Notes) > 1",
         "(AND (TEXTSEARCH 'tea' Notes) (> (TEXTOCCURS 'tea' Notes) 1))"},
        {"CAST(Age AS VARCHAR(10))", "(CAST Age)"},
        // A name with the code page's letter 255 ('я' in the Cyrillic code page) is one symbol.
        {Ansi("Имя = 'x'"), "(= " + Ansi("Имя") + " 'x')"},
    };
    // Parse does not verify, so names like A and B need not be fields of the table.
    for (const TCase& c : cases) EXPECT_EQ(Render(Parse(c.Text).get()), c.Tree) << c.Text;
}

// LIKE and IN are extended binary nodes, IS NULL is unary, and IN keeps its values in Arguments
// (two for "(1, 2)").
TEST_F(ExpressionParserTest, NodesCarryTheirClassesOperatorsAndConstantTypes) {
    const TExpTokenPtr like = Parse("Name NOT LIKE 'A%'");
    EXPECT_EQ(like->NodeClass, enEXTBINARY);
    EXPECT_EQ(like->Operator, eoNOTLIKE);
    const TExpTokenPtr isNull = Parse("Name IS NULL");
    EXPECT_EQ(isNull->NodeClass, enUNARY);
    EXPECT_EQ(isNull->Operator, eoISBLANK);
    const TExpTokenPtr in = Parse("Age IN (1, 2)");
    EXPECT_EQ(in->NodeClass, enEXTBINARY);
    EXPECT_EQ(in->Arguments.size(), 2u);
    const TExpTokenPtr function = Parse("TRIM(TRAILING 'x' FROM Name)");
    EXPECT_EQ(function->NodeClass, enFUNC);
    EXPECT_EQ(function->Operator, eoTRIMTRAILING);
    EXPECT_EQ(Parse("EXTRACT(week FROM Birth)")->Operator, eoEXTRACTWEEK);

    // CAST stores its target type on the node: DECIMAL(10, 2) gives precision 10 and scale 2, and
    // CHAR(5) gives a DataSize of 6.
    const TExpTokenPtr cast = Parse("CAST(Age AS DECIMAL(10, 2))");
    EXPECT_EQ(cast->DataType, dtBcd);
    EXPECT_EQ(cast->Precision, 10);
    EXPECT_EQ(cast->Scale, 2);
    EXPECT_EQ(Parse("CAST(Age AS CHAR(5))")->DataSize, 6);

    // A dotted name splits into a table name and a field name on the same node.
    const TExpTokenPtr qualified = Parse("T.Name");
    EXPECT_EQ(qualified->TableName, "T");
    EXPECT_EQ(qualified->FieldName, "Name");

    // Integer size picks the type: 3,000,000,000 is past 32 bits and becomes a large int, while
    // twenty nines are past 64 bits and become a float.
    struct TConstant {
        std::string Text;
        std::uint8_t DataType;
    } const constants[] = {
        {"10", dtInteger},       {"3000000000", dtLargeInt}, {"2.5", dtFloat},         {".5", dtFloat},
        {"1e3", dtFloat},        {"1E-3", dtFloat},          {"99999999999999999999", dtFloat},
        {"TRUE", dtBoolean},     {"false", dtBoolean},       {"'x'", dtString},         {"#9", dtString},
        {"CURRENT_DATE", dtDate}, {"current_time()", dtTime}, {"CURRENT_TIMESTAMP", dtTimeStamp},
    };
    for (const TConstant& c : constants) {
        const TExpTokenPtr constant = Parse(c.Text);
        EXPECT_EQ(constant->NodeClass, enCONST) << c.Text;
        EXPECT_EQ(constant->DataType, c.DataType) << c.Text;
        EXPECT_FALSE(constant->IsNull) << c.Text;
    }
    // NULL parses to a constant whose IsNull is set, not to an absent node.
    const TExpTokenPtr null = Parse("NULL");
    EXPECT_EQ(null->NodeClass, enCONST);
    EXPECT_TRUE(null->IsNull);
}

// Whitespace and comments alone give no tree and raise no error.
TEST_F(ExpressionParserTest, AnEmptyTextHasNoTree) {
    EXPECT_EQ(Parse(""), nullptr);
    EXPECT_EQ(Parse("  /* nothing but a comment */ \t"), nullptr);
}

// Each bad text must raise the filter error with exactly this detail. Texts are compared character
// for character, double spaces included.
TEST_F(ExpressionParserTest, FaultsRaiseTheFilterErrorWithTheirFixedTexts) {
    struct TCase {
        std::string Text;
        std::string Detail;
    } const cases[] = {
        {"Name = 'abc", "Missing single quote after 'abc' in filter expression"},
        {"Name = \"abc", "Missing double quote after 'abc' in filter expression"},
        {"[Name = 1", "Missing right bracket after 'Name = 1' in filter expression"},
        {"A = 1 /* x", "Missing ending comment slash and asterisk in filter expression"},
        {"A | B", "Second concatenation symbol '|' expected after first concatentation symbol, instead found 'B' in "
                  "filter expression"},
        {"A BETWEEN 1 OR 2", "Expected AND operator in BETWEEN operator, instead found 'OR' in filter expression"},
        {"A NOT BETWEEN 1, 2", "Expected AND operator in NOT BETWEEN operator, instead found ',' in filter expression"},
        {"A IN 1", "Expected left parentheses for IN operator, instead found '1' in filter expression"},
        {"A NOT IN 1", "Expected left parentheses for NOT IN operator, instead found '1' in filter expression"},
        {"A IN (1, 2", "Expected right parentheses after IN operator, instead found '' in filter expression"},
        {"A NOT IN (1 2)", "Expected right parentheses after NOT IN operator, instead found '2' in filter expression"},
        {"A IN ()", "You must provide at least one value as an operand of the IN operator  in filter expression"},
        {"A NOT IN ()", "You must provide at least one value as an operand of the NOT IN operator  in filter expression"},
        {"A IN (SELECT B FROM T)", "Sub-select queries are not allowed in filter expression"},
        {"A = )", "Unknown or unexpected symbol ')' in filter expression"},
        {"A IS 1", "Unknown or unexpected symbol '1' in filter expression"},
        {"FOO(1) = 1", "Unknown or unexpected function 'FOO' in filter expression"},
        {"(A = 1", "Right parentheses expected, instead found '' in filter expression"},
        {"A = #256", "Character constants (#) must be within the range of 0 to 255 in filter expression"},
        {"A = 1.2.3", "1.2.3 is not a valid number in filter expression"},
        {"A = ?", "Parameters are not allowed in filter expression"},
        {"A = :p", "Parameters are not allowed in filter expression"},
        {"* = 1", "* (all columns) symbol is not allowed in filter expression"},
        {"count(A) > 1", "Aggregate functions are not allowed in filter expression"},
        {"T.(A) = 2", "Symbol or string expression expected after table correlation name separator '.', instead found "
                      "'(' in filter expression"},
        {"UPPER Name", "Left parentheses expected after UPPER keyword, instead found 'Name' in filter expression"},
        {"upper(Name", "Right parentheses expected after UPPER function argument, instead found '' in filter expression"},
        {"SUBSTRING(Name, 1)", "FROM keyword expected after first SUBSTRING function argument, instead found ',' in "
                               "filter expression"},
        {"SUBSTRING(Name FROM 1 FOR 2", "Right parentheses expected after SUBSTRING function arguments, instead found "
                                        "'' in filter expression"},
        {"REPLACE('a' IN Name)", "WITH keyword expected after first REPLACE function argument, instead found 'IN' in "
                                 "filter expression"},
        {"REPLACE('a' WITH 'b' FROM Name)", "IN keyword expected after second REPLACE function argument, instead "
                                            "found 'FROM' in filter expression"},
        {"POS('a', Name)", "IN keyword expected after first POS function argument, instead found ',' in filter "
                           "expression"},
        {"OCCURS('a' Name)", "IN keyword expected after first OCCURS function argument, instead found 'Name' in "
                             "filter expression"},
        {"CAST(Age INTEGER)", "AS keyword expected after first CAST function argument, instead found 'INTEGER' in "
                              "filter expression"},
        {"CAST(Age AS NUMBER)", "SQL data type keyword expected, instead found 'NUMBER' in filter expression"},
        {"CAST(Age AS DECIMAL 10)", "Left parentheses expected after DECIMAL data type, instead found '10' in filter "
                                    "expression"},
        {"CAST(Age AS NUMERIC(10 2))", "Comma expected after NUMERIC precision, instead found '2' in filter "
                                       "expression"},
        {"CAST(Name AS CHAR(10]", "Right parentheses expected after CHAR length, instead found ']' in filter "
                                  "expression"},
        {"CAST(Notes AS BLOB(10))", "Comma expected after BLOB length, instead found ')' in filter expression"},
        {"TRIM(SPACE FROM Name)", "LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead found "
                                  "'SPACE' in filter expression"},
        {"TRIM(BOTH ' ' TO Name)", "FROM keyword expected after second TRIM function argument, instead found 'TO' "
                                   "in filter expression"},
        {"EXTRACT(CENTURY FROM Birth)", "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, HOUR, MINUTE, or SECOND keyword expected "
                                        "after EXTRACT keyword, instead found 'CENTURY' in filter expression"},
        {"EXTRACT(YEAR Birth)", "FROM keyword expected after second EXTRACT function argument, instead found 'Birth' "
                                "in filter expression"},
        {"IF(Flag 1 ELSE 2)", "THEN keyword expected after first IF function argument, instead found '1' in filter "
                              "expression"},
        {"IF(Flag THEN 1, 2)", "ELSE keyword expected after second IF function argument, instead found ',' in filter "
                               "expression"},
        {"ROUND(Price TO 2", "Right parentheses expected after ROUND function arguments, instead found '' in filter "
                             "expression"},
        {"TEXTSEARCH('a' Notes)", "IN keyword expected after first TEXTSEARCH function argument, instead found "
                                  "'Notes' in filter expression"},
        {"TEXTOCCURS('a', Notes)", "IN keyword expected after first TEXTOCCURS function argument, instead found ',' "
                                   "in filter expression"},
        {std::string(300, '(') + "A", "Too many operators or levels of nesting in filter expression"},
    };
    // Apart from the detail, FilterError also fails the test if the code is not
    // STRATA_INVALIDFILTER or the table is not 'friends'.
    for (const TCase& c : cases) EXPECT_EQ(FilterError([&] { Parse(c.Text); }), c.Detail) << c.Text;

    // The full engine message puts the table name in front of the same detail, and the error also
    // carries the database name.
    const std::optional<EStrataEngineError> error = RaisedBy([] { Parse("A = )"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->EngineMessage(),
              "Filter error for the table 'friends' - Unknown or unexpected symbol ')' in filter expression");
    EXPECT_EQ(error->DatabaseName(), "/data");
}

// With modifiers 0, each extended predicate raises the same error, whatever form it takes.
TEST_F(ExpressionParserTest, ExtendedPredicatesNeedTheirModifier) {
    for (const std::string text : {"A LIKE 'x'", "A NOT BETWEEN 1 AND 2", "A IN (1)", "A IS NULL"}) {
        EXPECT_EQ(FilterError([&] { Parse(text, 0); }),
                  "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in filter expression")
            << text;
    }
    // With modifiers 0, "A NOT B" raises nothing and the tree is just A.
    EXPECT_EQ(Render(Parse("A NOT B", 0).get()), "A");
}

// Each OR nests the chain one level deeper on the left. 900 terms still parse, while 1500 raise
// the same nesting error that 300 open parentheses do.
TEST_F(ExpressionParserTest, ALongChainOfOperatorsIsRefusedBeforeItIsTooDeepToWalk) {
    // Builds "A = 1" followed by terms - 1 copies of " OR A = 1".
    const auto chain = [](int terms) {
        std::string text = "A = 1";
        for (int i = 1; i < terms; ++i) text += " OR A = 1";
        return text;
    };
    EXPECT_NE(Parse(chain(900)), nullptr);
    EXPECT_EQ(FilterError([&] { Parse(chain(1500)); }), "Too many operators or levels of nesting in filter expression");
}

}  // namespace
}  // namespace strata::testing_expressions
