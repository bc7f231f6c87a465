/*
 * Decides where the friends' data folder lives, using the executable's directory, environment
 * variables and the user's home. ProcessFriendsLocationSettings gathers these inputs once, and
 * FriendsFolder picks the folder from them: BRISVEL_BASE first, then BASE beside the executable,
 * then BASE under a per-user data directory. MakeFriendsFolder creates the chosen path and ignores
 * any error.
 */
#include "app/FriendsLocation.h"

#include "engine/session/DirectoryPaths.h"
#include "platform/OS.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace brisvel {

namespace {

constexpr const char* FolderName = "BASE";
// Beneath the user's data home, so the folder says whose data it is.
constexpr const char* ProgramFolderName = "brisvel";

// An unset variable and an empty one both come back as an empty string.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : std::string();
}

std::string HomeOfUser() {
    std::string home = Environment("HOME");
    if (!home.empty()) {
        return home;
    }
    // Without $HOME the password database knows it.
    std::vector<char> buffer(16384);  // enough for any passwd entry glibc returns
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_dir;
    }
    // When both lookups fail, the home directory is empty and the data-home fallback has no home
    // to build on.
    return {};
}

std::string Folder(const std::string& parent, const char* name) {
    return strata::WithTrailingDelimiter(strata::WithTrailingDelimiter(parent) + name);
}

bool IsDirectory(const std::string& path) {
    const int attributes = platform::OSFileAttr(path);
    return attributes != -1 && (attributes & platform::faDirectory) != 0;
}

bool IsWritableDirectory(const std::string& path) {
    return IsDirectory(path) && (platform::OSFileAttr(path) & platform::faReadOnly) == 0;
}

std::string DataHome(const TFriendsLocationSettings& settings) {
    // XDG_DATA_HOME is used only when it is absolute. A relative or empty value falls back to
    // .local/share under the home directory.
    if (!settings.DataHome.empty() && platform::IsPathDelimiter(settings.DataHome.front())) {
        return settings.DataHome;
    }
    return strata::WithTrailingDelimiter(settings.HomeDirectory) + ".local" + platform::PathDelimiter() + "share";
}

}  // namespace

TFriendsLocationSettings ProcessFriendsLocationSettings() {
    TFriendsLocationSettings settings;
    std::error_code error;
    // If the link cannot be read, ExecutableDirectory stays empty and FriendsFolder skips the
    // program-folder choice.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        settings.ExecutableDirectory = strata::WithTrailingDelimiter(executable.parent_path().string());
    }
    settings.BaseOverride = Environment("BRISVEL_BASE");
    settings.DataHome = Environment("XDG_DATA_HOME");
    settings.HomeDirectory = HomeOfUser();
    return settings;
}

std::string FriendsFolder(const TFriendsLocationSettings& settings) {
    if (!settings.BaseOverride.empty()) {
        return strata::WithTrailingDelimiter(settings.BaseOverride);
    }
    const std::string& programFolder = settings.ExecutableDirectory;
    // The program folder qualifies when it is writable, or when a BASE folder already exists
    // there, even a read-only one. Example: with HOME=/home/u and neither condition met, the
    // result is /home/u/.local/share/brisvel/BASE.
    if (!programFolder.empty() &&
        (IsWritableDirectory(programFolder) || IsDirectory(Folder(programFolder, FolderName)))) {
        return Folder(programFolder, FolderName);
    }
    return Folder(Folder(DataHome(settings), ProgramFolderName), FolderName);
}

void MakeFriendsFolder(const std::string& folder) {
    std::error_code ignored;
    // Existing folders and failures are both swallowed, and the caller gets no report of either.
    std::filesystem::create_directories(folder, ignored);
}

}  // namespace brisvel
