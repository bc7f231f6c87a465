// TExpressionTokenizer: splits an expression's text into tokens, one at a time.
//
// States: before the first Next() the current token is End; each Next() moves to the token
// after the blanks (bytes up to 32) and /* comments */ that follow the current one, and
// stays on End at the end of the text. A token is a symbol (a letter, '_' or a byte from
// 128, then also digits), a [bracketed name], a 'quoted' or "quoted" string (a doubled quote
// stands for one), a #character constant, an integer, a floating-point number, one of the
// two-character operators <= >= <>, or any other single character. An unterminated comment,
// string or name raises the expression error.
#pragma once

#include "engine/expressions/Expressions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace strata {

enum class TTokenKind : std::uint8_t { End, Symbol, Name, String, Character, Integer, Float, Other };

struct TExpressionToken {
    TTokenKind Kind = TTokenKind::End;
    std::string_view Text;  // as written, quotes and brackets included
    std::string Value;      // a string's characters, a name's text inside the brackets
    std::size_t Start = 0;
};

class TExpressionTokenizer {
public:
    explicit TExpressionTokenizer(const TExpressionErrors& errors) : Errors(errors) {}
    TExpressionTokenizer(const TExpressionTokenizer&) = delete;
    TExpressionTokenizer& operator=(const TExpressionTokenizer&) = delete;

    void SetText(std::string_view text);
    void Next();
    const TExpressionToken& Current() const { return Token; }
    // The token after the current one, without moving.
    TExpressionToken Peek() const;

    bool IsEnd() const { return Token.Kind == TTokenKind::End; }
    // A symbol spelt as the keyword, in any case.
    bool IsKeyword(std::string_view keyword) const { return IsKeyword(Token, keyword); }
    static bool IsKeyword(const TExpressionToken& token, std::string_view keyword);
    // An operator or punctuation token spelt exactly so.
    bool Is(std::string_view symbol) const { return Token.Kind == TTokenKind::Other && Token.Text == symbol; }

private:
    // Reads the token that starts at `position` into `token`; returns the position after it.
    std::size_t Read(std::size_t position, TExpressionToken& token) const;
    std::size_t SkipBlanksAndComments(std::size_t position) const;
    std::size_t ReadQuoted(std::size_t position, TExpressionToken& token) const;
    std::size_t ReadNumber(std::size_t position, TExpressionToken& token) const;

    const TExpressionErrors& Errors;
    std::string Text;
    std::size_t Position = 0;  // where the token after the current one is looked for
    TExpressionToken Token;
};

}  // namespace strata
