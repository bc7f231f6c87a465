/*
 * Implements TDataSession over four kinds of state: settings that tables read, the session's own
 * values, the password list and the owned data directories. Each setter goes through
 * StoreIfChanged. AddPassword keeps the list free of duplicates. Directories are held as
 * unique_ptrs and shared by path through a use count. OpenDataDirectory either raises a count or
 * adds an entry. CloseDataDirectory lowers the count and, at zero, takes the entry out before
 * freeing its tables. FreeDataDirectories and the destructor empty the whole list at once.
 */
#include "engine/session/DataSession.h"

#include "engine/session/DataDirectory.h"
#include "engine/session/DirectoryPaths.h"
#include "platform/OS.h"
#include "support/EngineText.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace strata {

namespace {

// The process's current directory with its trailing delimiter; when the OS cannot name it
// (it was removed), the relative path of the current directory, so that a disk directory
// never takes the empty path of the in-memory store.
std::string CurrentDirectoryPath() {
    const std::string current = platform::OSGetCurrentDirectory();
    return current.empty() ? std::string(".") + platform::PathDelimiter() : WithTrailingDelimiter(current);
}

// T needs only != and assignment; the same helper serves each setting type here.
template <typename T>
void StoreIfChanged(T& setting, const T& value) {
    if (setting != value) setting = value;
}

}  // namespace

// DefaultDirectory is taken once here and is const, so a later change of the process's current
// directory does not move it.
TDataSession::TDataSession(bool trackCursors)
    : DefaultDirectory(CurrentDirectoryPath()),
      PrivateDirectory(platform::OSGetTempDirectory()),
      TrackCursors(trackCursors) {}

TDataSession::~TDataSession() {
    // Even when this throws, every directory is already out of Directories and destroyed, because
    // FreeDataDirectories moved them into a local vector first.
    try {
        FreeDataDirectories();
    } catch (...) {
        // Nothing can be reported from here; see FreeDataDirectories.
    }
}

// --- Settings ---

void TDataSession::SetLockRetries(std::uint8_t value) { StoreIfChanged(Settings.LockRetries, value); }

void TDataSession::SetLockWait(std::uint16_t value) { StoreIfChanged(Settings.LockWait, value); }

void TDataSession::SetLockProtocol(TLockProtocol value) { StoreIfChanged(Settings.LockProtocol, value); }

void TDataSession::SetStrictChangeDetection(bool value) { StoreIfChanged(Settings.StrictChangeDetection, value); }

void TDataSession::SetForceBufferFlush(bool value) { StoreIfChanged(Settings.ForceBufferFlush, value); }

void TDataSession::SetProgress(std::uint16_t steps) { StoreIfChanged(ProgressSteps, steps); }

std::uint16_t TDataSession::GetProgressPercent() const {
    // Integer division: with the default 20 steps this gives 5, and with 3 steps it gives 33.
    return ProgressSteps == 0 ? 100 : static_cast<std::uint16_t>(100 / ProgressSteps);
}

void TDataSession::SetPrivateDirectory(const std::string& path) {
    // A blank path would otherwise become the file system's root.
    if (TrimBlanks(path).empty()) return;
    // For example, "  /tmp/work " is stored as "/tmp/work/" on a system whose delimiter is /.
    StoreIfChanged(PrivateDirectory, ResolveDirectoryPath(path));
}

// --- Passwords ---

void TDataSession::AddPassword(const std::string& password) {
    // Comparison is exact, so adding the same text twice leaves one entry, while "Key" and "key"
    // are both kept.
    if (password.empty() || CheckForPassword(password)) return;
    Passwords.push_back(password);
}

void TDataSession::DeletePassword(const std::string& password) {
    // Erasing the first match is enough, because AddPassword never lets a password in twice.
    const auto found = std::find(Passwords.begin(), Passwords.end(), password);
    if (found != Passwords.end()) Passwords.erase(found);
}

void TDataSession::DeleteAllPasswords() { Passwords.clear(); }

bool TDataSession::CheckForPassword(const std::string& password) const {
    return std::find(Passwords.begin(), Passwords.end(), password) != Passwords.end();
}

// --- Data directories ---

TDataDirectory& TDataSession::OpenDataDirectory(const std::string& directoryName, const std::string& path) {
    // With path "" and name "x", resolved becomes DefaultDirectory, such as "/home/u/". With name
    // "memory" and path "", it stays "" for the in-memory store. A non-empty path wins even for
    // the name Memory.
    std::string resolved;
    if (!path.empty())
        resolved = ResolveDirectoryPath(path);
    else if (!IsMemoryDirectoryName(directoryName))
        resolved = DefaultDirectory;
    for (const auto& directory : Directories) {
        // Since a caller's path is resolved first, "/data" and "/data/" both end up as "/data/"
        // and share one directory, whatever their names.
        if (SameDirectoryPath(directory->GetDirectoryPath(), resolved)) {
            directory->IncUseCount();
            return *directory;
        }
    }
    // The directory object never moves when the vector grows, so the returned reference stays
    // valid until the directory is freed.
    Directories.push_back(std::make_unique<TDataDirectory>(*this, directoryName, std::move(resolved)));
    return *Directories.back();
}

void TDataSession::CloseDataDirectory(TDataDirectory* directory) {
    // Matching by address before any use of the pointer means a pointer that is not in this
    // session's list is never dereferenced.
    const auto found = std::find_if(Directories.begin(), Directories.end(),
                                    [directory](const auto& open) { return open.get() == directory; });
    if (found == Directories.end() || directory->GetUseCount() == 0) return;
    directory->DecUseCount();
    if (directory->GetUseCount() > 0) return;
    // The entry leaves the list before its tables are freed. If FreeDataTables throws, the
    // directory is already gone from the session and is destroyed as `freed` goes out of scope.
    const std::unique_ptr<TDataDirectory> freed = std::move(*found);
    Directories.erase(found);
    freed->FreeDataTables();
}

void TDataSession::FreeDataDirectories() {
    // Directories is empty before any table is closed. Every directory is destroyed when `freed`
    // goes out of scope, even during unwinding.
    const std::vector<std::unique_ptr<TDataDirectory>> freed = std::exchange(Directories, {});
    // Only the first failure is kept. Later ones are dropped so that the remaining directories
    // still get their tables freed.
    std::exception_ptr firstFailure;
    for (const auto& directory : freed) {
        try {
            directory->FreeDataTables();
        } catch (...) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
}

void TDataSession::CheckInvariants() const {
    // Checks run in order, so the message names the first broken rule. No password text ever
    // enters a message.
    const auto broken = [](const std::string& what) { throw std::logic_error("TDataSession: " + what); };
    if (PrivateDirectory.empty() || !platform::IsPathDelimiter(PrivateDirectory.back()))
        broken("the private directory is set and ends with the delimiter");
    if (DefaultDirectory.empty() || !platform::IsPathDelimiter(DefaultDirectory.back()))
        broken("the default directory is set and ends with the delimiter");
    // Each entry is compared with every later one, so a duplicate pair is found once.
    for (auto it = Passwords.begin(); it != Passwords.end(); ++it) {
        if (it->empty()) broken("no empty password");
        if (std::find(std::next(it), Passwords.end(), *it) != Passwords.end()) broken("each password once");
    }
    for (auto it = Directories.begin(); it != Directories.end(); ++it) {
        const TDataDirectory& directory = **it;
        if (&directory.GetSession() != this) broken("a directory belongs to its session");
        // Paths are compared pairwise with the same trimmed, case-sensitive rule that
        // OpenDataDirectory uses.
        for (auto other = std::next(it); other != Directories.end(); ++other)
            if (SameDirectoryPath((*other)->GetDirectoryPath(), directory.GetDirectoryPath()))
                broken("one open directory per path");
        directory.CheckInvariants();
    }
}

}  // namespace strata
