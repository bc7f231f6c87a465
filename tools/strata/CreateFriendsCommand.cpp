// create-friends DIR: makes the address book's empty table "base" in DIR, as the address book
// does on its first start. An existing table is never replaced.
#include "engine/format/TableFileNames.h"
#include "schema/FriendsTable.h"
#include "tools/strata/Commands.h"
#include "tools/strata/ToolSupport.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace strata::tool {

namespace {

int CreateFriends(const std::string& directory) {
    if (!std::filesystem::is_directory(directory))
        throw EUsageError("DIR '" + directory + "' is not a directory");
    const TTablePath path = SplitTablePath((std::filesystem::path(directory) / schema::FriendsTableName).string());
    CreateTableFiles(path, schema::FriendsTableDefinition());
    std::cout << "created " << TableFilePath(path, DataFileExtension) << '\n';
    return 0;
}

}  // namespace

TCommandRun SetUpCreateFriendsCommand(CLI::App& command) {
    auto directory = std::make_shared<std::string>();
    command.add_option("DIR", *directory, "Directory to make the table 'base' in (it must exist)")->required();
    command.footer("Makes base.DAT, base.IDX and base.BLB: thirteen fields, no indexes, BLOB block size 512.");
    return [directory] { return CreateFriends(*directory); };
}

}  // namespace strata::tool
