// Filter expressions over a record's fields: the parser that turns filter text into a tree,
// the checks that type a tree against a table's fields, the preparation that turns a checked
// tree into the one a filter keeps, and the evaluator that computes a tree's value on one
// record. The cursor's filters own the trees and call these; nothing here knows a cursor.
//
// Errors: every failure a text or a table can cause is an engine error (EStrataEngineError)
// with the caller's code (10051 for filters), the table name and a detail text saying what is
// wrong and where. Threads: all functions are reentrant; a tree belongs to one thread at a time.
#pragma once

#include "engine/expressions/ExpToken.h"
#include "support/errors/StrataErrors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace strata {

// Constructs a parser may accept beyond a filter's; filters are parsed with
// pmAllowExtPredicates only.
enum TParseModifier : std::uint8_t {
    pmAllowAggregates = 1,
    pmAllowAllFields = 2,
    pmAllowExtPredicates = 4,
    pmAllowParameters = 8,
    pmAllowSubSelects = 16,
};
using TParseModifiers = std::uint8_t;

// What a failure names: the code to raise, the table (directory and name) and the
// expression's description in messages ("filter expression").
struct TExpressionErrors {
    TErrorCode Code = 0;
    std::string Directory;
    std::string Table;
    std::string Description;
};

class TExpressionParser {
public:
    explicit TExpressionParser(TExpressionErrors errors);
    ~TExpressionParser();
    TExpressionParser(const TExpressionParser&) = delete;
    TExpressionParser& operator=(const TExpressionParser&) = delete;
    void SetExpression(std::string_view text);
    // Moves to the next token of the text.
    void NextToken();
    // The tree of the expression from the current token on; null for an empty text. Parsing
    // stops at the first token that cannot continue the expression.
    TExpTokenPtr ParseExpression1(TParseModifiers modifiers);

private:
    // The parser's own state (text, position, current token) is the implementation's.
    struct TState;
    std::unique_ptr<TState> State;
    TExpressionErrors Errors;
};

// Fills a field node's FieldNumber, DataType, SubType and DataSize (Precision and Scale for
// BCD) from the table's field named node.FieldName; false for an unknown name.
using TFieldResolver = std::function<bool(TExpToken& field)>;

// Resolves every field node, gives every node its result type and checks operand types;
// raises errors.Code with the reason. A caller wanting a boolean checks the root's DataType.
void VerifyExpressionToken(const TExpressionErrors& errors, const TFieldResolver& resolver, TExpToken& tree);

// The table's locale: string comparison, LIKE, UPPER and LOWER follow it.
struct TExpressionLocale {
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
};

// Fills a field node's Value and IsNull from the record buffer: the stored value bytes, a
// string's or memo's characters (a terminating zero is added when left out). The node it gets
// carries the field node's FieldNumber and type.
using TFieldProvider = std::function<void(std::span<const std::uint8_t> record, TExpToken& field)>;

// The tree a filter keeps, made from a checked one: constant operands evaluated once and
// converted to the other operand's type, string equalities turned into comparison nodes
// (case-insensitive, or partial for a constant ending in '*' unless noPartialCompare) and a
// LIKE of a plain prefix pattern ("An%") into a partial comparison. A constant that its
// field's type cannot hold as the same value (100000 met by a small integer, 2.5 by an
// integer, a timestamp with a time of day by a date) keeps its own type: it compares by value
// and never equals a value of the field. Malformed constant texts raise errors.Code with
// "'...' is not a valid date" (time, date and time, boolean, number).
TExpTokenPtr BuildNextFilterExpression(const TExpToken& tree, const TExpressionErrors& errors, bool noPartialCompare,
                                       bool caseInsensitive, const TExpressionLocale& locale);

// The tree's value on one record, as a constant node from the pool. Field nodes take their
// values from `provider`; without one a field node raises 11949.
TExpTokenPtr EvaluateExpressionToken(const TExpToken& tree, std::span<const std::uint8_t> record,
                                     const TFieldProvider& provider, const TExpressionLocale& locale);

// Whether the tree accepts the record: its value is a boolean true. Intermediate values live
// in nodes the calling thread keeps for the purpose, so a call allocates nothing once warm.
bool EvaluatesToTrue(const TExpToken& tree, std::span<const std::uint8_t> record, const TFieldProvider& provider,
                     const TExpressionLocale& locale);

// A string field's characters on the record, terminated, where they lie (or in a copy the
// reader keeps); nullptr for null.
using TFieldTextReader = std::function<const char*(std::span<const std::uint8_t> record, const TExpToken& field)>;

// EvaluatesToTrue's answer for a tree of comparisons of string fields (on the left) with
// string constants, joined by AND, OR and NOT, read through `text` without copying a value;
// nothing for a tree with any other node. The commonest filters (a locate among them) are of
// this form, and are judged on every record.
std::optional<bool> JudgeTextComparisons(const TExpToken& tree, std::span<const std::uint8_t> record,
                                         const TFieldTextReader& text, const TExpressionLocale& locale);

}  // namespace strata
