// The type checks: fields resolved through the resolver, every node's result type by the
// operand table, and the refusals of unknown columns and of operand types an operator or a
// function does not take.
#include "tests/engine/expressions/ExpressionFixture.h"

#include "engine/format/FieldSubTypes.h"

namespace strata::testing_expressions {
namespace {

// Adds nothing to ExpressionTest; it only gives these tests their own suite name.
class ExpressionTypesTest : public ExpressionTest {};

// The root of "A AND B" is the AND, with each comparison below it. Left->Left is therefore the
// bracketed field and Right->Left the field written in lower case, and each takes its number,
// type, size and scale from the table's field.
TEST_F(ExpressionTypesTest, FieldsTakeTheirDefinitionsFromTheResolver) {
    // Brackets let a column name hold a space. The lower-case "amount" still finds the Amount
    // field, as its BCD type and scale of 2 show.
    const TExpTokenPtr tree = Verified("[First Name] = 'x' AND amount > 1");
    const TExpToken& name = *tree->Left->Left;
    // The field number must equal the one the table reports for the same name, so a lookup that
    // found only a field of the right type would still fail here.
    EXPECT_EQ(name.FieldNumber, Table.Field("First Name").FieldNumber);
    EXPECT_EQ(name.DataType, dtString);
    EXPECT_EQ(name.DataSize, 11);
    const TExpToken& amount = *tree->Right->Left;
    EXPECT_EQ(amount.DataType, dtBcd);
    EXPECT_EQ(amount.Scale, 2);
    // The root AND is boolean, although neither field below it is.
    EXPECT_EQ(tree->DataType, dtBoolean);
}

// Each row gives an expression and the type its root must take. Integers with small integers stay
// integer, Age * Count widens to a large integer, and Amount with an integer stays BCD while
// Amount with Price becomes float. Dividing an integer gives float, but dividing Amount keeps BCD.
TEST_F(ExpressionTypesTest, EveryNodeGetsTheResultTypeOfItsOperands) {
    // For dates and times the rows assert these results: a date minus a date is an integer, a date
    // with an integer stays a date, a timestamp minus a date or a time is an integer, and two
    // timestamps give a float. IF takes the wider of its branches, and a NULL branch takes the
    // other branch's type.
    struct TCase {
        std::string Text;
        std::uint8_t DataType;
        // SubType defaults to 0, so only the memo from concatenating Name with Notes and the money
        // CAST need to give one.
        std::uint8_t SubType = 0;
    } const cases[] = {
        {"Age + Small", dtInteger},         {"-Small", dtInteger},           {"Age * Count", dtLargeInt},
        {"Age + Amount", dtBcd},            {"Amount - Price", dtFloat},     {"Age / 2", dtFloat},
        {"Amount / 2", dtBcd},              {"Age + NULL", dtInteger},       {"Birth - Birth", dtInteger},
        {"Birth - 1", dtDate},              {"1 + Birth", dtDate},           {"Stamp - Birth", dtInteger},
        {"Stamp - Alarm", dtInteger},       {"Stamp - Stamp", dtFloat},      {"Stamp - 1", dtTimeStamp},
        {"Alarm + 1000", dtTime},           {"Alarm - Alarm", dtInteger},    {"Name || 'x'", dtString},
        {"Name || Notes", dtBlob, stMemo},  {"UPPER(Name)", dtString},       {"LENGTH(Notes)", dtInteger},
        {"EXTRACT(YEAR FROM Stamp)", dtInteger}, {"IF(Flag THEN Age ELSE Price)", dtFloat},
        {"IF(Flag THEN NULL ELSE Birth)", dtDate}, {"ABS(Small)", dtInteger}, {"ROUND(Amount TO 1)", dtBcd},
        {"CAST(Age AS SMALLINT)", dtSmallInt}, {"CAST('1' AS MONEY)", dtFloat, stMoney},
        {"TEXTOCCURS('tea' IN Notes)", dtInteger},
        {"Name = 'x' AND Age IN (1, '2') AND Birth BETWEEN '2000-01-01' AND Stamp", dtBoolean},
        {"Flag = 'true' OR Photo IS NULL OR Photo = NULL OR Code = CAST('ab' AS BYTES(4))", dtBoolean},
        {"Notes LIKE '%tea%' AND NOT Notes = Name AND TEXTSEARCH('tea' IN Notes)", dtBoolean},
    };
    for (const TCase& c : cases) {
        const TExpTokenPtr tree = Verified(c.Text);
        // Streaming c.Text names the failing row, since every row runs inside one test.
        EXPECT_EQ(tree->DataType, c.DataType) << c.Text;
        // This is checked for every row, so a row expecting no sub-type fails if the tree sets
        // one.
        EXPECT_EQ(tree->SubType, c.SubType) << c.Text;
    }
    // Scale is checked apart from the table: the sum of Age and Amount takes Amount's scale of 2.
    EXPECT_EQ(Verified("Age + Amount")->Scale, 2);
}

// Each row pairs a text with the exact message its check must raise. A qualified name such as
// T.Name counts as an unknown column. Operand order matters: Stamp - Birth is allowed but Birth -
// Stamp is refused, and NULL = Age is refused while Age + NULL is allowed.
TEST_F(ExpressionTypesTest, MismatchesAndUnknownColumnsAreRefused) {
    struct TCase {
        // The limits held here: ROUND places must be an integer constant from 0 to 32, so both 33
        // and a column are refused. CAST lengths run from 1 to 16777216 and a DECIMAL scale goes
        // to 4 at most. An IF with two NULL branches has no type to give.
        std::string Text;
        // The messages end in " in filter expression" and name each operand as written: a string
        // constant without its quotes, a concatenation by its || operator.
        std::string Detail;
    } const cases[] = {
        {"Nme = 1", "Invalid column name 'Nme' in filter expression"},
        {"T.Name = 'x'", "Invalid column name 'T.Name' in filter expression"},
        {"Name = 1", "Type mismatch between Name and 1 in filter expression"},
        {"Age + Name > 1", "Type mismatch between Age and Name in filter expression"},
        {"Age = Name || 'x'", "Type mismatch between Age and || in filter expression"},
        {"Flag < TRUE", "Type mismatch between Flag and TRUE in filter expression"},
        {"Code > Code", "Type mismatch between Code and Code in filter expression"},
        {"Birth = Alarm", "Type mismatch between Birth and Alarm in filter expression"},
        {"Birth - Stamp = 1", "Type mismatch between Birth and Stamp in filter expression"},
        {"Birth * 2 = 1", "Type mismatch between Birth and 2 in filter expression"},
        {"Name AND Flag", "Type mismatch between Name and Flag in filter expression"},
        {"Photo = 'x'", "Type mismatch between Photo and x in filter expression"},
        {"NULL = Age", "Type mismatch between NULL and Age in filter expression"},
        {"Name LIKE 1", "Type mismatch between Name and 1 in filter expression"},
        {"Age IN (1, 'x', Name)", "Type mismatch between Age and Name in filter expression"},
        {"NOT Age", "Type mismatch between NOT operator and operand in filter expression"},
        {"-Name = 1", "Type mismatch between - operator and operand in filter expression"},
        {"LENGTH(Age) > 1", "Type mismatch between LENGTH function and function argument in filter expression"},
        {"SUBSTRING(Name FROM 'a') = 'x'",
         "Type mismatch between SUBSTRING function and function arguments in filter expression"},
        {"TRIM(LEADING 'ab' FROM Name) = 'x'", "Type mismatch between TRIM function and function arguments in filter "
                                               "expression"},
        {"TRIM(LEADING Name FROM Name) = 'x'", "Type mismatch between TRIM function and function arguments in filter "
                                               "expression"},
        {"EXTRACT(YEAR FROM Name) = 1", "Date, time, or timestamp expression expected, instead found 'Name' in filter "
                                        "expression"},
        {"EXTRACT(HOUR FROM Birth) = 1", "Type mismatch between EXTRACT function and function argument in filter "
                                         "expression"},
        {"ABS(Name) = 1", "Type mismatch between ABS function and function argument in filter expression"},
        {"ROUND(Age TO 1) = 1", "Type mismatch between ROUND function and function arguments in filter expression"},
        {"ROUND(Price TO 33) = 1", "ROUND function places must be an integer constant from 0 to 32 in filter "
                                   "expression"},
        {"ROUND(Price TO Age) = 1", "ROUND function places must be an integer constant from 0 to 32 in filter "
                                    "expression"},
        {"IF(Age THEN 1 ELSE 2) = 1", "Type mismatch between IF function and function arguments in filter expression"},
        {"IF(Flag THEN NULL ELSE NULL) IS NULL", "Type mismatch between IF function and function arguments in filter "
                                                 "expression"},
        {"IF(Flag THEN 'a' ELSE 1) = 1", "Type mismatch between IF function and function arguments in filter "
                                         "expression"},
        {"TEXTSEARCH(Name IN Notes)", "Type mismatch between TEXTSEARCH function and function arguments in filter "
                                      "expression"},
        {"TEXTSEARCH('a' IN 'b')", "Type mismatch between TEXTSEARCH function and function arguments in filter "
                                   "expression"},
        {"CAST(Photo AS INTEGER) = 1", "Type mismatch between CAST function and function argument in filter "
                                       "expression"},
        {"CAST(Name AS CHAR(0)) = 'x'", "CAST function lengths must be greater than 0 in filter expression"},
        {"CAST(Name AS BYTES(2000000000)) = Code", "CAST function lengths must be at most 16777216 in filter expression"},
        {"CAST(Price AS DECIMAL(10, 5)) = 1", "CAST function DECIMAL scale must be at most 4 in filter expression"},
        {"CAST(Notes AS BLOB(10, 4)) IS NULL", "CAST function BLOB sub-type must be 1, 2, 3, 5 or 7 in filter "
                                               "expression"},
    };
    // Verified runs inside a lambda handed to FilterError, and its result is compared with the
    // row's expected message.
    for (const TCase& c : cases) EXPECT_EQ(FilterError([&] { Verified(c.Text); }), c.Detail) << c.Text;
}

}  // namespace
}  // namespace strata::testing_expressions
