// TExpressionParser and the grammar's levels from OR down to the primaries; the functions'
// arguments are in ParserFunctions.cpp.
#include "engine/expressions/ExpressionErrors.h"
#include "engine/expressions/ExpressionGrammar.h"
#include "engine/expressions/ExpressionValues.h"
#include "engine/expressions/ValueConversion.h"
#include "engine/format/FieldLiterals.h"
#include "engine/format/FieldTypeTraits.h"
#include "engine/format/FieldValues.h"
#include "support/FieldTypes.h"

#include <array>
#include <charconv>
#include <utility>

namespace strata {

// The tokenizer sits behind the parser's State pointer. It moves through the expression text
// across SetExpression, NextToken and ParseExpression1.
struct TExpressionParser::TState {
    explicit TState(const TExpressionErrors& errors) : Tokens(errors) {}
    TExpressionTokenizer Tokens;
};

TExpressionParser::TExpressionParser(TExpressionErrors errors) : Errors(std::move(errors)) {
    // The tokenizer is given the member Errors, not the argument that was just moved from. That is
    // why State is built in the body, after Errors is initialised.
    State = std::make_unique<TState>(Errors);
}

TExpressionParser::~TExpressionParser() = default;

void TExpressionParser::SetExpression(std::string_view text) { State->Tokens.SetText(text); }

void TExpressionParser::NextToken() { State->Tokens.Next(); }

// A new grammar is made for each call, so the operator and nesting counts start at zero for every
// expression. With no tokens left the result is null.
TExpTokenPtr TExpressionParser::ParseExpression1(TParseModifiers modifiers) {
    if (State->Tokens.IsEnd()) return nullptr;
    return TExpressionGrammar(State->Tokens, Errors, modifiers).ParseOr();
}

namespace {

struct TFunctionName {
    std::string_view Name;
    TExpOperator Operation;
};

// EXTRACT and TRIM have one entry each, with eoEXTRACTYEAR and eoTRIMBOTH as the operator passed
// to ParseFunction.
constexpr std::array FunctionNames{
    TFunctionName{"UPPER", eoUPPER},           TFunctionName{"LOWER", eoLOWER},
    TFunctionName{"LENGTH", eoLENGTH},         TFunctionName{"SUBSTRING", eoSUBSTRING},
    TFunctionName{"REPLACE", eoREPLACE},       TFunctionName{"POS", eoPOS},
    TFunctionName{"OCCURS", eoOCCURS},         TFunctionName{"TRIM", eoTRIMBOTH},
    TFunctionName{"CAST", eoCAST},             TFunctionName{"EXTRACT", eoEXTRACTYEAR},
    TFunctionName{"IF", eoIF},                 TFunctionName{"ABS", eoABS},
    TFunctionName{"ROUND", eoROUND},           TFunctionName{"TEXTSEARCH", eoTEXTSEARCH},
    TFunctionName{"TEXTOCCURS", eoTEXTOCCURS},
};

// These names are matched only to give a clearer error when one of them is followed by "(".
constexpr std::array<std::string_view, 6> AggregateNames{"SUM", "RUNSUM", "AVG", "MIN", "MAX", "COUNT"};

struct TComparisonOperator {
    std::string_view Symbol;
    TExpOperator Operation;
};

// These are tried in order, and the first symbol the current token equals gives the comparison's
// operator and text.
constexpr std::array ComparisonOperators{
    TComparisonOperator{"=", eoEQ}, TComparisonOperator{"<>", eoNE}, TComparisonOperator{"<", eoLT},
    TComparisonOperator{"<=", eoLE}, TComparisonOperator{">", eoGT}, TComparisonOperator{">=", eoGE},
};

constexpr std::uint64_t MaxCharacterConstant = 255;  // the last character of a single-byte code page

}  // namespace

// Text keeps the expression's wording for the node.
TExpTokenPtr MakeNode(TExpNodeClass nodeClass, TExpOperator operation, std::string_view text) {
    TExpTokenPtr node = GetNewExpTokenInstance();
    node->NodeClass = nodeClass;
    node->Operator = operation;
    node->Text.assign(text);
    return node;
}

TExpTokenPtr MakeUnary(TExpOperator operation, std::string_view text, TExpTokenPtr operand) {
    TExpTokenPtr node = MakeNode(enUNARY, operation, text);
    node->Left = std::move(operand);
    return node;
}

TExpTokenPtr MakeBinary(TExpNodeClass nodeClass, TExpOperator operation, std::string_view text, TExpTokenPtr left,
                        TExpTokenPtr right) {
    TExpTokenPtr node = MakeNode(nodeClass, operation, text);
    node->Left = std::move(left);
    node->Right = std::move(right);
    return node;
}

// The message is the fixed text followed by the current token's text, and the call never returns.
void TExpressionGrammar::Fail(std::string_view fixedText) {
    RaiseExpressionError(Errors, fixedText, Tokens.Current().Text);
}

void TExpressionGrammar::Expect(std::string_view symbol, std::string_view fixedText) {
    if (!Tokens.Is(symbol)) Fail(fixedText);
    Tokens.Next();
}

void TExpressionGrammar::ExpectKeyword(std::string_view keyword, std::string_view fixedText) {
    if (!Tokens.IsKeyword(keyword)) Fail(fixedText);
    Tokens.Next();
}

// Operators are counted before each node is made. The 2001st operator raises before the tree grows
// any further.
void TExpressionGrammar::CountOperator() {
    if (++Operators > MaxOperators) RaiseExpressionError(Errors, "Too many operators or levels of nesting in ");
}

void TExpressionGrammar::EnterNesting() {
    if (++Nesting > MaxNesting) RaiseExpressionError(Errors, "Too many operators or levels of nesting in ");
}

// Nesting is decremented on return, so it measures depth, not a total: "(a) + (b)" reaches only 1.
// A raise leaves the count high, but that grammar is then discarded.
TExpTokenPtr TExpressionGrammar::ParseNested() {
    EnterNesting();
    TExpTokenPtr inner = ParseOr();
    --Nesting;
    return inner;
}

// Left-associative: "a OR b OR c" becomes (a OR b) OR c. AND binds tighter because each operand
// comes from ParseAnd.
TExpTokenPtr TExpressionGrammar::ParseOr() {
    TExpTokenPtr left = ParseAnd();
    while (Tokens.IsKeyword("OR")) {
        const std::string_view text = Tokens.Current().Text;
        CountOperator();
        Tokens.Next();
        left = MakeBinary(enBINARY, eoOR, text, std::move(left), ParseAnd());
    }
    return left;
}

TExpTokenPtr TExpressionGrammar::ParseAnd() {
    TExpTokenPtr left = ParseNot();
    while (Tokens.IsKeyword("AND")) {
        const std::string_view text = Tokens.Current().Text;
        CountOperator();
        Tokens.Next();
        left = MakeBinary(enBINARY, eoAND, text, std::move(left), ParseNot());
    }
    return left;
}

// NOT applies to a single comparison, so "NOT a = b" is NOT (a = b), and "NOT a AND b" is (NOT a)
// AND b.
TExpTokenPtr TExpressionGrammar::ParseNot() {
    if (!Tokens.IsKeyword("NOT")) return ParseComparison();
    const std::string_view text = Tokens.Current().Text;
    CountOperator();
    Tokens.Next();
    return MakeUnary(eoNOT, text, ParseComparison());
}

// At most one comparison is taken. In "a = b = c" the parse stops with the second "=" still
// current. A token that is not an operator character may instead begin an extended predicate.
TExpTokenPtr TExpressionGrammar::ParseComparison() {
    TExpTokenPtr left = ParseSum();
    if (Tokens.Current().Kind == TTokenKind::Other) {
        for (const TComparisonOperator& comparison : ComparisonOperators) {
            if (!Tokens.Is(comparison.Symbol)) continue;
            CountOperator();
            Tokens.Next();
            return MakeBinary(enBINARY, comparison.Operation, comparison.Symbol, std::move(left), ParseSum());
        }
        return left;
    }
    return ParseExtendedPredicate(std::move(left));
}

// A NOT begins a predicate here only when BETWEEN, LIKE or IN follows. Peek looks ahead without
// consuming it, so otherwise the NOT stays current for the caller. IS takes its NOT after the
// keyword instead.
TExpTokenPtr TExpressionGrammar::ParseExtendedPredicate(TExpTokenPtr value) {
    bool negated = false;
    if (Tokens.IsKeyword("NOT")) {
        const TExpressionToken next = Tokens.Peek();
        if (!TExpressionTokenizer::IsKeyword(next, "BETWEEN") && !TExpressionTokenizer::IsKeyword(next, "LIKE") &&
            !TExpressionTokenizer::IsKeyword(next, "IN"))
            return value;
        negated = true;
    } else if (!Tokens.IsKeyword("BETWEEN") && !Tokens.IsKeyword("LIKE") && !Tokens.IsKeyword("IN") &&
               !Tokens.IsKeyword("IS")) {
        return value;
    }
    // Permission is checked only once a predicate has been recognised, so expressions without one
    // are unaffected by the modifier.
    if ((Modifiers & pmAllowExtPredicates) == 0)
        Fail("Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in ");
    if (negated) Tokens.Next();
    CountOperator();

    if (Tokens.IsKeyword("BETWEEN")) {
        Tokens.Next();
        // The tested value goes in Left, and the low and high bounds go in Arguments. The AND is
        // taken here because a sum never includes AND, so "a BETWEEN 1 AND 2 AND b" is (a BETWEEN
        // 1 AND 2) AND b.
        TExpTokenPtr node = MakeNode(enEXTBINARY, negated ? eoNOTBETWEEN : eoBETWEEN, negated ? "NOT BETWEEN" : "BETWEEN");
        node->Left = std::move(value);
        node->Arguments.push_back(ParseSum());
        ExpectKeyword("AND", negated ? "Expected AND operator in NOT BETWEEN operator, instead found '"
                                     : "Expected AND operator in BETWEEN operator, instead found '");
        node->Arguments.push_back(ParseSum());
        return node;
    }
    if (Tokens.IsKeyword("LIKE")) {
        Tokens.Next();
        return MakeBinary(enEXTBINARY, negated ? eoNOTLIKE : eoLIKE, negated ? "NOT LIKE" : "LIKE", std::move(value),
                          ParseSum());
    }
    if (Tokens.IsKeyword("IN")) return ParseInList(std::move(value), negated);

    // IS, optionally followed by NOT, and then NULL, which is required. IS NOT NULL becomes
    // eoNOTBLANK and IS NULL becomes eoISBLANK.
    Tokens.Next();  // IS
    bool notNull = false;
    if (Tokens.IsKeyword("NOT")) {
        notNull = true;
        Tokens.Next();
    }
    ExpectKeyword("NULL", "Unknown or unexpected symbol '");
    return MakeUnary(notNull ? eoNOTBLANK : eoISBLANK, notNull ? "IS NOT NULL" : "IS NULL", std::move(value));
}

// "x IN (1, 2, 3)" puts x in Left and 1, 2, 3 in Arguments. Each item is a sum, so "x IN (a = b)"
// stops at "=" and fails the check for ")". A sub-select and an empty list are both refused.
TExpTokenPtr TExpressionGrammar::ParseInList(TExpTokenPtr value, bool negated) {
    Tokens.Next();  // IN
    Expect("(", negated ? "Expected left parentheses for NOT IN operator, instead found '"
                        : "Expected left parentheses for IN operator, instead found '");
    if (Tokens.IsKeyword("SELECT")) Fail("Sub-select queries are not allowed in ");
    if (Tokens.Is(")") || Tokens.IsEnd()) {
        Fail(negated ? "You must provide at least one value as an operand of the NOT IN operator  in "
                     : "You must provide at least one value as an operand of the IN operator  in ");
    }
    TExpTokenPtr node = MakeNode(enEXTBINARY, negated ? eoNOTIN : eoIN, negated ? "NOT IN" : "IN");
    node->Left = std::move(value);
    node->Arguments.push_back(ParseSum());
    while (Tokens.Is(",")) {
        Tokens.Next();
        node->Arguments.push_back(ParseSum());
    }
    Expect(")", negated ? "Expected right parentheses after NOT IN operator, instead found '"
                        : "Expected right parentheses after IN operator, instead found '");
    return node;
}

// Left-associative: "a - b - c" is (a - b) - c. Concatenation is two "|" tokens in a row, and it
// makes the same eoADD node as "+", with the text "||".
TExpTokenPtr TExpressionGrammar::ParseSum() {
    TExpTokenPtr left = ParseProduct();
    for (;;) {
        if (Tokens.Is("+") || Tokens.Is("-")) {
            const bool add = Tokens.Is("+");
            CountOperator();
            Tokens.Next();
            left = MakeBinary(enBINARY, add ? eoADD : eoSUB, add ? "+" : "-", std::move(left), ParseProduct());
        } else if (Tokens.Is("|")) {
            CountOperator();
            Tokens.Next();
            Expect("|", "Second concatenation symbol '|' expected after first concatentation symbol, instead found '");
            left = MakeBinary(enBINARY, eoADD, "||", std::move(left), ParseProduct());
        } else {
            return left;
        }
    }
}

// Left-associative, and tighter than a sum: "a + b * c" is a + (b * c).
TExpTokenPtr TExpressionGrammar::ParseProduct() {
    TExpTokenPtr left = ParseFactor();
    while (Tokens.Is("*") || Tokens.Is("/")) {
        const bool multiply = Tokens.Is("*");
        CountOperator();
        Tokens.Next();
        left = MakeBinary(enBINARY, multiply ? eoMUL : eoDIV, multiply ? "*" : "/", std::move(left), ParseFactor());
    }
    return left;
}

// The sign binds to its primary only, so "-a * b" is (-a) * b.
TExpTokenPtr TExpressionGrammar::ParseFactor() {
    if (Tokens.Is("+") || Tokens.Is("-")) {
        const bool plus = Tokens.Is("+");
        CountOperator();
        Tokens.Next();
        return MakeUnary(plus ? eoPLUS : eoMINUS, plus ? "+" : "-", ParsePrimary());
    }
    return ParsePrimary();
}

// A string token's Value becomes a text constant, and a name token's Value becomes the field's
// name. Other kinds are checked below for parentheses and for symbols refused with their own
// message.
TExpTokenPtr TExpressionGrammar::ParsePrimary() {
    const TExpressionToken& token = Tokens.Current();
    switch (token.Kind) {
        case TTokenKind::String: {
            TExpTokenPtr node = MakeNode(enCONST, eoCONST, token.Value);
            SetText(*node, token.Value);
            Tokens.Next();
            return node;
        }
        case TTokenKind::Character: return ParseCharacterConstant();
        case TTokenKind::Integer:
        case TTokenKind::Float: return ParseNumber();
        case TTokenKind::Name: {
            const std::string name = token.Value;
            return ParseField(name, name);
        }
        case TTokenKind::Symbol: return ParseSymbol();
        default: break;
    }
    // A parenthesised expression counts one level of nesting. The parentheses leave no node of
    // their own.
    if (Tokens.Is("(")) {
        Tokens.Next();
        if (Tokens.IsKeyword("SELECT")) Fail("Sub-select queries are not allowed in ");
        TExpTokenPtr inner = ParseNested();
        Expect(")", "Right parentheses expected, instead found '");
        return inner;
    }
    if (Tokens.Is("?") || Tokens.Is(":")) Fail("Parameters are not allowed in ");
    if (Tokens.Is("*")) Fail("* (all columns) symbol is not allowed in ");
    Fail("Unknown or unexpected symbol '");
}

TExpTokenPtr TExpressionGrammar::ParseNumber() {
    const TExpressionToken& token = Tokens.Current();
    TExpTokenPtr node = MakeNode(enCONST, eoCONST, token.Text);
    // Integers beyond 64 bits are taken as floating-point numbers, as their digits allow.
    if (!TextToNumber(token.Text, *node, nullptr))
        RaiseExpressionError(Errors, std::string(token.Text) + " is not a valid number in ");
    Tokens.Next();
    return node;
}

// The token is "#" followed by digits. "#65" becomes a one-character text constant whose byte has
// code 65, and "#300" fails.
TExpTokenPtr TExpressionGrammar::ParseCharacterConstant() {
    const TExpressionToken& token = Tokens.Current();
    const std::string_view digits = token.Text.substr(1);
    std::uint64_t code = 0;
    // The tokenizer gave digits only: the one way to fail is a number too large.
    const std::errc error = std::from_chars(digits.data(), digits.data() + digits.size(), code).ec;
    if (error != std::errc{} || code > MaxCharacterConstant)
        Fail("Character constants (#) must be within the range of 0 to 255 in ");
    TExpTokenPtr node = MakeNode(enCONST, eoCONST, token.Text);
    const char character = static_cast<char>(code);
    SetText(*node, std::string_view(&character, 1));
    Tokens.Next();
    return node;
}

// TRUE, FALSE, NULL and the CURRENT_ keywords become constants. Function names go to
// ParseFunction, and any other symbol is read as a field.
TExpTokenPtr TExpressionGrammar::ParseSymbol() {
    const TExpressionToken& token = Tokens.Current();
    const std::string text(token.Text);
    if (Tokens.IsKeyword("TRUE") || Tokens.IsKeyword("FALSE")) {
        TExpTokenPtr node = MakeNode(enCONST, eoCONST, text);
        SetBoolean(*node, Tokens.IsKeyword("TRUE"));
        Tokens.Next();
        return node;
    }
    if (Tokens.IsKeyword("NULL")) {
        TExpTokenPtr node = MakeNode(enCONST, eoCONST, text);
        SetNull(*node, dtNone);
        Tokens.Next();
        return node;
    }
    const bool isDate = Tokens.IsKeyword("CURRENT_DATE");
    const bool isTime = Tokens.IsKeyword("CURRENT_TIME");
    if (isDate || isTime || Tokens.IsKeyword("CURRENT_TIMESTAMP")) {
        // The current moment is read once, at parse time, so every record evaluated with this tree
        // sees the same date or time.
        const TLiteralNow now = LocalLiteralNow();
        TExpTokenPtr node = MakeNode(enCONST, eoCONST, text);
        if (isDate) {
            SetInteger(*node, dtDate, now.DayNumber);
        } else if (isTime) {
            SetInteger(*node, dtTime, now.MillisecondsOfDay);
        } else {
            SetFloat(*node, EncodeTimeStamp(now.DayNumber, now.MillisecondsOfDay), dtTimeStamp);
        }
        Tokens.Next();
        // An empty "()" is accepted after the keyword, so "CURRENT_DATE()" parses the same as
        // "CURRENT_DATE".
        if (Tokens.Is("(")) {
            Tokens.Next();
            Expect(")", "Right parentheses expected, instead found '");
        }
        return node;
    }

    // The functions' names are keywords: a field of such a name is written in brackets.
    for (const TFunctionName& function : FunctionNames)
        if (Tokens.IsKeyword(function.Name)) return ParseFunction(function.Operation);
    // A symbol followed by "(" that is not a known function is refused. Aggregate names get their
    // own message.
    if (Tokens.Peek().Kind == TTokenKind::Other && Tokens.Peek().Text == "(") {
        for (std::string_view aggregate : AggregateNames)
            if (Tokens.IsKeyword(aggregate)) Fail("Aggregate functions are not allowed in ");
        Fail("Unknown or unexpected function '");
    }
    return ParseField(text, text);
}

// "T.F" gives TableName T, FieldName F and Text "T.F". After the dot, a symbol contributes its
// Text, and a name or string contributes its Value.
TExpTokenPtr TExpressionGrammar::ParseField(std::string_view name, std::string_view text) {
    TExpTokenPtr node = MakeNode(enFIELD, eoFIELD, text);
    node->FieldName.assign(name);
    Tokens.Next();
    if (Tokens.Is(".")) {
        Tokens.Next();
        const TExpressionToken& part = Tokens.Current();
        if (part.Kind != TTokenKind::Symbol && part.Kind != TTokenKind::Name && part.Kind != TTokenKind::String)
            Fail("Symbol or string expression expected after table correlation name separator '.', instead found '");
        // The first part becomes the table name before FieldName is overwritten with the second
        // part.
        node->TableName = node->FieldName;
        node->FieldName = part.Kind == TTokenKind::Symbol ? std::string(part.Text) : part.Value;
        node->Text = node->TableName + "." + node->FieldName;
        Tokens.Next();
    }
    return node;
}

}  // namespace strata
