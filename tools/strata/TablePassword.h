// The password of an encrypted table, for the commands that open or make one. It is read only
// when an encrypted table needs it: the first line of standard input with --password-stdin,
// otherwise from the terminal with its echo off. Never from the command line, where every user
// of the machine can read a program's arguments, nor from a schema file.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace strata::tool {

class TPasswordSource {
public:
    // Adds --password-stdin to the command; the source reads it once the arguments are parsed.
    void AddOption(CLI::App& command);

    // The password in the table's code page: nothing when standard input has no line to give
    // and there is no terminal to ask. `confirm` asks a terminal user twice (for a new table).
    std::optional<std::string> Read(const std::string& tableName, bool confirm) const;

private:
    bool FromStandardInput = false;
};

}  // namespace strata::tool
