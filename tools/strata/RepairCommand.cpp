// repair TABLE [--backup DIR]: copies the table's files into DIR (by default
// TABLE.bak-YYYYMMDD-HHMMSS beside them), then repairs the table in place (engine/repair/
// TableRepair.h): one line per thing changed, then a line naming the copy. A table the repair
// refuses (its data header cannot be read) is left unchanged: exit 1 with the reason.
#include "engine/repair/TableRepair.h"
#include "engine/table/SessionSettings.h"
#include "tools/strata/Commands.h"
#include "tools/strata/ToolSupport.h"

#include <ctime>
#include <iostream>
#include <memory>

namespace strata::tool {

namespace {

int Repair(const std::string& tablePath, const std::string& backup, const TPasswordSource& password) {
    const TTablePath table = SplitTablePath(tablePath);
    const std::string backupPath = backup.empty()
                                       ? DefaultRepairBackupPath(table.Directory, table.Name, std::time(nullptr))
                                       : backup;
    const TSessionSettings settings;
    try {
        const std::vector<std::string> changes =
            RepairTable(settings, table.Directory, table.Name, backupPath,
                        [&password](const std::string& name) { return password.Read(name, false); });
        for (const std::string& change : changes) std::cout << change << '\n';
        std::cout << tablePath << ": " << (changes.empty() ? "sound, nothing changed" : "repaired")
                  << "; the files as they were are in " << backupPath << '\n';
    } catch (const ERepairRefused& refused) {
        throw std::runtime_error("repair refused, " + tablePath + " left unchanged: " + refused.what());
    }
    return 0;
}

}  // namespace

TCommandRun SetUpRepairCommand(CLI::App& command) {
    struct TOptions {
        std::string Table;
        std::string Backup;
        TPasswordSource Password;
    };
    auto options = std::make_shared<TOptions>();
    command.add_option("TABLE", options->Table, "Table path without extension, e.g. BASE/base")->required();
    command.add_option("--backup", options->Backup,
                       "Folder the table's files are copied to first (default TABLE.bak-YYYYMMDD-HHMMSS)");
    options->Password.AddOption(command);
    command.footer("Copies the table's files aside, then rebuilds every index from the records, the chain of "
                   "deleted slots, the counters and the BLOB free chain, and empties a BLOB field whose chain is "
                   "broken. Prints one line per change. A table whose data header cannot be read is refused, "
                   "unchanged (exit 1).");
    return [options] { return Repair(options->Table, options->Backup, options->Password); };
}

}  // namespace strata::tool
