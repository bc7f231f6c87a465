// TStrataSession: one engine session (TDataSession) as a component, with its settings, its
// databases and the table passwords.
//
// States: inactive (no engine session; settings are only stored) -> active (Start: the
// default session initialises the engine and takes its current session, any other session
// first activates the default one and starts an engine session of its own; every setting is
// then passed on) -> inactive (Stop: temporary databases freed, explicit ones closed, the
// engine shut down by the default session, another session's engine session closed). A start
// that fails leaves the session inactive. Stopping the default session stops every other
// active session first, since shutting the engine down takes the files from under them.
//
// Invariants: active exactly while the engine session is present; the lock depth counts the
// LockSession calls not yet matched, and the process-wide section is held for each of them;
// every temporary database is in the database list and owned here; ProgressSteps is at most
// 100.
//
// Settings reach the engine session only while active and only when they change, under the
// session lock; starting passes them all in one fixed order (private directory, strict change
// detection, forced flush, lock retries, lock wait, lock protocol, progress steps).
//
// Threads: one thread at a time uses a session; LockSession serialises the engine work of
// all sessions through the process-wide section (see Components.h).
#pragma once

#include "engine/cursor/DataCursor.h"
#include "engine/table/SessionSettings.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace strata {
class TDataSession;
}

namespace components {

class TStrataDatabase;
class TStrataSession;
class TStrataSessionList;

enum TSessionType {
    stLocal,   // tables in local files
    stRemote,  // through a database server: not available in this program
};

enum TDatabaseEvent {
    dcConnect,     // the database has just opened its engine data directory
    dcDisconnect,  // the database is about to close
};

using TSessionNotifyEvent = std::function<void(TStrataSession& session)>;
// continueOpening comes preset to false; a handler that supplied a password sets it to true.
using TPasswordEvent = std::function<void(TStrataSession& session, bool& continueOpening)>;
using TDatabaseListener = std::function<void(TStrataDatabase& database, TDatabaseEvent event)>;

// Progress reports cannot be finer than one per percent.
inline constexpr std::uint16_t MaxProgressSteps = 100;

class TStrataSession {
public:
    // Stops the session (failures have no one left to reach) and detaches the explicit
    // databases still in its list: they find their session again when next opened.
    ~TStrataSession();
    TStrataSession(const TStrataSession&) = delete;
    TStrataSession& operator=(const TStrataSession&) = delete;

    // --- Activity ---
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool GetActive() const { return handle_ != nullptr; }
    void SetActive(bool active);
    bool GetIsDefault() const { return isDefault_; }
    QObject* GetOwner() const { return owner_; }

    // --- Name ---
    const std::string& GetSessionName() const { return sessionName_; }
    // Refused on an active auto-named session, on an active one, and for a name another
    // session has.
    void SetSessionName(std::string name);
    bool GetAutoSessionName() const { return autoSessionName_; }
    // On: the name becomes the owner's name (or "Session") + "_" + the lowest free
    // auto-session number. Only while inactive.
    void SetAutoSessionName(bool on);
    TSessionType GetSessionType() const { return sessionType_; }
    // stRemote raises "Remote sessions are not supported.".
    void SetSessionType(TSessionType type);

    // --- Settings ---
    // Whether temporary databases made from now on stay open when no dataset uses them.
    bool GetKeepConnections() const { return keepConnections_; }
    void SetKeepConnections(bool keep) { keepConnections_ = keep; }
    std::uint8_t GetLockRetryCount() const { return lockRetryCount_; }
    void SetLockRetryCount(std::uint8_t count);
    std::uint16_t GetLockWaitTime() const { return lockWaitTime_; }
    void SetLockWaitTime(std::uint16_t milliseconds);
    strata::TLockProtocol GetLockProtocol() const { return lockProtocol_; }
    void SetLockProtocol(strata::TLockProtocol protocol);
    bool GetStrictChangeDetection() const { return strictChangeDetection_; }
    void SetStrictChangeDetection(bool strict);
    bool GetForceBufferFlush() const { return forceBufferFlush_; }
    void SetForceBufferFlush(bool force);
    // Empty: the engine's default.
    const std::string& GetPrivateDir() const { return privateDir_; }
    void SetPrivateDir(std::string directory);
    std::uint16_t GetProgressSteps() const { return progressSteps_; }
    // A value above MaxProgressSteps is ignored.
    void SetProgressSteps(std::uint16_t steps);

    // --- Locking ---
    // The first level enters the process-wide section and makes this session's engine session
    // the current one, starting the session when needed; inner levels only count. The thread
    // that locked unlocks; an unlock without a lock does nothing.
    void LockSession();
    void UnlockSession();
    int GetLockDepth() const { return lockDepth_; }
    // The engine session, the session started when needed and its engine session made current.
    strata::TDataSession& GetHandle();

    // --- Databases ---
    // The database of that name (DoFindDatabase), or a temporary one made for it (Directory
    // := name unless it is "Memory"), opened, with its reference count raised.
    TStrataDatabase& DoOpenDatabase(std::string_view name, QObject* owner);
    TStrataDatabase& OpenDatabase(std::string_view name) { return DoOpenDatabase(name, nullptr); }
    // One user less; the last one, without KeepConnection, frees a temporary database or
    // closes an explicit one.
    void CloseDatabase(TStrataDatabase& database);
    // The first database of the list with that name (see SameDatabaseName); null when none.
    TStrataDatabase* FindDatabase(std::string_view name) const;
    // First one of owner's, then FindDatabase.
    TStrataDatabase* DoFindDatabase(std::string_view name, QObject* owner) const;
    int GetDatabaseCount() const { return static_cast<int>(databases_.size()); }
    TStrataDatabase& GetDatabase(int index) const { return *databases_.at(index); }
    // The tables of the database of that name (opened for the purpose and closed again).
    void GetTableNames(std::string_view databaseName, std::vector<std::string>& list);

    // Hear every database of the session connect and disconnect; the number removes it.
    int AddDatabaseListener(TDatabaseListener listener);
    void RemoveDatabaseListener(int id);

    // --- Passwords (of encrypted tables, as the tables store them) ---
    void AddPassword(const std::string& password);
    void RemovePassword(const std::string& password);
    void RemoveAllPasswords();
    // Asked when a table's password is unknown: OnPassword when set, else the password dialog
    // shown modally; answers whether to try again.
    bool GetPassword();
    // GetPassword as the engine's cursors call it.
    strata::TPasswordCallback GetPasswordCallback();

    // --- Events ---
    // Runs first when the session starts; raising stops the start.
    TSessionNotifyEvent OnStartup;
    TPasswordEvent OnPassword;

private:
    friend class TStrataSessionList;
    friend class TStrataDatabase;

    TStrataSession(std::string name, QObject* owner, bool isDefault);

    void Start();
    void Stop();
    // Frees (temporary) or closes (explicit) every database, last first.
    void CloseDatabases(std::exception_ptr& failure);
    void PassSettings();
    // Stores value; while active, under the session lock and only when it differs, also
    // passes it to the engine session through apply.
    template <typename TValue, typename TApply>
    void ChangeSetting(TValue& setting, TValue value, TApply apply);

    void AddDatabase(TStrataDatabase& database);
    void RemoveDatabase(TStrataDatabase& database);
    TStrataDatabase& MakeTemporaryDatabase(std::string_view name);
    void FreeTemporaryDatabase(TStrataDatabase& database);
    void NotifyDatabaseListeners(TStrataDatabase& database, TDatabaseEvent event);

    std::string sessionName_;
    QObject* owner_;
    const bool isDefault_;
    bool autoSessionName_ = false;
    int autoSessionNumber_ = 0;
    TSessionType sessionType_ = stLocal;

    bool keepConnections_ = true;
    static constexpr strata::TSessionSettings engineDefaults_{};
    std::uint8_t lockRetryCount_ = engineDefaults_.LockRetries;
    std::uint16_t lockWaitTime_ = engineDefaults_.LockWait;
    strata::TLockProtocol lockProtocol_ = engineDefaults_.LockProtocol;
    bool strictChangeDetection_ = engineDefaults_.StrictChangeDetection;
    bool forceBufferFlush_ = engineDefaults_.ForceBufferFlush;
    std::string privateDir_;
    // One report every 5 percent, the engine session's own default.
    std::uint16_t progressSteps_ = 20;

    // The engine session while active: the engine's default session for the default session,
    // else ownedHandle_.
    strata::TDataSession* handle_ = nullptr;
    std::unique_ptr<strata::TDataSession> ownedHandle_;
    int lockDepth_ = 0;

    std::vector<TStrataDatabase*> databases_;
    std::vector<std::unique_ptr<TStrataDatabase>> temporaryDatabases_;
    std::vector<std::pair<int, TDatabaseListener>> databaseListeners_;
    int lastListenerId_ = 0;
};

// LockSession for a scope.
class TSessionLock {
public:
    explicit TSessionLock(TStrataSession& session) : session_(session) { session_.LockSession(); }
    ~TSessionLock() { session_.UnlockSession(); }
    TSessionLock(const TSessionLock&) = delete;
    TSessionLock& operator=(const TSessionLock&) = delete;

private:
    TStrataSession& session_;
};

}  // namespace components
