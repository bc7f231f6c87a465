// TDataSession: the settings that govern locking, change detection and flushing for every
// table opened through the session, the table passwords the user has supplied, and the data
// directories the session has opened.
//
// Settings: those the tables read (TSessionSettings, handed to each table by reference) and
// the session's own: ProgressSteps, DefaultDirectory (the process's current directory when
// the session is made), PrivateDirectory (where temporary tables of long operations go) and
// TrackCursors (fixed when made). A setter stores a value only when it differs from the
// current one; a table sees a change at its next operation.
//
// Passwords are kept in the order added, each once, never empty; they are compared exactly
// (case-sensitive) and are never logged nor put into an error or an invariant message.
//
// Directories: at most one open TDataDirectory per directory path (paths compared as
// DirectoryPaths.h says); a directory lives from the OpenDataDirectory that makes it until
// the CloseDataDirectory that brings its UseCount back to 0, or until the session frees
// its directories.
//
// Invariants (CheckInvariants checks them): PrivateDirectory and DefaultDirectory are never
// empty and end with the path delimiter; the passwords are
// distinct and not empty; no two open directories have the same path; every directory
// belongs to this session and keeps its own invariants.
//
// Threads: a session serves one thread at a time and locks nothing itself; a program that
// works from several threads gives each its own session.
#pragma once

#include "engine/table/SessionSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace strata {

class TDataDirectory;

class TDataSession {
public:
    explicit TDataSession(bool trackCursors);
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;
    // Frees the directories; a failure to write a table's cached changes is lost here, so
    // owners call FreeDataDirectories first where it can be reported.
    ~TDataSession();

    // --- Settings ---
    const TSessionSettings& GetSettings() const { return Settings; }
    std::uint8_t GetLockRetries() const { return Settings.LockRetries; }
    void SetLockRetries(std::uint8_t value);
    std::uint16_t GetLockWait() const { return Settings.LockWait; }
    void SetLockWait(std::uint16_t value);
    TLockProtocol GetLockProtocol() const { return Settings.LockProtocol; }
    void SetLockProtocol(TLockProtocol value);
    bool GetStrictChangeDetection() const { return Settings.StrictChangeDetection; }
    void SetStrictChangeDetection(bool value);
    bool GetForceBufferFlush() const { return Settings.ForceBufferFlush; }
    void SetForceBufferFlush(bool value);
    std::uint16_t GetProgressSteps() const { return ProgressSteps; }
    void SetProgress(std::uint16_t steps);
    // The rise in percent between two progress reports: 100 div ProgressSteps (100 for 0).
    std::uint16_t GetProgressPercent() const;
    const std::string& GetDefaultDirectory() const { return DefaultDirectory; }
    const std::string& GetPrivateDirectory() const { return PrivateDirectory; }
    // A blank path is ignored; otherwise it is trimmed and given its trailing delimiter.
    void SetPrivateDirectory(const std::string& path);
    bool GetTrackCursors() const { return TrackCursors; }

    // --- Passwords ---
    // Appends a copy unless it is empty or listed already.
    void AddPassword(const std::string& password);
    // Removes the equal entry, if any.
    void DeletePassword(const std::string& password);
    void DeleteAllPasswords();
    bool CheckForPassword(const std::string& password) const;
    std::size_t GetPasswordCount() const { return Passwords.size(); }

    // --- Data directories ---
    // The open directory of that path with its UseCount raised, or a new one (UseCount 1).
    // An empty path means DefaultDirectory, except for the name "Memory" (any case), where
    // it stays empty. Only the path tells directories apart, never the name.
    TDataDirectory& OpenDataDirectory(const std::string& directoryName, const std::string& path);
    // Counts one close of a directory of this session; the last frees it (raising the first
    // failure of closing its tables). A directory not open here, or whose count is 0
    // already, is left alone.
    void CloseDataDirectory(TDataDirectory* directory);
    bool GetHasOpenDirectories() const { return !Directories.empty(); }
    // Frees every directory; the first failure of closing their tables is raised once all
    // are freed.
    void FreeDataDirectories();

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

private:
    TSessionSettings Settings;
    // Progress reports of long operations: 20 steps, one every 5 percent, is frequent enough
    // for a progress bar without slowing the operation down.
    std::uint16_t ProgressSteps = 20;
    const std::string DefaultDirectory;
    std::string PrivateDirectory;
    const bool TrackCursors;
    std::vector<std::string> Passwords;
    std::vector<std::unique_ptr<TDataDirectory>> Directories;
};

}  // namespace strata
