// The framework's own exception class.
#pragma once

#include <exception>
#include <string>

namespace framework {

// Base of the exceptions the framework raises itself. Every exception of this system derives
// from std::exception; the application object shows what() as the message, so Message is
// UTF-8 text meant for the user.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

}  // namespace framework
