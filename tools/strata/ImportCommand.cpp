// import TABLE FILE.csv [--blobs]: appends the rows of a UTF-8 CSV file whose header line names
// fields of the table (case ignored; the fields it does not name stay null). Values are read
// as dump writes them: text converted to the table's code page, dates YYYY-MM-DD, times and
// timestamps, numbers, booleans, BYTES fields as hex, BLOBs as base64 (with --blobs); an empty
// value is null. The auto-increment field's column is skipped: the table numbers its records.
//
// The table is opened exclusively and the whole file is appended in one transaction: a row the
// table cannot take (a character its code page lacks, a text too long, a value of the wrong
// kind, a required field left empty, a duplicate key) is reported with its row and line and
// leaves the table as it was.
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldLiterals.h"
#include "engine/format/FieldTypeTraits.h"
#include "tools/strata/Commands.h"
#include "tools/strata/CsvReader.h"
#include "tools/strata/ToolSupport.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <variant>

namespace strata::tool {

namespace {

struct TImportOptions {
    std::string Table;
    std::string File;
    bool Blobs = false;
    TPasswordSource Password;
};

// A column of the file and the field it fills; Skip for the auto-increment field.
struct TColumn {
    std::uint16_t Position = 0;
    std::string Name;  // as the header gives it
    bool Skip = false;
};

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read '" + path + "'");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<TColumn> HeaderColumns(const TDataCursor& cursor, const std::vector<std::string>& names, bool blobs) {
    std::vector<TColumn> columns;
    for (const std::string& name : names) {
        TFieldDefinition field;
        const std::optional<std::string> bytes = Utf8ToAnsi(name);
        if (!bytes || !cursor.GetPhysicalFieldDefinitionForFieldName(*bytes, field))
            throw std::runtime_error("line 1: the table has no field '" + name + "'");
        for (const TColumn& column : columns)
            if (column.Position == field.FieldNumber)
                throw std::runtime_error("line 1: the field '" + name + "' is named twice");
        if (IsBlobField(field) && !blobs)
            throw EUsageError("the field '" + name + "' is a BLOB: give --blobs to read its column as base64");
        columns.push_back({field.FieldNumber, name, IsAutoIncrementField(field)});
    }
    return columns;
}

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Puts one non-empty value into its field; the reason it cannot, otherwise.
std::optional<std::string> PutValue(TDataCursor& cursor, const TFieldDefinition& field, std::span<std::uint8_t> record,
                                    const std::string& value, const TLiteralNow& now) {
    const auto bytesOf = [](const std::string& text) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    const TFieldTypeTraits& traits = FieldTypeTraits(field.DataType);
    if (traits.Form == TValueForm::Text) {
        const std::optional<std::string> bytes = Utf8ToAnsi(value);
        if (!bytes) return "has a character the table's code page cannot hold";
        if (bytes->size() > field.Size) return "is longer than the field's " + std::to_string(field.Size) + " characters";
        cursor.PutField(field.FieldNumber, record, false, false, bytesOf(*bytes));
        return std::nullopt;
    }
    if (traits.IsBlob) {
        const std::optional<std::vector<std::uint8_t>> bytes = FromBase64(value);
        if (!bytes) return "is not base64";
        PutBlobField(cursor, field.FieldNumber, record, *bytes);
        return std::nullopt;
    }
    if (traits.Form == TValueForm::Bytes && traits.DeclaresSize) {
        const std::optional<std::vector<std::uint8_t>> bytes = FromHex(value);
        if (!bytes) return "is not hexadecimal bytes";
        if (bytes->size() > field.Size) return "is longer than the field's " + std::to_string(field.Size) + " bytes";
        std::vector<std::uint8_t> padded(field.PhysicalSize);
        std::copy(bytes->begin(), bytes->end(), padded.begin());
        cursor.PutField(field.FieldNumber, record, false, false, padded);
        return std::nullopt;
    }
    const std::optional<TFieldLiteralValue> literal = traits.ParseLiteral(value, now);
    if (!literal || std::holds_alternative<std::string>(*literal))
        return "is not a value of the field's type " + TypeKeyword(field);
    PutFieldLiteralValue(record, field, cursor.GetLanguageID(), cursor.GetSortID(), *literal);
    return std::nullopt;
}

int Import(const TImportOptions& options) {
    TCsvReader reader(ReadFile(options.File));
    std::vector<std::string> values;
    if (!reader.Next(values)) throw std::runtime_error("'" + options.File + "' has no header line");
    TOpenTable table(options.Table, TTableAccess::WriteExclusive, options.Password);
    TDataCursor& cursor = table.Cursor();
    const std::vector<TColumn> columns = HeaderColumns(cursor, values, options.Blobs);
    const TLiteralNow now = LocalLiteralNow();
    std::size_t row = 0;
    const auto where = [&] { return "row " + std::to_string(row) + " (line " + std::to_string(reader.RecordLine()) + ")"; };
    // Between reading a row and asking for the next one, a failure is that row's.
    bool inRow = false;
    std::int64_t added = 0;
    try {
        added = AppendInOneTransaction(table, [&](std::span<std::uint8_t> record) {
            inRow = false;
            if (!reader.Next(values)) return false;
            ++row;
            inRow = true;
            if (values.size() != columns.size())
                throw std::runtime_error(where() + ": " + std::to_string(values.size()) + " values for the header's " +
                                         std::to_string(columns.size()) + " fields");
            cursor.ClearRecord(record);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (columns[i].Skip || values[i].empty()) continue;
                const TFieldDefinition& field = cursor.GetFieldDefinition(columns[i].Position);
                if (const std::optional<std::string> reason = PutValue(cursor, field, record, values[i], now))
                    throw std::runtime_error(where() + ", field '" + columns[i].Name + "': the value " + *reason);
            }
            return true;
        });
    } catch (const EStrataEngineError& error) {
        if (!inRow) throw;
        throw std::runtime_error(where() + ": " + error.what());
    }
    table.Close();
    std::cout << "added " << added << " records\n";
    return 0;
}

}  // namespace

TCommandRun SetUpImportCommand(CLI::App& command) {
    auto options = std::make_shared<TImportOptions>();
    command.add_option("TABLE", options->Table, "Table path without extension, e.g. BASE/base")->required();
    command.add_option("FILE", options->File, "UTF-8 CSV file whose header line names fields of the table")
        ->required()
        ->check(CLI::ExistingFile);
    command.add_flag("--blobs", options->Blobs, "Read BLOB columns as base64 (as dump --blobs writes them)");
    options->Password.AddOption(command);
    command.footer("Values as dump writes them; an empty value is null. All rows are added, or none.");
    return [options] { return Import(*options); };
}

}  // namespace strata::tool
