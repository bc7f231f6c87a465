// What an operation raised, for tests that check an error's text.
#pragma once

#include "framework/Exception.h"

#include <string>

namespace framework::testing {

// The message of the TError the operation raises; "(no error)" when it raises none. Any other
// exception passes on, so a test never mistakes one kind of error for another.
template <typename TError = Exception, typename Operation>
std::string ErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const TError& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace framework::testing
