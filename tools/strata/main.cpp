// strata: a command-line tool for table files. It looks inside a table (info, dump, locate),
// checks it (verify), repairs it (repair), makes tables (create from a JSON schema,
// create-friends for the address book's) and fills them (import from CSV, sample with
// made-up friends).
//
// Exit codes: 0 done; 1 the engine (or the system) refused, with one line carrying its
// message, verify found problems, or repair refused the table; 2 bad usage, with one line
// saying why; 3 locate found no record. --help, for the tool and for each command, exits 0.
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"
#include "tools/strata/Commands.h"
#include "tools/strata/ToolSupport.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <map>

namespace {

using namespace strata::tool;

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

struct TCommand {
    const char* Name;
    const char* Summary;
    TCommandRun (*SetUp)(CLI::App& command);
};

// In the order --help lists them.
constexpr TCommand Commands[] = {
    {"info", "Shows a table's headers, fields, indexes, record counts and file sizes", SetUpInfoCommand},
    {"dump", "Writes a table's live records (all, or those a filter accepts) as CSV, TSV or JSON lines", SetUpDumpCommand},
    {"locate", "Writes the first record whose fields hold the given values", SetUpLocateCommand},
    {"verify", "Checks every header, record slot, BLOB chain and index tree of a table", SetUpVerifyCommand},
    {"repair", "Copies a damaged table's files aside, then rebuilds its indexes, chains and counters", SetUpRepairCommand},
    {"create", "Creates an empty table from a JSON schema of its fields and indexes", SetUpCreateCommand},
    {"create-friends", "Creates the address book's empty table 'base' in a directory", SetUpCreateFriendsCommand},
    {"import", "Appends the rows of a UTF-8 CSV file to a table, all or none", SetUpImportCommand},
    {"sample", "Appends generated friends to an address book table", SetUpSampleCommand},
};

int ReportFailure(const std::string& line, int exitCode) {
    std::cerr << "strata: " << line << '\n';
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"strata: looks inside table files, checks, makes and fills them"};
    app.name("strata");
    app.require_subcommand(1);
    std::map<const CLI::App*, TCommandRun> runs;
    for (const TCommand& command : Commands) {
        CLI::App* subcommand = app.add_subcommand(command.Name, command.Summary);
        runs[subcommand] = command.SetUp(*subcommand);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
        return ReportFailure(error.what(), ExitUsage);
    }

    try {
        strata::TSupportScope support;
        const int result = runs.at(app.get_subcommands().front())();
        std::cout.flush();
        if (!std::cout) return ReportFailure("could not write the output", ExitFailure);
        return result;
    } catch (const EUsageError& error) {
        return ReportFailure(error.what(), ExitUsage);
    } catch (const strata::EStrataEngineError& error) {
        std::cerr << error.what() << '\n';
        return ExitFailure;
    } catch (const std::exception& error) {
        return ReportFailure(error.what(), ExitFailure);
    }
}
