// How the engine session writes and compares directory paths: a resolved path ends with the
// path delimiter; two paths are the same directory when they are equal once trimmed of
// blanks. Case counts: on this system /data and /Data are two directories.
#pragma once

#include <string>
#include <string_view>

namespace strata {

// The name that selects the in-memory file store instead of a disk directory (any case).
inline constexpr std::string_view MemoryDirectoryName = "Memory";

bool IsMemoryDirectoryName(std::string_view directoryName);

// The path with the delimiter added when it lacks one; an empty path stays empty.
std::string WithTrailingDelimiter(std::string_view path);

// A path given by a caller: trimmed of blanks, then given its trailing delimiter.
std::string ResolveDirectoryPath(std::string_view path);

bool SameDirectoryPath(std::string_view a, std::string_view b);

}  // namespace strata
