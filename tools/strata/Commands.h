// The commands of the strata tool. Each adds its arguments and help to its subcommand and
// returns what runs it once the arguments are parsed: the command's exit code (0, 1, or 3 for
// a locate that found nothing), or a raise of EUsageError (2) or of the engine's error (1).
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace strata::tool {

using TCommandRun = std::function<int()>;

TCommandRun SetUpCreateCommand(CLI::App& command);
TCommandRun SetUpCreateFriendsCommand(CLI::App& command);
TCommandRun SetUpImportCommand(CLI::App& command);
TCommandRun SetUpInfoCommand(CLI::App& command);
TCommandRun SetUpDumpCommand(CLI::App& command);
TCommandRun SetUpLocateCommand(CLI::App& command);
TCommandRun SetUpRepairCommand(CLI::App& command);
TCommandRun SetUpSampleCommand(CLI::App& command);
TCommandRun SetUpVerifyCommand(CLI::App& command);

}  // namespace strata::tool
