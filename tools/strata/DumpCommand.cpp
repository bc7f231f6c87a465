// dump TABLE: every live record, one per line, in physical order or in the order of an index,
// written as RecordOutput.h says; with --filter only the records a filter expression accepts,
// the same order kept. Opens the table read-only and shared.
#include "tools/strata/Commands.h"
#include "tools/strata/RecordOutput.h"
#include "tools/strata/ToolSupport.h"

#include <memory>
#include <vector>

namespace strata::tool {

namespace {

struct TDumpOptions {
    std::string Table;
    std::string Index;
    bool IndexGiven = false;
    std::string Filter;
    bool FilterGiven = false;
    bool CaseInsensitive = false;
    bool NoPartial = false;
    TOutputOptions Output;
    TPasswordSource Password;
};

// The cursor sees only what the filter accepts; the filter lives as long as the cursor.
void ApplyFilter(TDataCursor& cursor, const TDumpOptions& options) {
    // Field names and string constants are compared with the table's bytes.
    const std::string text = ArgumentAsTableText(options.Filter, "the filter");
    const TFilterOptions filterOptions{.CaseInsensitive = options.CaseInsensitive, .NoPartialCompare = options.NoPartial};
    cursor.ActivateFilter(cursor.AddFilter(text, filterOptions));
}

int Dump(const TDumpOptions& options) {
    if (!options.FilterGiven && (options.CaseInsensitive || options.NoPartial))
        throw EUsageError("--case-insensitive and --no-partial need --filter");
    CheckOutputOptions(options.Output);
    TOpenTable table(options.Table, TTableAccess::ReadShared, options.Password);
    TDataCursor& cursor = table.Cursor();
    TRecordWriter writer(cursor, options.Output);
    if (options.IndexGiven) cursor.SetIndexName(options.Index);
    else cursor.SetIndexPos(NoIndexPos);
    if (options.FilterGiven) ApplyFilter(cursor, options);

    writer.WriteHeader();
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    // Anything but a record (8706 at the end, 8709 on an empty table) ends the walk.
    while (cursor.GetNextRecord(record) == STRATA_NONE) writer.WriteRecord(record);
    table.Close();
    return 0;
}

}  // namespace

TCommandRun SetUpDumpCommand(CLI::App& command) {
    auto options = std::make_shared<TDumpOptions>();
    command.add_option("TABLE", options->Table, "Table path without extension, e.g. BASE/base")->required();
    command.add_option("--index", options->Index, "Walk the records in the order of this index (physical order without)");
    command.add_option("--filter", options->Filter,
                       "Only the records this filter expression accepts, e.g. \"Family = 'Иван*'\"");
    command.add_flag("--case-insensitive", options->CaseInsensitive, "The filter's string comparisons ignore case");
    command.add_flag("--no-partial", options->NoPartial, "A trailing '*' in the filter's strings is an ordinary character");
    AddFormatOption(command, options->Output.Format);
    command.add_flag("--raw", options->Output.Raw, "Keep strings in the table's code page instead of UTF-8 (not with json)");
    command.add_flag("--blobs", options->Output.Blobs, "Write BLOBs as base64 instead of their size in bytes");
    options->Password.AddOption(command);
    return [options, &command] {
        options->IndexGiven = command.count("--index") > 0;
        options->FilterGiven = command.count("--filter") > 0;
        return Dump(*options);
    };
}

}  // namespace strata::tool
