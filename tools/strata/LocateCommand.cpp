// locate TABLE FIELD[;FIELD...] VALUE [VALUE...]: the first record, in physical order or in an
// index's order, whose fields hold the values, written as dump writes records (a header line
// first for CSV and TSV). The cursor's locate chooses the way: a key search when the index's
// first fields are the located ones with the same case rule, else a temporary filter. Nothing
// found: one line on standard error and exit 3. Opens the table read-only and shared.
#include "tools/strata/Commands.h"
#include "tools/strata/RecordOutput.h"
#include "tools/strata/ToolSupport.h"

#include <iostream>
#include <memory>
#include <vector>

namespace strata::tool {

namespace {

constexpr int ExitNotFound = 3;

struct TLocateCommandOptions {
    std::string Table;
    std::string Fields;
    std::vector<std::string> Values;
    std::string Index;
    bool IndexGiven = false;
    TLocateOptions Locate;
    TOutputOptions Output;
    TPasswordSource Password;
};

std::vector<std::string> SplitFieldNames(const std::string& fields) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = fields.find(';', start)) != std::string::npos; start = end + 1)
        names.push_back(fields.substr(start, end - start));
    names.push_back(fields.substr(start));
    return names;
}

// The cursor's position of the field; the engine's error for a name the table lacks.
std::uint16_t FieldPosition(const TDataCursor& cursor, const std::string& name) {
    return cursor.GetFieldDefinitionByName(ArgumentAsTableText(name, "the field name")).Position;
}

int Locate(const TLocateCommandOptions& options) {
    const std::vector<std::string> names = SplitFieldNames(options.Fields);
    if (names.size() != options.Values.size())
        throw EUsageError(std::to_string(names.size()) + " field(s) but " + std::to_string(options.Values.size()) +
                          " value(s): give one value for each field");
    std::vector<std::string> values;
    for (const std::string& value : options.Values) values.push_back(ArgumentAsTableText(value, "the value"));

    TOpenTable table(options.Table, TTableAccess::ReadShared, options.Password);
    TDataCursor& cursor = table.Cursor();
    if (options.IndexGiven) cursor.SetIndexName(options.Index);
    else cursor.SetIndexPos(NoIndexPos);
    std::vector<TLocateField> fields;
    for (std::size_t i = 0; i < names.size(); ++i) fields.push_back({FieldPosition(cursor, names[i]), values[i]});

    if (!cursor.Locate(fields, options.Locate)) {
        table.Close();
        std::cerr << "not found\n";
        return ExitNotFound;
    }
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    if (const TErrorCode code = cursor.GetCurrentRecord(record); code != STRATA_NONE)
        RaiseError(code, {.Table = cursor.GetTableName()});
    TRecordWriter writer(cursor, options.Output);
    writer.WriteHeader();
    writer.WriteRecord(record);
    table.Close();
    return 0;
}

}  // namespace

TCommandRun SetUpLocateCommand(CLI::App& command) {
    auto options = std::make_shared<TLocateCommandOptions>();
    command.add_option("TABLE", options->Table, "Table path without extension, e.g. BASE/base")->required();
    command.add_option("FIELDS", options->Fields, "The fields to look in, separated by ';', e.g. \"Family;Imya\"")
        ->required();
    command.add_option("VALUES", options->Values, "One value for each field; an empty one looks for a null field")
        ->required();
    command.add_option("--index", options->Index, "Find the first record in this index's order (physical order without)");
    command.add_flag("--partial", options->Locate.PartialKey, "A string value is a prefix of the field's value");
    command.add_flag("--case-insensitive", options->Locate.CaseInsensitive, "Strings compare without regard to case");
    AddFormatOption(command, options->Output.Format);
    options->Password.AddOption(command);
    return [options, &command] {
        options->IndexGiven = command.count("--index") > 0;
        return Locate(*options);
    };
}

}  // namespace strata::tool
