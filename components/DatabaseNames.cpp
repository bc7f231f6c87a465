/*
 * Classifies database names as paths, aliases or the in-memory store, and compares two names:
 * exactly when either is a path, ignoring ASCII case otherwise.
 */
#include "components/DatabaseNames.h"

#include "platform/OS.h"
#include "support/EngineText.h"

#include <algorithm>

namespace components {

namespace {

constexpr std::string_view MemoryName = "Memory";

// The old platform's path delimiters, checked besides the current platform's own.
bool IsForeignDelimiter(char c) { return c == ':' || c == '\\'; }

}  // namespace

bool IsPathName(std::string_view name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return platform::IsPathDelimiter(c) || IsForeignDelimiter(c); });
}

bool IsMemoryName(std::string_view name) { return SameNameIgnoringCase(name, MemoryName); }

bool SameDatabaseName(std::string_view a, std::string_view b) {
    // A path on either side makes the comparison exact, so an alias never matches a path by case
    // folding.
    if (IsPathName(a) || IsPathName(b)) return a == b;
    return SameNameIgnoringCase(a, b);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) { return strata::EqualsIgnoringAsciiCase(a, b); }

}  // namespace components
