// create TABLE --schema FILE: makes a new table from a JSON schema (TableSchema.h). The
// password of an encrypted table is asked for, twice, on a terminal, or read with
// --password-stdin. An existing table is never replaced.
#include "engine/format/TableFileNames.h"
#include "tools/strata/Commands.h"
#include "tools/strata/TableSchema.h"
#include "tools/strata/ToolSupport.h"

#include <iostream>
#include <memory>

namespace strata::tool {

namespace {

// Parsed values land here while CLI11 parses; the struct sits behind a shared_ptr so the closure
// returned below can still read it after SetUpCreateCommand returns.
struct TCreateOptions {
    std::string Table;
    std::string Schema;
    TPasswordSource Password;
};

// The schema is read and checked before any password is asked for, so a bad schema fails without a
// prompt, and only a schema marked encrypted leads to the password being read.
int Create(const TCreateOptions& options) {
    const TTablePath path = SplitTablePath(options.Table);
    TTableDefinition definition = ReadTableSchema(options.Schema);
    if (definition.Encrypted) {
        std::optional<std::string> password = options.Password.Read(path.Name, true);
        // No password raises EUsageError, which the tool reports as exit code 2 rather than 1.
        if (!password)
            throw EUsageError("an encrypted table needs a password: give it on a terminal or with --password-stdin");
        definition.Password = std::move(*password);
    }
    // The definition, now holding the password, is moved into table creation; the line printed
    // after it names the data file only.
    CreateTableFiles(path, std::move(definition));
    std::cout << "created " << TableFilePath(path, DataFileExtension) << '\n';
    return 0;
}

}  // namespace

TCommandRun SetUpCreateCommand(CLI::App& command) {
    auto options = std::make_shared<TCreateOptions>();
    command.add_option("TABLE", options->Table, "Path of the new table without extension, e.g. BASE/base")->required();
    command.add_option("--schema", options->Schema, "JSON file describing the fields, indexes and settings")
        ->required()
        ->check(CLI::ExistingFile);
    // The password source adds its own option, --password-stdin, to this subcommand.
    options->Password.AddOption(command);
    command.footer(
        "Schema: {\"fields\": [{\"name\": \"Nick\", \"type\": \"CHAR\", \"size\": 25}, ...],\n"
        "         \"indexes\": [{\"name\": \"ByNick\", \"fields\": [\"Nick\"], \"caseInsensitive\": true}],\n"
        "         \"primaryIndex\": {\"fields\": [...]}, \"language\": \"Russian\", \"description\": \"...\",\n"
        "         \"userVersion\": \"1.0\", \"blobBlockSize\": 512, \"encrypted\": false}\n"
        "Field keys: name, type, subtype, size, decimals, required, charCase, default, minimum, maximum,\n"
        "description. Index keys: name, fields, descending, caseInsensitive, unique, compression\n"
        "(none, duplicates, trailing, full). Types and subtypes are named as info shows them.");
    // The closure holds the shared options and runs only after parsing has filled them.
    return [options] { return Create(*options); };
}

}  // namespace strata::tool
