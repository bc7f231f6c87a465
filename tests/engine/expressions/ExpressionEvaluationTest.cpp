// The evaluator on records: the null rules, numbers of every type with their result types,
// dates, times and timestamps, strings under the table's language, LIKE, the functions, and
// the comparison nodes the dataset's Locate builds.
#include "tests/engine/expressions/ExpressionFixture.h"

#include "engine/expressions/ExpressionValues.h"
#include "engine/format/ValueLiterals.h"
#include "support/Collation.h"

namespace strata::testing_expressions {
namespace {

// Adds two helpers to the shared fixture so that each test below can state its cases as plain
// data: a list of filter texts with the expected verdict, and expressions with the text of their
// value.
class ExpressionEvaluationTest : public ExpressionTest {
protected:
    // A filter text and whether the current Record passes it; the fields must already hold their
    // values when the list is run.
    struct TCase {
        std::string Text;
        bool Accepted;
    };
    // Each case goes through Accepts, which prepares it as a filter with the given options. All
    // cases see the same Record, and a failure reports the filter text.
    void ExpectAccepted(const std::vector<TCase>& cases, TFilterOptions options = {}) {
        for (const TCase& c : cases) EXPECT_EQ(Accepts(c.Text, options), c.Accepted) << c.Text;
    }
    // Evaluates without filter preparation and turns a null result into "<null>". This keeps a
    // null apart from an empty string: SUBSTRING(Name FROM 9) must give "" while SUBSTRING(NULL
    // FROM 1) must give "<null>".
    std::string TextValue(const std::string& text) {
        const TExpTokenPtr value = Value(text);
        return value->IsNull ? "<null>" : std::string(TextOf(*value));
    }
};

// The fixture's fresh record has no field put. The cases pin the observed rules: a null Name
// orders below 'B' and at or above '', and never equals 'Ann'. A null Age fails every ordering
// against a number but equals the NULL literal. Concatenation with null yields the other operand,
// and LIKE on null is false while NOT LIKE is true.
TEST_F(ExpressionEvaluationTest, NullsFollowTheirRules) {
    // Every field of the record is null.
    ExpectAccepted({
        {"Name = 'Ann'", false},      {"Name <> 'Ann'", true},      {"Name < 'B'", true},
        {"Name >= ''", true},         {"Name IS NULL", true},       {"Name IS NOT NULL", false},
        {"Age = 1", false},           {"Age <> 1", true},           {"Age < 1", false},
        {"Age >= 1", false},          {"Age = NULL", true},         {"Age <> NULL", false},
        {"Age <= NULL", true},        {"Age < NULL", false},        {"Age = Small", true},
        {"Age + 1 IS NULL", true},    {"-Age IS NULL", true},       {"Name || 'x' = 'x'", true},
        {"Name LIKE '%'", false},     {"Name NOT LIKE 'A%'", true}, {"Name NOT LIKE '%n'", true},
        {"Flag", false},              {"NOT Flag", true},           {"Flag OR TRUE", true},
        {"Age IN (1, NULL)", true},   {"Age NOT IN (1, 2)", true},  {"Age BETWEEN 1 AND 2", false},
        {"Name BETWEEN '' AND 'B'", true}, {"LENGTH(Name) IS NULL", true}, {"Photo IS NULL", true},
        {"POS('a' IN Name) IS NULL", true}, {"TEXTSEARCH('tea' IN Notes)", false},
    });
}

TEST_F(ExpressionEvaluationTest, NumbersComputeInTheirResultTypes) {
    // Count's 5,000,000,000 is past the 32-bit range, so it takes the wider integer type, and
    // Amount is built from a BCD literal.
    Put("Age", 30);
    Put("Small", -7);
    Put("Count", 5000000000);
    PutFloat("Price", 2.45);
    PutBytesValue(Record, Table.Field("Amount"), *ParseBcdLiteral("1.25"));

    // Dividing two integers gives a float, so 10 / 4 is 2.5, not a truncated 2.
    const TExpTokenPtr quotient = Value("10 / 4");
    EXPECT_EQ(quotient->DataType, dtFloat);
    EXPECT_EQ(FloatOf(*quotient), 2.5);
    // Division by zero in integer, float and BCD all give null, as do results past their type.
    // 30^7 = 21,870,000,000 exceeds 2,147,483,647, and Count^3 exceeds the 64-bit range. ABS of
    // -2,147,483,648 has no 32-bit positive counterpart.
    for (const std::string text : {"Age / 0", "Price / 0", "Amount / 0", "Age * Age * Age * Age * Age * Age * Age",
                                   "Count * Count * Count", "ABS(Age - Age - 2147483647 - 1)"})
        EXPECT_TRUE(Value(text)->IsNull) << text;
    // Mixed types widen: Age / 8 is 3.75 and Age + Amount is 31.25. The cases expect 1.25 * 1.25 =
    // 1.5625 to equal 1.56 and 1.25 / 3 = 0.4166… to equal 0.42. ROUND(Amount TO 1) takes 1.25 up
    // to 1.3.
    ExpectAccepted({
        {"Age / 0 = 1", false},           {"Age / 0 <> 1", true},           {"Age + Small = 23", true},
        {"Age * Count = 150000000000", true}, {"Age / 8 = 3.75", true},     {"-Small = 7", true},
        {"Age + Amount = 31.25", true},   {"Amount * Amount = 1.56", true}, {"Amount / 3 = 0.42", true},
        {"Amount = 1.25", true},          {"Amount > Price - 1.3", true},   {"Price = 2.45", true},
        {"Age = 30.0", true},             {"Small < -6.5", true},           {"Count > Age", true},
        {"ABS(Small) = 7", true},         {"ROUND(Price TO 1) = 2.5", true}, {"ROUND(Amount TO 1) = 1.3", true},
        {"ROUND(Price) = 2", true},       {"Age IN (29, 30)", true},        {"Age BETWEEN 30 AND 30", true},
    });
    // The BCD sum casts to text as 31.25. Amount * 2 = 2.50 comes out as "2.5", which fits in
    // CHAR(3).
    EXPECT_EQ(TextValue("CAST(Age + Amount AS VARCHAR(20))"), "31.25");
    EXPECT_EQ(TextValue("CAST(Amount * 2 AS CHAR(3))"), "2.5");
}

TEST_F(ExpressionEvaluationTest, CalendarValuesShiftAndSubtract) {
    // Birth is a day number, Alarm is milliseconds since midnight (9 h = 32,400,000), and Stamp is
    // a float built from the same day and 10 h.
    PutDate("Birth", 2000, 3, 1);
    Put("Alarm", 9 * 3600000);
    PutFloat("Stamp", EncodeTimeStamp(*EncodeDayNumber(2000, 3, 1), 10 * 3600000));

    // Subtracting two dates gives an integer count of days, not a date.
    const TExpTokenPtr days = Value("Birth - Birth");
    EXPECT_EQ(days->DataType, dtInteger);
    EXPECT_EQ(IntegerOf(*days), 0);
    // Subtracting an integer from a date stays a date; 2000 is a leap year, so the day before
    // March 1 is February 29.
    const TExpTokenPtr dayBefore = Value("Birth - 1");
    EXPECT_EQ(dayBefore->DataType, dtDate);
    EXPECT_EQ(IntegerOf(*dayBefore), *EncodeDayNumber(2000, 2, 29));
    // Timestamps subtract to milliseconds: 10:00 minus 09:00 is 3,600,000.
    EXPECT_EQ(FloatOf(*Value("Stamp - CAST('2000-03-01 09:00' AS TIMESTAMP)")), 3600000.0);
    // An out-of-range result is null, not a raised error.
    EXPECT_TRUE(Value("Birth - 800000000")->IsNull);  // before the first day

    // String constants are read as the type they are compared with: '9:00 AM' and '09:00:00.000'
    // both equal Alarm, and '12:00 AM' is midnight, which is not above 9:00. The week of
    // 2021-01-01 is expected to be 53.
    ExpectAccepted({
        {"Birth - 1 = '2000-02-29'", true},   {"1 + Birth = '2000-03-02'", true},  {"Birth - Birth = 0", true},
        {"Stamp > Birth", true},              {"Stamp = Birth", false},            {"Stamp - Birth = 0", true},
        {"Stamp - Alarm = 3600000", true},    {"Stamp - 1 < Birth", true},         {"Alarm + 1000 > Alarm", true},
        {"Alarm = '9:00 AM'", true},          {"Alarm = '09:00:00.000'", true},    {"Alarm < '12:00 AM'", false},
        {"Alarm + 86400000 - Alarm = 86400000", true}, {"Birth = '2000-3-1'", true},
        {"Stamp = '2000-03-01 10:00'", true}, {"Birth BETWEEN '2000-01-01' AND Stamp", true},
        {"EXTRACT(YEAR FROM Stamp) = 2000", true},   {"EXTRACT(MONTH FROM Birth) = 3", true},
        {"EXTRACT(DAY FROM Birth) = 1", true},       {"EXTRACT(HOUR FROM Stamp) = 10", true},
        {"EXTRACT(MINUTE FROM Alarm) = 0", true},    {"EXTRACT(SECOND FROM Alarm + 5000) = 5", true},
        {"EXTRACT(DAYOFWEEK FROM Birth) = 4", true},  // a Wednesday: 1 is Sunday
        {"EXTRACT(WEEK FROM Birth) = 9", true},      {"EXTRACT(WEEK FROM CAST('2021-01-01' AS DATE)) = 53", true},
        {"CAST(Stamp AS DATE) = Birth", true},       {"CAST(Stamp AS TIME) = Alarm + 3600000", true},
    });
    // A timestamp casts to text without milliseconds when they are zero, while a time with 5 ms
    // added shows them as .005.
    EXPECT_EQ(TextValue("CAST(Stamp AS VARCHAR(30))"), "2000-03-01 10:00:00");
    EXPECT_EQ(TextValue("CAST(Alarm + 5 AS VARCHAR(30))"), "09:00:00.005");
}

TEST_F(ExpressionEvaluationTest, StringsCompareUnderTheTablesLanguage) {
    // Cyrillic texts go through Ansi both when stored in the record and when written into a
    // filter.
    PutText("Name", Ansi("Иван"));
    ExpectAccepted({
        {Ansi("Name = 'Иван'"), true},  {Ansi("Name = 'иван'"), false}, {Ansi("Name > 'Ив'"), true},
        {Ansi("Name < 'Яна'"), true},   {"Name < 'Zed'", true},  // Russian puts Cyrillic before Latin; bytes would not
        {Ansi("UPPER(Name) = 'ИВАН'"), true}, {Ansi("LOWER(Name) = 'иван'"), true},
    });
    // With CaseInsensitive, a lower- or upper-case spelling matches the stored mixed-case name.
    ExpectAccepted({{Ansi("Name = 'иван'"), true}, {Ansi("Name = 'ИВАН'"), true}, {Ansi("Name <> 'иван'"), false}},
                   {.CaseInsensitive = true});
    // Ё and Е are told apart as far as the language tells them apart.
    PutText("Name", Ansi("Ёжик"));
    // The test does not fix whether Ё and е are one letter. It asks the platform comparison for
    // the Russian language and expects the filter to agree with it either way.
    const bool sameWord = OSCompareStrings(Russian, 0, Ansi("Ёжик").c_str(), Ansi("ежик").c_str(), 0, true) == 0;
    EXPECT_EQ(Accepts(Ansi("Name = 'ежик'"), {.CaseInsensitive = true}), sameWord);
    // 'ёжик' differs from 'Ёжик' only in case, so it must match under CaseInsensitive whatever the
    // language says about Ё and Е.
    EXPECT_TRUE(Accepts(Ansi("Name = 'ёжик'"), {.CaseInsensitive = true}));
    PutText("Name", Ansi("привет, ёж"));
    // UPPER maps every Cyrillic letter, including ё, and leaves the comma and space as they are.
    EXPECT_EQ(TextValue("UPPER(Name)"), Ansi("ПРИВЕТ, ЁЖ"));
}

// The commonest filters, comparisons of string fields with constants under AND, OR and NOT,
// are judged on the record's characters in place: always as the evaluator judges them.
TEST_F(ExpressionEvaluationTest, TextComparisonsJudgedInPlaceAgreeWithTheEvaluator) {
    // These are only comparisons of Name with constants, LIKE included, joined by AND, OR and NOT:
    // the shapes the in-place path claims to judge.
    const std::string filters[] = {
        Ansi("Name = 'Иван'"),  Ansi("Name <> 'иван'"), Ansi("Name > 'Ив'"),  Ansi("Name <= 'ИВАН'"),
        "Name = ''",            "Name <> ''",           "Name < 'Zed'",       Ansi("Name LIKE 'ив%'"),
        Ansi("NOT (Name = 'Пётр')"), Ansi("Name = 'Ёлка' OR Name < 'Б'"), Ansi("Name >= 'М' AND Name < 'Н'"),
    };
    // nullptr leaves the field null. The others cover case variants, ё/е pairs and a Latin name,
    // so the Cyrillic-before-Latin order is crossed.
    const char* const names[] = {nullptr, "Иван", "иван", "ИВАНОВ", "Пётр", "петр", "Ёлка", "елка", "Мария", "Zoe"};
    const TFieldTextReader text = Table.TextReader();
    // Every filter is tried under three option sets, the last one also turning off partial
    // comparison.
    for (const TFilterOptions options : {TFilterOptions{}, TFilterOptions{.CaseInsensitive = true},
                                         TFilterOptions{.CaseInsensitive = true, .NoPartialCompare = true}}) {
        for (const std::string& filter : filters) {
            const TExpTokenPtr prepared = Prepared(filter, options);
            for (const char* name : names) {
                SCOPED_TRACE(filter + " / " + (name == nullptr ? "null" : name));
                // A fresh record per name, so the null case is really null and no earlier name is
                // left behind.
                Record = Table.NewRecord();
                if (name != nullptr) PutText("Name", Ansi(name));
                // A value in the optional means the text path judged the filter; it must then
                // match the full evaluator on the same prepared tree.
                const std::optional<bool> judged = JudgeTextComparisons(*prepared, Record, text, Table.Locale());
                ASSERT_TRUE(judged.has_value());
                EXPECT_EQ(*judged, EvaluatesToTrue(*prepared, Record, Table.Provider(), Table.Locale()));
            }
        }
    }
    // Anything else is left to the evaluator.
    for (const std::string& filter : {Ansi("UPPER(Name) = 'ИВАН'"), std::string("Age > 3"),
                                     std::string("Name IS NULL"), Ansi("Name = 'Иван' AND Age > 3")})
        EXPECT_FALSE(JudgeTextComparisons(*Prepared(filter), Record, text, Table.Locale())) << filter;
}

// "%ab" on "aab" and "%abd" on "abcabd" can only match if the matcher tries a later start after a
// partial match fails. "a%" on "Anna" shows case matters, and an empty pattern matches nothing
// non-empty.
TEST_F(ExpressionEvaluationTest, LikeMatchesItsPatterns) {
    struct TLike {
        std::string Value;
        std::string Pattern;
        bool Matches;
    } const cases[] = {
        {"Anna", "A_n%", true},   {"Ann", "A_n%", true},   {"Amn", "A_n%", true},    {"Bob", "A_n%", false},
        {"Anna", "a%", false},    {"Anna", "%", true},     {"Anna", "%n%a", true},   {"aab", "%ab", true},
        {"abcabd", "%abd", true}, {"abcabd", "%abc", false}, {"A", "_", true},       {"A", "", false},
        {"Anna", "Anna", true},   {"Anna", "Ann", false},  {"Anna", "%%a", true},    {"ab", "a%b%", true},
    };
    for (const TLike& c : cases) {
        PutText("Name", c.Value);
        // Each pattern is checked with NOT LIKE too, so on non-null values NOT LIKE is the exact
        // negation.
        EXPECT_EQ(Accepts("Name LIKE '" + c.Pattern + "'"), c.Matches) << c.Value << " LIKE " << c.Pattern;
        EXPECT_EQ(Accepts("Name NOT LIKE '" + c.Pattern + "'"), !c.Matches) << c.Value << " NOT LIKE " << c.Pattern;
    }
    // Characters match as the language compares them: accents ignored, case significant.
    PutText("Name", Ansi("Ёжик"));
    // The expectation follows whatever CompareChar says for Ё against Е in Russian. The lower-case
    // 'ё' below differs in case, which stays significant, so that pattern never matches.
    const bool equalInTheLanguage = CompareChar(Russian, 0, Ansi("Ё")[0], Ansi("Е")[0]) == 0;
    EXPECT_EQ(Accepts(Ansi("Name LIKE 'Е_ик'")), equalInTheLanguage);
    EXPECT_FALSE(Accepts(Ansi("Name LIKE 'ё%к'")));
}

TEST_F(ExpressionEvaluationTest, FunctionsComputeTheirValues) {
    PutText("Name", "Anna");
    Put("Age", 30);
    // The memo is 34 characters long, which LENGTH(Notes) checks; "tea" appears in it as a word
    // and in "tea-time".
    Table.SetMemo("Notes", "Likes tea, hates coffee; tea-time!");
    struct TText {
        std::string Text;
        std::string Value;
    } const texts[] = {
        {"SUBSTRING(Name FROM 2 FOR 2)", "nn"}, {"SUBSTRING(Name FROM 0 FOR 2)", "An"}, {"SUBSTRING(Name FROM 3)", "na"},
        {"SUBSTRING(Name FROM 9)", ""},         {"SUBSTRING(Name FROM 2 FOR -1)", ""},
        {"REPLACE('n' WITH 'N' IN Name)", "ANNa"}, {"REPLACE('' WITH 'x' IN Name)", "Anna"},
        {"REPLACE('n' WITH NULL IN Name)", "Aa"},  {"TRIM(BOTH 'x' FROM 'xxAxx')", "A"},
        {"TRIM(LEADING 'x' FROM 'xxAxx')", "Axx"}, {"TRIM(TRAILING 'x' FROM 'xxAxx')", "xxA"},
        {"IF(Age > 18 THEN 'adult' ELSE 'child')", "adult"}, {"IF(Age > 40 THEN 'old' ELSE NULL)", "<null>"},
        {"Name || ' ' || Notes", "Anna Likes tea, hates coffee; tea-time!"},
        {"CAST(Age AS CHAR(1))", "3"}, {"CAST(Age > 1 AS VARCHAR(5))", "TRUE"}, {"SUBSTRING(NULL FROM 1)", "<null>"},
    };
    // Cases cover starts at 0 and past the end, a negative length giving "", REPLACE with NULL
    // deleting the matches, and an empty search leaving the text as it is.
    for (const TText& c : texts) EXPECT_EQ(TextValue(c.Text), c.Value) << c.Text;
    // OCCURS counts without overlap: 'nn' in 'nnnnn' is 2. TEXTSEARCH needs every word, ignores
    // case, takes * as a prefix and matches whole words only, so 'te' fails. TEXTOCCURS('tea
    // hates') = 2 + 1 = 3.
    ExpectAccepted({
        {"POS('n' IN Name) = 2", true},         {"POS('x' IN Name) = 0", true},    {"OCCURS('n' IN Name) = 2", true},
        {"OCCURS('nn' IN 'nnnnn') = 2", true},  {"LENGTH(Name) = 4", true},        {"LENGTH(Notes) = 34", true},
        {"ABS(-5) = 5", true},                  {"CAST('12' AS INTEGER) = 12", true},
        {"CAST(Age AS SMALLINT) + 1 = 31", true}, {"CAST('TRUE' AS BOOLEAN)", true},
        {"TEXTSEARCH('TEA coffee' IN Notes)", true}, {"TEXTSEARCH('tea milk' IN Notes)", false},
        {"TEXTSEARCH('cof* LIKES' IN Notes)", true}, {"TEXTSEARCH('te' IN Notes)", false},
        {"TEXTSEARCH('' IN Notes)", true},      {"TEXTOCCURS('tea' IN Notes) = 2", true},
        {"TEXTOCCURS('tea hates' IN Notes) = 3", true},
    });
    // The same word rules hold for Cyrillic: 'ивану' matches Ивану, 'ив*' matches as a prefix, and
    // 'иван' alone is not a whole word of the memo.
    PutText("Name", Ansi("Иван Петров"));
    Table.SetMemo("Notes", Ansi("Позвонить Ивану, ёжик"));
    ExpectAccepted({{Ansi("TEXTSEARCH('ивану' IN Notes)"), true}, {Ansi("TEXTSEARCH('ив*' IN Notes)"), true},
                    {Ansi("TEXTSEARCH('иван' IN Notes)"), false}});
}

TEST_F(ExpressionEvaluationTest, LocateComparisonsTakeCaseAndPartialLength) {
    // The tree the dataset's Locate builds: a comparison node of a field and a constant.
    const auto comparison = [&](std::string_view value, std::uint16_t partial, bool caseInsensitive) {
        TExpTokenPtr node = GetNewExpTokenInstance();
        node->NodeClass = enCOMPARE;
        node->Operator = eoEQ;
        node->PartialLength = partial;
        node->CaseInsensitive = caseInsensitive;
        node->Left = GetNewExpTokenInstance();
        node->Left->NodeClass = enFIELD;
        node->Left->FieldName = "Name";
        // The field node must resolve against the table, or the comparison would have no field to
        // read.
        EXPECT_TRUE(Table.Resolver()(*node->Left));
        node->Right = GetNewExpTokenInstance();
        SetText(*node->Right, value);
        return node;
    };
    // Partial 2 compares the first two characters ("Anna" finds "An"). Partial 0 compares whole
    // values, so "An" is not found. A stored value shorter than the partial length, like "An"
    // against "Anna" with 4, is not found. An empty Record leaves the field null, which finds
    // nothing.
    struct TCase {
        std::string Record;
        std::string Search;
        std::uint16_t Partial;
        bool CaseInsensitive;
        bool Found;
    } const cases[] = {
        {"Anna", "An", 2, false, true},  {"Anna", "an", 2, false, false}, {"Anna", "an", 2, true, true},
        {"Anna", "An", 0, false, false}, {"An", "Anna", 4, false, false}, {"", "An", 2, true, false},
        {Ansi("Иван"), Ansi("иВ"), 2, true, true}, {Ansi("Иван"), Ansi("ИВАН"), 0, true, true},
    };
    for (const TCase& c : cases) {
        Record = Table.NewRecord();
        if (!c.Record.empty()) PutText("Name", c.Record);
        EXPECT_EQ(EvaluatesToTrue(*comparison(c.Search, c.Partial, c.CaseInsensitive), Record, Table.Provider(),
                                  Table.Locale()),
                  c.Found)
            << c.Record << " / " << c.Search;
    }
}

// An empty TFieldProvider cannot supply Name. Evaluation then raises STRATA_SQLPARSE with an
// internal-error text, not the filter error code.
TEST_F(ExpressionEvaluationTest, FieldsWithoutAProviderAreAnInternalError) {
    const TExpTokenPtr tree = Verified("Name = 'x'");
    const std::optional<EStrataEngineError> error =
        RaisedBy([&] { EvaluateExpressionToken(*tree, Record, TFieldProvider{}, Table.Locale()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), STRATA_SQLPARSE);
    EXPECT_EQ(error->ExtraText(), "Internal error: Column 'Name' specified illegally");
}

// Grows a node's Value to four times KeptValueCapacity, returns the node to the pool, and takes it
// again, expecting the pool to have emptied it and cut its capacity back.
TEST(ExpTokenPool, IdleNodesDoNotHoldLongValues) {
    TExpTokenPtr token = GetNewExpTokenInstance();
    token->Value.resize(KeptValueCapacity * 4);
    const TExpToken* returned = token.get();
    ReturnExpTokenInstance(std::move(token));
    const TExpTokenPtr again = GetNewExpTokenInstance();
    ASSERT_EQ(again.get(), returned);  // the pool hands back its last idle node
    EXPECT_TRUE(again->Value.empty());
    EXPECT_LE(again->Value.capacity(), KeptValueCapacity);
}

}  // namespace
}  // namespace strata::testing_expressions
