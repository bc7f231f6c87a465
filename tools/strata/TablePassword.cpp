/*
 * Reads the password of an encrypted table and converts it to the table's code page. It takes
 * either the first line of standard input, or an answer typed at a terminal prompt shown on
 * standard error with echo turned off. When standard input is not a terminal and --password-stdin
 * was not given, no password is read at all.
 */
#include "tools/strata/TablePassword.h"

#include "tools/strata/ToolSupport.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>

namespace strata::tool {

namespace {

// Turns the terminal's echo off for its lifetime.
class TEchoOff {
public:
    TEchoOff() {
        // If standard input is not a terminal, tcgetattr fails, Active stays false, and the
        // destructor leaves the terminal alone.
        if (::tcgetattr(STDIN_FILENO, &Saved) != 0) return;
        termios quiet = Saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input that was typed before the prompt appeared.
        Active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;
    ~TEchoOff() {
        if (Active) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved);
    }

private:
    termios Saved{};
    bool Active = false;
};

std::optional<std::string> ReadLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    // A CR left over from a CRLF line end is dropped, so it does not become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> AskTerminal(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    // The braces end TEchoOff's scope, so echo is back on before the newline is written.
    std::optional<std::string> line;
    {
        TEchoOff echoOff;
        line = ReadLine();
    }
    // The user's Enter was not echoed, so a newline is written to move off the prompt line.
    std::cerr << '\n';
    return line;
}

}  // namespace

void TPasswordSource::AddOption(CLI::App& command) {
    command.add_flag("--password-stdin", FromStandardInput,
                     "Read the password of an encrypted table from the first line of standard input "
                     "(without it, a terminal is asked)");
}

std::optional<std::string> TPasswordSource::Read(const std::string& tableName, bool confirm) const {
    std::optional<std::string> password;
    if (FromStandardInput) {
        password = ReadLine();
    } else if (::isatty(STDIN_FILENO)) {
        password = AskTerminal("Password for table '" + tableName + "': ");
        // If standard input ends at the second prompt, the empty optional does not equal the first
        // answer, and the passwords count as different.
        if (password && confirm && AskTerminal("The same password again: ") != password)
            throw std::runtime_error("the two passwords differ");
    }
    if (!password) return std::nullopt;
    // Utf8ToAnsi returns no value when a character cannot be converted. That becomes the error
    // below instead of a password with wrong bytes.
    std::optional<std::string> bytes = Utf8ToAnsi(*password);
    if (!bytes) throw std::runtime_error("the password has a character the table's code page cannot hold");
    return bytes;
}

}  // namespace strata::tool
