/*
 * Splits a stored copy of an expression's text into tokens on demand. Next reads the token at
 * Position into Token and moves Position past it, while Peek runs the same Read from Position into
 * a separate token and leaves the state alone. Read skips blanks and comments, picks the token
 * kind by its first byte, and hands strings and numbers to ReadQuoted and ReadNumber. SetText must
 * come first, and every token's Text is a view into the copied text, so it stays valid only until
 * the next SetText.
 */
#include "engine/expressions/ExpressionTokenizer.h"

#include "engine/expressions/ExpressionErrors.h"
#include "engine/format/FieldDefinitionRules.h"
#include "support/EngineText.h"

namespace strata {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A symbol starts as a field name may start; after that byte 255 is a letter too, as it is
// in the Cyrillic code page ('я'), which field names of this program's tables contain.
bool IsSymbolStart(char c) { return IsNameStartCharacter(c); }

bool IsSymbolPart(char c) { return IsSymbolStart(c) || IsDigit(c) || static_cast<unsigned char>(c) == 255; }

}  // namespace

// Copies the text, so the caller's buffer may go away afterwards; the current token goes back to
// End, so IsEnd holds until the first Next.
void TExpressionTokenizer::SetText(std::string_view text) {
    Text.assign(text);
    Position = 0;
    Token = TExpressionToken{};
}

void TExpressionTokenizer::Next() { Position = Read(Position, Token); }

// Reads from the same Position that Next would, so it can raise the same error that Next would
// raise for that token.
TExpressionToken TExpressionTokenizer::Peek() const {
    TExpressionToken next;
    Read(Position, next);
    return next;
}

bool TExpressionTokenizer::IsKeyword(const TExpressionToken& token, std::string_view keyword) {
    return token.Kind == TTokenKind::Symbol && EqualsIgnoringAsciiCase(token.Text, keyword);
}

std::size_t TExpressionTokenizer::SkipBlanksAndComments(std::size_t position) const {
    for (;;) {
        while (position < Text.size() && IsBlank(Text[position])) ++position;
        // At the end of the text the compare sees fewer than two bytes and returns nonzero, so the
        // loop stops there.
        if (Text.compare(position, 2, "/*") != 0) return position;
        const std::size_t end = Text.find("*/", position + 2);
        if (end == std::string::npos) RaiseExpressionError(Errors, "Missing ending comment slash and asterisk in ");
        position = end + 2;
    }
}

std::size_t TExpressionTokenizer::Read(std::size_t position, TExpressionToken& token) const {
    position = SkipBlanksAndComments(position);
    token.Start = position;
    token.Value.clear();
    const std::string_view text(Text);
    if (position >= text.size()) {
        token.Kind = TTokenKind::End;
        token.Text = {};
        // The position is not moved, so each later Next reads End again.
        return position;
    }
    const char first = text[position];
    std::size_t end = position + 1;
    if (IsSymbolStart(first)) {
        while (end < text.size() && IsSymbolPart(text[end])) ++end;
        token.Kind = TTokenKind::Symbol;
    } else if (first == '\'' || first == '"') {
        return ReadQuoted(position, token);
    } else if (first == '[') {
        // The first ']' closes the name, so a name cannot contain one; Value gets the text between
        // the brackets, e.g. "[Unit Price]" gives "Unit Price".
        end = text.find(']', position + 1);
        if (end == std::string_view::npos)
            RaiseExpressionError(Errors, "Missing right bracket after '", text.substr(position + 1));
        token.Value.assign(text.substr(position + 1, end - position - 1));
        token.Kind = TTokenKind::Name;
        ++end;
    } else if (IsDigit(first) || (first == '.' && end < text.size() && IsDigit(text[end]))) {
        return ReadNumber(position, token);
    } else if (first == '#' && end < text.size() && IsDigit(text[end])) {
        while (end < text.size() && IsDigit(text[end])) ++end;
        // A '#' counts only when digits follow, so "#13" is one Character token with Text "#13",
        // while a bare '#' falls to the single-character case.
        token.Kind = TTokenKind::Character;
    } else {
        // At the last byte substr yields one byte, which matches none of the pairs, so end stays
        // one past the start.
        const std::string_view pair = text.substr(position, 2);
        if (pair == "<=" || pair == ">=" || pair == "<>") end = position + 2;
        token.Kind = TTokenKind::Other;
    }
    token.Text = text.substr(position, end - position);
    return end;
}

std::size_t TExpressionTokenizer::ReadQuoted(std::size_t position, TExpressionToken& token) const {
    const std::string_view text(Text);
    const char quote = text[position];
    std::size_t at = position + 1;
    for (;;) {
        const std::size_t close = text.find(quote, at);
        if (close == std::string_view::npos) {
            RaiseExpressionError(Errors, quote == '\'' ? "Missing single quote after '" : "Missing double quote after '",
                                 text.substr(position + 1));
        }
        token.Value.append(text.substr(at, close - at));
        // Example: 'it''s' gives Value "it's" and Text 'it''s' with both outer quotes, because the
        // search goes on after the doubled pair.
        if (close + 1 < text.size() && text[close + 1] == quote) {  // a doubled quote stands for itself
            token.Value += quote;
            at = close + 2;
            continue;
        }
        token.Kind = TTokenKind::String;
        token.Text = text.substr(position, close + 1 - position);
        return close + 1;
    }
}

std::size_t TExpressionTokenizer::ReadNumber(std::size_t position, TExpressionToken& token) const {
    const std::string_view text(Text);
    std::size_t end = position;
    bool isFloat = false;
    // Digits, points and an exponent letter are taken in any order, and a sign only right after E
    // or e, so "1E-5" is one Float token and "12" an Integer.
    while (end < text.size()) {
        const char c = text[end];
        if (IsDigit(c)) {
            ++end;
        } else if (c == '.') {
            isFloat = true;
            ++end;
        } else if (c == 'E' || c == 'e') {
            isFloat = true;
            ++end;
            if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
        } else {
            break;
        }
    }
    token.Kind = isFloat ? TTokenKind::Float : TTokenKind::Integer;
    token.Text = text.substr(position, end - position);
    return end;
}

}  // namespace strata
