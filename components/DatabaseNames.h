// What a database name says: a path (a directory named directly, which only a temporary
// database may carry) or an alias, and when two names are the same database.
#pragma once

#include <string_view>

namespace components {

// A name holding a path delimiter, and so that a name written for the old platform cannot
// slip through either, a colon or a backslash ("C:\data", "C:data", "/srv/data").
bool IsPathName(std::string_view name);

// The name "Memory" (any case): the in-memory file store instead of a disk directory.
bool IsMemoryName(std::string_view name);

// Aliases are compared without regard to case. A path counts its case, as the file system
// does: "/srv/Data" and "/srv/data" are two directories and so two databases.
bool SameDatabaseName(std::string_view a, std::string_view b);

// Names compared without regard to (ASCII) case, as session names are.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace components
