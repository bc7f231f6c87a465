// verify TABLE: every check of the whole-table verifier, one line per problem ("<file>:
// <text>") and a summary line naming the files with problems; exit 1 when there are any.
// Opens the table read-only and shared: a table whose headers the open itself refuses gives
// the engine's line instead, as the other readers do.
#include "engine/verify/TableVerify.h"
#include "tools/strata/Commands.h"
#include "tools/strata/ToolSupport.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

namespace strata::tool {

namespace {

constexpr int ExitProblemsFound = 1;

std::string Summary(const std::string& table, const std::vector<TTableProblem>& problems) {
    std::string summary =
        table + ": " + std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems");
    std::vector<std::string> files;
    for (const TTableProblem& problem : problems)
        if (std::find(files.begin(), files.end(), problem.File) == files.end()) files.push_back(problem.File);
    for (std::size_t i = 0; i < files.size(); ++i) summary += (i == 0 ? " in " : ", ") + files[i];
    return summary;
}

int Verify(const std::string& tablePath, const TPasswordSource& password) {
    TOpenTable table(tablePath, TTableAccess::ReadShared, password);
    const std::vector<TTableProblem> problems = VerifyTable(table.Table());
    table.Close();
    for (const TTableProblem& problem : problems) std::cout << problem.File << ": " << problem.Text << '\n';
    std::cout << Summary(tablePath, problems) << '\n';
    return problems.empty() ? 0 : ExitProblemsFound;
}

}  // namespace

TCommandRun SetUpVerifyCommand(CLI::App& command) {
    struct TOptions {
        std::string Table;
        TPasswordSource Password;
    };
    auto options = std::make_shared<TOptions>();
    command.add_option("TABLE", options->Table, "Table path without extension, e.g. BASE/base")->required();
    options->Password.AddOption(command);
    command.footer("Checks the headers, every record slot, every BLOB chain and every index tree. "
                   "Exit 0 when the table is sound, 1 when problems were found.");
    return [options] { return Verify(options->Table, options->Password); };
}

}  // namespace strata::tool
