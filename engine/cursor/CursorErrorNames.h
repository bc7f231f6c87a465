// TCursorErrorNames: the names a cursor's errors carry (its directory, or the directory's
// path when it has one, and its table), read when an error is raised, so that the parts of a
// cursor raise with the same names the cursor itself does, open or closed.
#pragma once

#include "engine/session/DataDirectory.h"
#include "support/errors/StrataErrors.h"

#include <string>

namespace strata {

class TCursorErrorNames {
public:
    TCursorErrorNames(const TDataDirectory& directory, const std::string& tableName)
        : Directory(directory), TableName(tableName) {}

    [[noreturn]] void Raise(TErrorCode code, const std::string& field = {}, const std::string& index = {},
                            const std::string& detail = {}) const {
        RaiseError(code, {.Database = GetDatabaseName(), .Table = TableName, .Field = field, .Index = index,
                          .Detail = detail});
    }
    const std::string& GetDatabaseName() const {
        const std::string& path = Directory.GetDirectoryPath();
        return path.empty() ? Directory.GetDirectoryName() : path;
    }

private:
    const TDataDirectory& Directory;
    const std::string& TableName;
};

}  // namespace strata
