/*
 * Builds the framework's error messages and throws them: FormatMessage fills the placeholders,
 * DatabaseError throws the text as EDatabaseError, and DatabaseErrorFmt does both in turn.
 */
#include "framework/data/DatabaseError.h"

#include <utility>

namespace framework {

std::string FormatMessage(std::string_view text, std::initializer_list<std::string_view> arguments) {
    std::string message;
    message.reserve(text.size());
    auto argument = arguments.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only '%' followed by 's' or 'd' counts, and a lone '%' at the end stays as text: "Field
        // '%s' not found" with {"Name"} gives "Field 'Name' not found".
        const bool placeholder = text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd');
        if (placeholder && argument != arguments.end()) {
            // Arguments are copied as they stand: a "%s" inside one is not expanded again.
            message += *argument++;
            ++i;
        } else {
            message += text[i];
        }
    }
    return message;
}

void DatabaseError(std::string message) { throw EDatabaseError(std::move(message)); }

void DatabaseErrorFmt(std::string_view text, std::initializer_list<std::string_view> arguments) {
    DatabaseError(FormatMessage(text, arguments));
}

}  // namespace framework
