// The functions' arguments and CAST's data types. Arguments are stored in the order written:
//   UPPER, LOWER, LENGTH, ABS   (x)
//   SUBSTRING                   (x, start [, length])
//   REPLACE                     (search, replacement, x)
//   POS, OCCURS                 (search, x)
//   TRIM                        (character, x); the operator says which end
//   CAST                        (x); the target type is the node's
//   EXTRACT                     (x); the operator says which part
//   IF                          (condition, then, else)
//   ROUND                       (x, places); places 0 when TO is left out
//   TEXTSEARCH, TEXTOCCURS      (words, field)
// An argument that IN follows is a sum, so that its IN is not taken for the IN predicate. A
// function counts as a level of nesting.
#include "engine/expressions/ExpressionErrors.h"
#include "engine/expressions/ExpressionGrammar.h"
#include "engine/expressions/ExpressionValues.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/format/ValueLiterals.h"
#include "support/EngineText.h"
#include "support/FieldTypes.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace strata {

namespace {

// ASCII upper case, used to compare keywords and to name the function in error messages whatever
// case it was written in.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = AsciiUpperCase(c);
    return upper;
}

struct TKeywordOperator {
    std::string_view Keyword;
    TExpOperator Operation;
};

// TRIM's end keywords, tried in this order against the token after "TRIM(".
constexpr std::array TrimModes{TKeywordOperator{"LEADING", eoTRIMLEADING}, TKeywordOperator{"TRAILING", eoTRIMTRAILING},
                               TKeywordOperator{"BOTH", eoTRIMBOTH}};

constexpr std::array ExtractParts{
    TKeywordOperator{"YEAR", eoEXTRACTYEAR},   TKeywordOperator{"MONTH", eoEXTRACTMONTH},
    TKeywordOperator{"WEEK", eoEXTRACTWEEK},   TKeywordOperator{"DAY", eoEXTRACTDAY},
    TKeywordOperator{"DAYOFWEEK", eoEXTRACTDAYOFWEEK}, TKeywordOperator{"HOUR", eoEXTRACTHOUR},
    TKeywordOperator{"MINUTE", eoEXTRACTMINUTE}, TKeywordOperator{"SECOND", eoEXTRACTSECOND},
};

struct TSimpleType {
    std::string_view Keyword;
    std::uint8_t DataType;
    std::uint8_t SubType;
};

// CAST target types that take no size. INT and INTEGER both map to dtInteger, AUTOINC is an
// integer with the autoincrement subtype, and MONEY is a float with the money subtype.
constexpr std::array SimpleTypes{
    TSimpleType{"SMALLINT", dtSmallInt, stNone}, TSimpleType{"WORD", dtWord, stNone},
    TSimpleType{"INTEGER", dtInteger, stNone},   TSimpleType{"INT", dtInteger, stNone},
    TSimpleType{"AUTOINC", dtInteger, stAutoInc}, TSimpleType{"LARGEINT", dtLargeInt, stNone},
    TSimpleType{"MONEY", dtFloat, stMoney},      TSimpleType{"DATE", dtDate, stNone},
    TSimpleType{"TIME", dtTime, stNone},         TSimpleType{"TIMESTAMP", dtTimeStamp, stNone},
    TSimpleType{"BOOLEAN", dtBoolean, stNone},
};

// BLOB(n, t) numbers the BLOB subtypes in their order: 1 memo, 2 binary, ... 7 typed binary.
constexpr std::uint8_t BlobSubTypeBase = stMemo - 1;
// The largest BLOB type number CAST accepts; numbers run from 1 (memo) up to this.
constexpr std::int64_t MaxBlobTypeNumber = stTypedBinary - BlobSubTypeBase;

// Precision and scale can be parsed up to int32 max minus one, so they are clamped into a byte:
// DECIMAL(300, 2) keeps precision 255. ParseTypeSize's lower bound of 0 keeps values non-negative.
std::uint8_t ToByte(std::int64_t value) { return static_cast<std::uint8_t>(std::min<std::int64_t>(value, 255)); }

}  // namespace

// Entered with the function keyword as the current token. For TRIM and EXTRACT, `operation`
// arrives as eoTRIMBOTH or eoEXTRACTYEAR and is replaced by the operator its keyword names. The
// node enters one level of nesting, which is left again just before returning.
TExpTokenPtr TExpressionGrammar::ParseFunction(TExpOperator operation) {
    // Taken before the token advances, so every message below names the function as written,
    // upper-cased.
    const std::string name = Upper(Tokens.Current().Text);
    CountOperator();
    EnterNesting();
    TExpTokenPtr node = MakeNode(enFUNC, operation, name);
    std::vector<TExpTokenPtr>& arguments = node->Arguments;
    Tokens.Next();
    Expect("(", "Left parentheses expected after " + name + " keyword, instead found '");
    // Builds the "expected" messages, e.g. "FROM keyword expected after first SUBSTRING function
    // argument, instead found '".
    const auto expectedAfter = [&](std::string_view keyword, std::string_view which) {
        return std::string(keyword) + " keyword expected after " + std::string(which) + " " + name +
               " function argument, instead found '";
    };

    // Only affects the closing-parenthesis message: "argument" or "arguments".
    bool plural = true;  // the right parenthesis follows "arguments"
    switch (operation) {
        case eoSUBSTRING:
            arguments.push_back(ParseOr());
            ExpectKeyword("FROM", expectedAfter("FROM", "first"));
            arguments.push_back(ParseOr());
            if (Tokens.IsKeyword("FOR")) {
                Tokens.Next();
                arguments.push_back(ParseOr());
            }
            break;
        case eoREPLACE:
            // ParseSum stops below comparisons, so the IN after the second argument is left for
            // ExpectKeyword instead of being parsed as an IN predicate.
            arguments.push_back(ParseSum());
            ExpectKeyword("WITH", expectedAfter("WITH", "first"));
            arguments.push_back(ParseSum());
            ExpectKeyword("IN", expectedAfter("IN", "second"));
            arguments.push_back(ParseOr());
            break;
        case eoPOS:
        case eoOCCURS:
        case eoTEXTSEARCH:
        case eoTEXTOCCURS:
            // TEXTSEARCH and TEXTOCCURS take two arguments but their message says "argument".
            plural = operation == eoPOS || operation == eoOCCURS;
            arguments.push_back(ParseSum());
            ExpectKeyword("IN", expectedAfter("IN", "first"));
            arguments.push_back(ParseOr());
            break;
        // TRIM(LEADING '0' FROM Code) becomes eoTRIMLEADING with arguments '0', Code; the end
        // keyword is required.
        case eoTRIMBOTH: {
            const auto mode = std::find_if(TrimModes.begin(), TrimModes.end(),
                                           [&](const TKeywordOperator& m) { return Tokens.IsKeyword(m.Keyword); });
            if (mode == TrimModes.end())
                Fail("LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead found '");
            node->Operator = mode->Operation;
            Tokens.Next();
            arguments.push_back(ParseOr());
            ExpectKeyword("FROM", expectedAfter("FROM", "second"));
            arguments.push_back(ParseOr());
            break;
        }
        case eoCAST:
            arguments.push_back(ParseOr());
            ExpectKeyword("AS", expectedAfter("AS", "first"));
            // The target type is written onto the CAST node itself; the node keeps the single
            // argument x.
            ParseCastType(*node);
            break;
        // EXTRACT(MONTH FROM Born) becomes eoEXTRACTMONTH with Born as its only argument.
        case eoEXTRACTYEAR: {
            const auto part = std::find_if(ExtractParts.begin(), ExtractParts.end(),
                                           [&](const TKeywordOperator& p) { return Tokens.IsKeyword(p.Keyword); });
            if (part == ExtractParts.end()) {
                Fail("YEAR, MONTH, WEEK, DAY, DAYOFWEEK, HOUR, MINUTE, or SECOND keyword expected after EXTRACT "
                     "keyword, instead found '");
            }
            node->Operator = part->Operation;
            Tokens.Next();
            ExpectKeyword("FROM", expectedAfter("FROM", "second"));
            arguments.push_back(ParseOr());
            break;
        }
        case eoIF:
            arguments.push_back(ParseOr());
            ExpectKeyword("THEN", expectedAfter("THEN", "first"));
            arguments.push_back(ParseOr());
            ExpectKeyword("ELSE", expectedAfter("ELSE", "second"));
            arguments.push_back(ParseOr());
            break;
        // When TO is left out, a constant 0 is supplied, so ROUND always carries two arguments:
        // ROUND(Price) is ROUND(Price TO 0).
        case eoROUND:
            arguments.push_back(ParseOr());
            if (Tokens.IsKeyword("TO")) {
                Tokens.Next();
                arguments.push_back(ParseOr());
            } else {
                TExpTokenPtr places = MakeNode(enCONST, eoCONST, "0");
                SetInteger(*places, dtInteger, 0);
                arguments.push_back(std::move(places));
            }
            break;
        default:  // UPPER, LOWER, LENGTH, ABS
            plural = false;
            arguments.push_back(ParseOr());
            break;
    }
    Expect(")", "Right parentheses expected after " + name + " function argument" + (plural ? "s" : "") +
                    ", instead found '");
    // Matches EnterNesting above, so a function counts as one level.
    --Nesting;
    return node;
}

// Accepts only an integer token in 0 to int32 max minus one. The missing one leaves room for the
// terminator that a string length gets, so length + 1 still fits DataSize.
std::int64_t TExpressionGrammar::ParseTypeSize(std::string_view type, std::string_view what) {
    const std::optional<std::int64_t> value =
        Tokens.Current().Kind == TTokenKind::Integer
            ? ParseIntegerLiteral(Tokens.Current().Text, 0, std::numeric_limits<std::int32_t>::max() - 1)
            : std::nullopt;
    if (!value) Fail("Integer " + std::string(what) + " expected for " + std::string(type) + " data type, instead found '");
    Tokens.Next();
    return *value;
}

void TExpressionGrammar::ParseCastType(TExpToken& cast) {
    // Only a symbol can be a type keyword; a number or string fails here with the same message as
    // an unknown keyword.
    if (Tokens.Current().Kind != TTokenKind::Symbol) Fail("SQL data type keyword expected, instead found '");
    const std::string type = Upper(Tokens.Current().Text);
    for (const TSimpleType& simple : SimpleTypes) {
        if (type != simple.Keyword) continue;
        Tokens.Next();
        cast.DataType = simple.DataType;
        cast.SubType = simple.SubType;
        cast.DataSize = FixedValueSize(simple.DataType);
        return;
    }
    // Types not in SimpleTypes take sizes: DECIMAL, NUMERIC and FLOAT take precision and scale;
    // CHARACTER, CHAR, VARCHAR and BYTES take a length; BLOB takes a length and a type.
    const bool isDecimal = type == "DECIMAL" || type == "NUMERIC";
    const bool isText = type == "CHARACTER" || type == "CHAR" || type == "VARCHAR";
    if (!isDecimal && !isText && type != "FLOAT" && type != "BYTES" && type != "BLOB")
        Fail("SQL data type keyword expected, instead found '");
    Tokens.Next();

    const std::string leftParenthesis = "Left parentheses expected after " + type + " data type, instead found '";
    // CAST(x AS DECIMAL(10, 2)) gives dtBcd with Precision 10 and Scale 2. A bare FLOAT gives
    // dtFloat with no precision, but FLOAT followed by "(" must supply both.
    if (isDecimal || type == "FLOAT") {
        cast.DataType = isDecimal ? dtBcd : dtFloat;
        cast.DataSize = FixedValueSize(cast.DataType);
        if (type == "FLOAT" && !Tokens.Is("(")) return;  // a float needs no precision
        Expect("(", leftParenthesis);
        cast.Precision = ToByte(ParseTypeSize(type, "precision"));
        Expect(",", "Comma expected after " + type + " precision, instead found '");
        cast.Scale = ToByte(ParseTypeSize(type, "scale"));
        Expect(")", "Right parentheses expected after " + type + " scale, instead found '");
        return;
    }
    Expect("(", leftParenthesis);
    const std::int64_t length = ParseTypeSize(type, "length");
    if (type == "BLOB") {
        Expect(",", "Comma expected after BLOB length, instead found '");
        const std::int64_t blobType = ParseTypeSize(type, "type");
        cast.DataType = dtBlob;
        // A BLOB type number outside 1 to MaxBlobTypeNumber gives stNone rather than an error.
        // BLOB(0, 1) gives BlobSubTypeBase + 1, which is stMemo.
        cast.SubType = blobType >= 1 && blobType <= MaxBlobTypeNumber ? static_cast<std::uint8_t>(BlobSubTypeBase + blobType) : stNone;
        cast.DataSize = static_cast<std::int32_t>(length);
        Expect(")", "Right parentheses expected after BLOB type, instead found '");
        return;
    }
    cast.DataType = isText ? dtString : dtBytes;
    // A string's DataSize counts its terminating zero, as ExpressionValues requires: CHAR(10)
    // gives DataSize 11, while BYTES(10) gives 10.
    cast.DataSize = static_cast<std::int32_t>(isText ? length + 1 : length);
    Expect(")", "Right parentheses expected after " + type + " length, instead found '");
}

}  // namespace strata
