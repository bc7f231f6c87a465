// TExpressionGrammar: one parse of an expression, by recursive descent over the tokens, one
// function a level of the grammar (OR, AND, NOT, comparison, sum, product, factor, primary)
// and one for the arguments of each function. Each function starts on the first token of its
// construct and leaves the tokenizer on the first token after it, so parsing stops cleanly at
// the first token that cannot continue the expression.
//
// The trees it builds have the shapes ExpToken.h lists.
//
// Limits: the checks, the preparation and the evaluator walk trees recursively, so a parse
// refuses more than MaxOperators operators or MaxNesting levels of parentheses and function
// arguments ("Too many operators or levels of nesting in "), which keeps every walk's depth
// far inside a thread's stack whatever text a user types.
#pragma once

#include "engine/expressions/ExpressionTokenizer.h"
#include "engine/expressions/Expressions.h"

#include <string_view>

namespace strata {

class TExpressionGrammar {
public:
    TExpressionGrammar(TExpressionTokenizer& tokens, const TExpressionErrors& errors, TParseModifiers modifiers)
        : Tokens(tokens), Errors(errors), Modifiers(modifiers) {}

    TExpTokenPtr ParseOr();

private:
    static constexpr int MaxOperators = 2000;  // a tree at most this deep needs well under 1 MB of stack to walk
    static constexpr int MaxNesting = 200;     // parentheses and functions: 8 parse frames each

    // Counts an operator node about to be made; raises beyond the limit.
    void CountOperator();
    // Enters a parenthesis or a function's arguments; raises beyond the limit.
    void EnterNesting();
    TExpTokenPtr ParseNested();

    TExpTokenPtr ParseAnd();
    TExpTokenPtr ParseNot();
    TExpTokenPtr ParseComparison();
    TExpTokenPtr ParseExtendedPredicate(TExpTokenPtr value);
    TExpTokenPtr ParseInList(TExpTokenPtr value, bool negated);
    TExpTokenPtr ParseSum();
    TExpTokenPtr ParseProduct();
    TExpTokenPtr ParseFactor();
    TExpTokenPtr ParsePrimary();
    TExpTokenPtr ParseNumber();
    TExpTokenPtr ParseCharacterConstant();
    TExpTokenPtr ParseSymbol();
    TExpTokenPtr ParseField(std::string_view name, std::string_view text);

    // ParserFunctions.cpp: a function whose name is the current token.
    TExpTokenPtr ParseFunction(TExpOperator operation);
    void ParseCastType(TExpToken& cast);
    std::int64_t ParseTypeSize(std::string_view type, std::string_view what);

    // Raises the fixed text with the current token when the current token is not `symbol`
    // (or the keyword), else moves past it.
    void Expect(std::string_view symbol, std::string_view fixedText);
    void ExpectKeyword(std::string_view keyword, std::string_view fixedText);
    [[noreturn]] void Fail(std::string_view fixedText);

    TExpressionTokenizer& Tokens;
    const TExpressionErrors& Errors;
    TParseModifiers Modifiers;
    int Operators = 0;
    int Nesting = 0;
};

// Node builders shared by the grammar's files.
TExpTokenPtr MakeNode(TExpNodeClass nodeClass, TExpOperator operation, std::string_view text);
TExpTokenPtr MakeUnary(TExpOperator operation, std::string_view text, TExpTokenPtr operand);
TExpTokenPtr MakeBinary(TExpNodeClass nodeClass, TExpOperator operation, std::string_view text, TExpTokenPtr left,
                        TExpTokenPtr right);

}  // namespace strata
