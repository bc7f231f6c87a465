// dump TABLE: every live record, one per line, in physical order or in the order of an index.
// CSV (RFC 4180: a header line of field names, fields quoted when they hold a comma, quote or
// line break, CRLF line ends), TSV (a header line; backslash, tab, CR and LF escaped as \\,
// \t, \r, \n) or JSON (one object per record, fields in table order). Opens the table
// read-only and shared.
//
// Values: strings from the table's code page to UTF-8 (--raw: the stored bytes, not with
// JSON, which is UTF-8 text); dates YYYY-MM-DD; times HH:MM:SS.mmm; BYTES fields as hex;
// BLOBs as their size in bytes, or base64 with --blobs. A null field is an empty CSV or TSV
// field and null in JSON.
#include "engine/cursor/CursorReadScope.h"
#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldValues.h"
#include "support/FieldTypes.h"
#include "tools/strata/Commands.h"
#include "tools/strata/ToolSupport.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

namespace strata::tool {

namespace {

enum class TFormat { Csv, Tsv, Json };

struct TDumpOptions {
    std::string Table;
    std::string Index;
    bool IndexGiven = false;
    std::string Format = "csv";
    bool Raw = false;
    bool Blobs = false;
    TPasswordSource Password;
};

// A field's value as text: a number or boolean is a JSON literal as it stands.
struct TCell {
    enum TKind { Null, Text, Literal } Kind = Null;
    std::string Value;
};

TCell TextCell(std::string value) { return {TCell::Text, std::move(value)}; }
TCell LiteralCell(std::string value) { return {TCell::Literal, std::move(value)}; }

std::string FloatText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text.push_back(Digits[byte >> 4]);
        text.push_back(Digits[byte & 0x0F]);
    }
    return text;
}

// The BLOB through a buffer of the cursor, freed again on every path.
TCell BlobCell(TDataCursor& cursor, std::uint16_t position, std::span<std::uint8_t> record, bool contents) {
    const auto check = [&](TErrorCode code) {
        if (code != STRATA_NONE && code != STRATA_ENDOFBLOB)
            RaiseError(code, {.Table = cursor.GetTableName(), .Field = cursor.GetFieldDefinition(position).FieldName.Get()});
    };
    check(cursor.OpenBlob(position, record, false, bmRead, false));
    TRunAtExit free([&] { cursor.FreeBlob(position, record, false, false); });
    std::uint32_t size = 0;
    check(cursor.GetBlobSize(position, record, false, size));
    if (!contents) return LiteralCell(std::to_string(size));
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t read = 0;
    check(cursor.GetBlob(position, record, false, read, bytes, 0));
    return TextCell(Base64(bytes));
}

TCell FieldCell(TDataCursor& cursor, std::uint16_t position, std::span<std::uint8_t> record,
                const TDumpOptions& options) {
    const TFieldDefinition& field = cursor.GetFieldDefinition(position);
    if (!IsAutoIncrementField(field) && !GetFieldHasValue(record, field)) return {};
    switch (field.DataType) {
    case dtString: {
        const std::string bytes = GetStringValue(record, field).value_or("");
        return TextCell(options.Raw ? bytes : AnsiToUtf8(bytes));
    }
    case dtDate: return TextCell(FormatDayNumber(static_cast<std::int32_t>(*GetIntegerValue(record, field))));
    case dtBlob: return BlobCell(cursor, position, record, options.Blobs);
    case dtBoolean: return LiteralCell(*GetIntegerValue(record, field) != 0 ? "true" : "false");
    case dtSmallInt: case dtInteger: case dtWord: case dtRawInteger: case dtLargeInt:
        return LiteralCell(std::to_string(*GetIntegerValue(record, field)));
    case dtFloat: {
        const double value = *GetFloatValue(record, field);
        return std::isfinite(value) ? LiteralCell(FloatText(value)) : TextCell(FloatText(value));
    }
    case dtBcd: return LiteralCell(FormatBcd(GetFieldValueBytes(record, field)));
    case dtTime: return TextCell(FormatTimeOfDay(static_cast<std::int32_t>(*GetIntegerValue(record, field))));
    case dtTimeStamp: {
        // The day number times the milliseconds of a day, plus the time of day; a value no
        // day number gives (damage) is shown as the number it is.
        const double stored = *GetFloatValue(record, field);
        if (!(stored >= 0 && stored < double{MillisecondsPerDay} * std::numeric_limits<std::int32_t>::max()))
            return TextCell(FloatText(stored));
        const auto milliseconds = static_cast<std::int64_t>(stored);
        const std::string date = FormatDayNumber(static_cast<std::int32_t>(milliseconds / MillisecondsPerDay));
        if (date.empty()) return TextCell(FloatText(stored));
        return TextCell(date + " " + FormatTimeOfDay(static_cast<std::int32_t>(milliseconds % MillisecondsPerDay)));
    }
    default: return TextCell(HexText(GetFieldValueBytes(record, field)));
    }
}

std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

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
    return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonCell(const TCell& cell) {
    switch (cell.Kind) {
    case TCell::Null: return "null";
    case TCell::Literal: return cell.Value;
    case TCell::Text: break;
    }
    return JsonText(cell.Value);
}

class TRowWriter {
public:
    TRowWriter(TFormat format, std::vector<std::string> names) : Format(format), Names(std::move(names)) {}

    void WriteHeader() {
        if (Format == TFormat::Json) return;
        std::vector<TCell> cells;
        for (const std::string& name : Names) cells.push_back(TextCell(name));
        WriteRow(cells);
    }

    void WriteRow(const std::vector<TCell>& cells) {
        std::string line = Format == TFormat::Json ? "{" : "";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) line += Format == TFormat::Tsv ? "\t" : ",";
            switch (Format) {
            case TFormat::Csv: line += CsvField(cells[i].Value); break;
            case TFormat::Tsv: line += TsvField(cells[i].Value); break;
            case TFormat::Json: line += JsonText(Names[i]) + ":" + JsonCell(cells[i]); break;
            }
        }
        line += Format == TFormat::Json ? "}\n" : Format == TFormat::Csv ? "\r\n" : "\n";
        std::cout << line;
    }

private:
    TFormat Format;
    std::vector<std::string> Names;
};

int Dump(const TDumpOptions& options) {
    const TFormat format = options.Format == "tsv" ? TFormat::Tsv : options.Format == "json" ? TFormat::Json : TFormat::Csv;
    if (options.Raw && format == TFormat::Json)
        throw EUsageError("--raw cannot be used with --format json: JSON text is UTF-8");
    TOpenTable table(options.Table, TTableAccess::ReadShared, options.Password);
    TDataCursor& cursor = table.Cursor();
    if (options.IndexGiven) cursor.SetIndexName(options.Index);
    else cursor.SetIndexPos(NoIndexPos);

    std::vector<std::string> names;
    for (const TFieldDefinition& field : cursor.GetFieldDefinitions())
        names.push_back(options.Raw ? field.FieldName.Get() : AnsiToUtf8(field.FieldName.Get()));
    TRowWriter writer(format, std::move(names));
    writer.WriteHeader();

    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    std::vector<TCell> cells(cursor.GetFieldCount());
    cursor.SetToBegin();
    // Anything but a record (8706 at the end, 8709 on an empty table) ends the walk.
    while (cursor.GetNextRecord(record) == STRATA_NONE) {
        for (std::uint16_t position = 1; position <= cursor.GetFieldCount(); ++position)
            cells[position - 1] = FieldCell(cursor, position, record, options);
        writer.WriteRow(cells);
    }
    table.Close();
    return 0;
}

}  // namespace

TCommandRun SetUpDumpCommand(CLI::App& command) {
    auto options = std::make_shared<TDumpOptions>();
    command.add_option("TABLE", options->Table, "Table path without extension, e.g. BASE/base")->required();
    command.add_option("--index", options->Index, "Walk the records in the order of this index (physical order without)");
    command.add_option("--format", options->Format, "Output format: csv (default), tsv or json (one object a line)")
        ->check(CLI::IsMember({"csv", "tsv", "json"}));
    command.add_flag("--raw", options->Raw, "Keep strings in the table's code page instead of UTF-8 (not with json)");
    command.add_flag("--blobs", options->Blobs, "Write BLOBs as base64 instead of their size in bytes");
    options->Password.AddOption(command);
    return [options, &command] {
        options->IndexGiven = command.count("--index") > 0;
        return Dump(*options);
    };
}

}  // namespace strata::tool
