// verify TABLE: every check of the whole-table verifier, one line per problem ("<file>:
// <text>") and a summary line naming the files with problems; exit 1 when there are any.
// Opens the table read-only and shared: a table whose headers the open itself refuses gives
// the engine's line instead, as the other readers do.
#include "engine/table/TableVerify.h"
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

int Verify(const std::string& tablePath) {
    TOpenTable table(tablePath, TTableAccess::ReadShared);
    const std::vector<TTableProblem> problems = VerifyTable(table.Table());
    table.Close();
    for (const TTableProblem& problem : problems) std::cout << problem.File << ": " << problem.Text << '\n';
    std::cout << Summary(tablePath, problems) << '\n';
    return problems.empty() ? 0 : ExitProblemsFound;
}

}  // namespace

TCommandRun SetUpVerifyCommand(CLI::App& command) {
    auto table = std::make_shared<std::string>();
    command.add_option("TABLE", *table, "Table path without extension, e.g. BASE/base")->required();
    command.footer("Checks the headers, every record slot, every BLOB chain and every index tree. "
                   "Exit 0 when the table is sound, 1 when problems were found.");
    return [table] { return Verify(*table); };
}

}  // namespace strata::tool
