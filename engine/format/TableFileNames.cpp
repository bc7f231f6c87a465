/*
 * Builds a table's file names from the blank-trimmed table name, with any trailing data-file
 * extension (in any case) removed, plus the given extension. A path is that name joined to the
 * directory with exactly one platform delimiter.
 */
#include "engine/format/TableFileNames.h"

#include "support/EngineText.h"
#include "platform/OS.h"

#include <algorithm>

namespace strata {

std::string GetTableFileName(std::string_view tableName, std::string_view extension) {
    std::string_view base = TrimBlanks(tableName);
    // For example, " orders.Dat " becomes "orders", which gives "orders.IDX" for the index
    // extension.
    if (base.size() >= DataFileExtension.size() &&
        EqualsIgnoringAsciiCase(base.substr(base.size() - DataFileExtension.size()), DataFileExtension)) base.remove_suffix(DataFileExtension.size());
    std::string name(base);
    name += extension;
    return name;
}

std::string GetTableFilePath(std::string_view directoryPath, std::string_view tableName,
                             std::string_view extension) {
    std::string path(directoryPath);
    if (!path.empty() && !platform::IsPathDelimiter(path.back())) path += platform::PathDelimiter();
    path += GetTableFileName(tableName, extension);
    return path;
}

bool ContainsDirectory(std::string_view name) {
    return std::any_of(name.begin(), name.end(), platform::IsPathDelimiter);
}

}  // namespace strata
