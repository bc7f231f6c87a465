/*
 * Normalizes caller paths and compares them as trimmed, case-sensitive text.
 */
#include "engine/session/DirectoryPaths.h"

#include "platform/OS.h"
#include "support/EngineText.h"

namespace strata {

bool IsMemoryDirectoryName(std::string_view directoryName) {
    return EqualsIgnoringAsciiCase(directoryName, MemoryDirectoryName);
}

std::string WithTrailingDelimiter(std::string_view path) {
    std::string result(path);
    // For example, "/data" becomes "/data/", while "" stays empty, which keeps the in-memory
    // store's empty path.
    if (!result.empty() && !platform::IsPathDelimiter(result.back())) result += platform::PathDelimiter();
    return result;
}

std::string ResolveDirectoryPath(std::string_view path) { return WithTrailingDelimiter(TrimBlanks(path)); }

// No delimiter is added here, so "/data" and "/data/" compare as different.
bool SameDirectoryPath(std::string_view a, std::string_view b) {
    return TrimBlanks(a) == TrimBlanks(b);
}

}  // namespace strata
