// Where the friends table's folder BASE is, chosen once at start-up:
//   1. $BRISVEL_BASE, when set and not empty, names the folder itself;
//   2. otherwise BASE beside the executable, when the executable's folder is writable or
//      BASE already exists there (a program left in a read-only place keeps its data beside
//      it if someone put it there);
//   3. otherwise $XDG_DATA_HOME/brisvel/BASE, with $HOME/.local/share for an unset, empty or
//      relative $XDG_DATA_HOME, as the desktop's base directories say.
// Choosing writes nothing; the caller makes the folder. Paths are the system's bytes, and every
// folder ends with the platform's path delimiter.
#pragma once

#include <string>

namespace brisvel {

// What the choice depends on besides the file system.
struct TFriendsLocationSettings {
    // The running executable's folder, with its trailing delimiter.
    std::string ExecutableDirectory;
    // $BRISVEL_BASE; empty when not set.
    std::string BaseOverride;
    // $XDG_DATA_HOME; empty when not set.
    std::string DataHome;
    // The user's home folder.
    std::string HomeDirectory;
};

// The settings of this process: its executable and its environment.
TFriendsLocationSettings ProcessFriendsLocationSettings();

// The folder of the friends table by the rules above, with its trailing delimiter.
std::string FriendsFolder(const TFriendsLocationSettings& settings);

// Makes the folder with its missing parents. Whether that worked is not checked here: a folder
// that cannot be made or written shows as the engine's error when the table is created or
// opened in it.
void MakeFriendsFolder(const std::string& folder);

}  // namespace brisvel
