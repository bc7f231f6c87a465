/*
 * Turns one record buffer at a time into a line on standard output. The constructor fixes the
 * format and the field names once. WriteRecord asks FieldCell for each field's TCell (null, text,
 * or a literal such as a number), stores them in the reused Cells vector, and hands the row to
 * WriteRow. WriteRow alone knows each format's quoting, separators and line end. WriteHeader goes
 * through the same WriteRow with the names as text cells. BLOB fields are read back through the
 * cursor, so the cursor given to the constructor stays in use for the writer's whole life.
 */
#include "tools/strata/RecordOutput.h"

#include "engine/cursor/CursorReadScope.h"

#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldValues.h"
#include "support/FieldTypes.h"
#include "tools/strata/ToolSupport.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>

namespace strata::tool {

namespace {

// std::to_chars with no format gives the shortest text that reads back as the same double. For
// example, 0.1 becomes "0.1", and infinity and NaN become "inf" and "nan". Those last two are why
// FieldCell sends non-finite values as text.
std::string FloatText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The high nibble comes first, so the byte 0x3A becomes "3a" and every byte takes exactly two
// characters.
std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text.push_back(Digits[byte >> 4]);
        text.push_back(Digits[byte & 0x0F]);
    }
    return text;
}

// A value is quoted only when it needs to be, and inner quotes are doubled. For example, a"b
// becomes "a""b", while plain abc is written as it is.
std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The backslash is escaped like the other characters, so escapes cannot be confused with stored
// text. A stored backslash followed by t becomes \\t, while a real tab becomes \t.
std::string TsvField(const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        case '\n': escaped += "\\n"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A JSON string as compact text.
std::string JsonText(const std::string& value) {
    // Indent -1 gives a compact one-line dump, and ensure_ascii false keeps non-ASCII characters
    // as UTF-8. The replace handler puts U+FFFD in place of invalid UTF-8 bytes instead of
    // throwing.
    return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void AddFormatOption(CLI::App& command, std::string& format) {
    command.add_option("--format", format, "Output format: csv (default), tsv or json (one object a line)")
        ->check(CLI::IsMember({"csv", "tsv", "json"}));
}

// Other combinations of options pass without a check here.
void CheckOutputOptions(const TOutputOptions& options) {
    if (options.Raw && options.Format == "json")
        throw EUsageError("--raw cannot be used with --format json: JSON text is UTF-8");
}

// Any format other than "tsv" or "json" falls to CSV. AddFormatOption's IsMember check keeps the
// command-line value to the three choices.
TRecordWriter::TRecordWriter(TDataCursor& cursor, const TOutputOptions& options)
    : Cursor(cursor),
      Options(options),
      Format(options.Format == "tsv" ? TFormat::Tsv : options.Format == "json" ? TFormat::Json : TFormat::Csv),
      Cells(cursor.GetFieldCount()) {
    // Names follow the order of the cursor's field definitions, and WriteRow pairs Names[i] with
    // cells[i]. That pairing relies on FieldCell being called for positions 1 to the field count
    // in that same order.
    for (const TFieldDefinition& field : cursor.GetFieldDefinitions())
        Names.push_back(Options.Raw ? field.FieldName.Get() : AnsiToUtf8(field.FieldName.Get()));
}

void TRecordWriter::WriteHeader() {
    if (Format == TFormat::Json) return;
    std::vector<TCell> cells;
    for (const std::string& name : Names) cells.push_back({TCell::Text, name});
    WriteRow(cells);
}

void TRecordWriter::WriteRecord(std::span<std::uint8_t> record) {
    // Field positions start at 1, so cell i holds field i + 1.
    for (std::uint16_t position = 1; position <= Cells.size(); ++position)
        Cells[position - 1] = FieldCell(position, record);
    WriteRow(Cells);
}

// The BLOB through a buffer of the cursor, freed again on every path.
TRecordWriter::TCell TRecordWriter::BlobCell(std::uint16_t position, std::span<std::uint8_t> record) const {
    // STRATA_ENDOFBLOB counts as success here. Any other code raises an error naming the table and
    // field.
    const auto check = [&](TErrorCode code) {
        if (code != STRATA_NONE && code != STRATA_ENDOFBLOB)
            RaiseError(code, {.Table = Cursor.GetTableName(), .Field = Cursor.GetFieldDefinition(position).FieldName.Get()});
    };
    check(Cursor.OpenBlob(position, record, false, bmRead, false));
    // Registered only after OpenBlob has succeeded. A failure in GetBlobSize or GetBlob then still
    // reaches FreeBlob as the exception leaves the function.
    TRunAtExit free([&] { Cursor.FreeBlob(position, record, false, false); });
    std::uint32_t size = 0;
    check(Cursor.GetBlobSize(position, record, false, size));
    // Without Blobs, only the size is read, and it is written as a bare number.
    if (!Options.Blobs) return {TCell::Literal, std::to_string(size)};
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t read = 0;
    check(Cursor.GetBlob(position, record, false, read, bytes, 0));
    return {TCell::Text, Base64(bytes)};
}

TRecordWriter::TCell TRecordWriter::FieldCell(std::uint16_t position, std::span<std::uint8_t> record) const {
    const TFieldDefinition& field = Cursor.GetFieldDefinition(position);
    // An auto-increment field skips the has-value test and is always shown. Any other field
    // without a value gives the default cell: Null kind with an empty value. That is an empty CSV
    // or TSV field and null in JSON.
    if (!IsAutoIncrementField(field) && !GetFieldHasValue(record, field)) return {};
    const auto text = [](std::string value) { return TCell{TCell::Text, std::move(value)}; };
    const auto literal = [](std::string value) { return TCell{TCell::Literal, std::move(value)}; };
    switch (field.DataType) {
    case dtString: {
        const std::string bytes = GetStringValue(record, field).value_or("");
        return text(Options.Raw ? bytes : AnsiToUtf8(bytes));
    }
    // The integer is taken as a day number, and FormatDayNumber writes it as a date.
    case dtDate: return text(FormatDayNumber(static_cast<std::int32_t>(*GetIntegerValue(record, field))));
    case dtBlob: return BlobCell(position, record);
    case dtBoolean: return literal(*GetIntegerValue(record, field) != 0 ? "true" : "false");
    case dtSmallInt: case dtInteger: case dtWord: case dtRawInteger: case dtLargeInt:
        return literal(std::to_string(*GetIntegerValue(record, field)));
    case dtFloat: {
        const double value = *GetFloatValue(record, field);
        // JSON has no literal for infinity or NaN, so those go out as quoted strings. Finite
        // values stay bare numbers.
        return std::isfinite(value) ? literal(FloatText(value)) : text(FloatText(value));
    }
    case dtBcd: return literal(FormatBcd(GetFieldValueBytes(record, field)));
    case dtTime: return text(FormatTimeOfDay(static_cast<std::int32_t>(*GetIntegerValue(record, field))));
    case dtTimeStamp: {
        // The day number times the milliseconds of a day, plus the time of day; a value no
        // day number gives (damage) is shown as the number it is.
        const double stored = *GetFloatValue(record, field);
        // The test is written negated so that NaN, which fails every comparison, also lands here.
        // Negative values and values whose day number would overflow int32 land here too. For
        // example, with stored = 738000 × MillisecondsPerDay + 45296000, the day number is 738000
        // and the time of day is 45296000 ms.
        if (!(stored >= 0 && stored < double{MillisecondsPerDay} * std::numeric_limits<std::int32_t>::max()))
            return text(FloatText(stored));
        const auto milliseconds = static_cast<std::int64_t>(stored);
        const std::string date = FormatDayNumber(static_cast<std::int32_t>(milliseconds / MillisecondsPerDay));
        // An empty date from FormatDayNumber means the day number could not be shown, so the
        // stored number is written as it is.
        if (date.empty()) return text(FloatText(stored));
        return text(date + " " + FormatTimeOfDay(static_cast<std::int32_t>(milliseconds % MillisecondsPerDay)));
    }
    // Any type not listed above is written as the hex of its raw bytes.
    default: return text(HexText(GetFieldValueBytes(record, field)));
    }
}

void TRecordWriter::WriteRow(const std::vector<TCell>& cells) const {
    // JSON rows are wrapped in braces. CSV and TSV rows start empty.
    std::string line = Format == TFormat::Json ? "{" : "";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // JSON uses the comma like CSV; only TSV uses the tab.
        if (i > 0) line += Format == TFormat::Tsv ? "\t" : ",";
        switch (Format) {
        case TFormat::Csv: line += CsvField(cells[i].Value); break;
        case TFormat::Tsv: line += TsvField(cells[i].Value); break;
        case TFormat::Json:
            // The key comes from Names, which lines up with the cells.
            line += JsonText(Names[i]) + ":";
            switch (cells[i].Kind) {
            case TCell::Null: line += "null"; break;
            case TCell::Literal: line += cells[i].Value; break;
            case TCell::Text: line += JsonText(cells[i].Value); break;
            }
            break;
        }
    }
    // Only CSV ends its lines with CRLF. TSV and JSON end with a bare LF.
    line += Format == TFormat::Json ? "}\n" : Format == TFormat::Csv ? "\r\n" : "\n";
    // The whole line is built first and then written with one stream insertion.
    std::cout << line;
}

}  // namespace strata::tool
