/*
 * Reads CSV held in one string, moving a byte Position forward and counting lines in Line. Next
 * calls ReadField for each comma-separated field, then SkipLineEnd, which steps past CR, LF or
 * CRLF and counts one line. ReadField also counts each LF inside a quoted field, so StartLine
 * stays the line a record begins on even when its fields span several lines.
 */
#include "tools/strata/CsvReader.h"

#include <stdexcept>
#include <string_view>

namespace strata::tool {

namespace {

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TCsvReader::TCsvReader(std::string text) : Text(std::move(text)) {
    // The mark is skipped only at the very start, so the first header name does not carry it.
    if (std::string_view(Text).starts_with(Utf8ByteOrderMark)) Position = Utf8ByteOrderMark.size();
}

bool TCsvReader::Next(std::vector<std::string>& fields) {
    fields.clear();
    // A final line break leaves Position at the end, so no empty record follows; a blank line in
    // the middle gives one record with a single empty field.
    if (Position >= Text.size()) return false;
    StartLine = Line;
    for (;;) {
        fields.push_back(ReadField());
        // For "a,b\n": the field "a" is read, then the comma, then the field "b", which stops at
        // '\n' and ends the record.
        if (Position < Text.size() && Text[Position] == ',') {
            ++Position;
            continue;
        }
        SkipLineEnd();
        return true;
    }
}

std::string TCsvReader::ReadField() {
    std::string field;
    if (Position >= Text.size() || Text[Position] != '"') {
        const std::size_t end = Text.find_first_of(",\r\n", Position);
        field = Text.substr(Position, end == std::string::npos ? std::string::npos : end - Position);
        if (field.find('"') != std::string::npos)
            throw std::runtime_error("line " + std::to_string(Line) + ": a quote inside a field that is not quoted");
        Position = end == std::string::npos ? Text.size() : end;
        return field;
    }
    const std::size_t openingLine = Line;
    for (++Position;; ++Position) {
        if (Position >= Text.size())
            throw std::runtime_error("line " + std::to_string(openingLine) + ": a quoted field is never closed");
        const char c = Text[Position];
        if (c == '"') {
            // A doubled quote adds one quote to the value, so "a""b" reads as a"b.
            if (Position + 1 < Text.size() && Text[Position + 1] == '"') {
                field += '"';
                ++Position;
                continue;
            }
            ++Position;
            break;
        }
        if (c == '\n') ++Line;
        field += c;
    }
    // After the closing quote only a comma, CR, LF or the end of the text may follow, so "ab"c
    // fails.
    if (Position < Text.size() && Text.find_first_of(",\r\n", Position) != Position)
        throw std::runtime_error("line " + std::to_string(Line) + ": text after the closing quote of a field");
    return field;
}

void TCsvReader::SkipLineEnd() {
    // A bare CR also ends a record, and Line grows once whatever ended it.
    if (Position < Text.size() && Text[Position] == '\r') ++Position;
    if (Position < Text.size() && Text[Position] == '\n') ++Position;
    ++Line;
}

}  // namespace strata::tool
