/*
 * Runs the session component: Start brings up the engine and pushes the stored settings into it.
 * The default session initializes the engine and adopts its current data session; any other opens
 * the default session first and then starts an engine session it owns. Stop closes the session's
 * databases, last first; stopping the default session also stops every other session before the
 * engine exits. Start, Stop and locking all hold the session list's recursive section.
 * DoOpenDatabase and CloseDatabase pair up through each database's reference count, making and
 * freeing temporary databases for names no component has.
 */
#include "components/StrataSession.h"

#include "components/ComponentErrors.h"
#include "components/DatabaseNames.h"
#include "components/PasswordDialog.h"
#include "components/SessionList.h"
#include "components/StrataDatabase.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/session/StrataEngine.h"
#include "framework/data/DatabaseError.h"

#include <QObject>

#include <algorithm>

namespace components {

namespace {

// The name an auto-named session derives from when its owner has none.
constexpr std::string_view UnnamedOwnerBase = "Session";

}  // namespace

TStrataSession::TStrataSession(std::string name, QObject* owner, bool isDefault)
    : sessionName_(std::move(name)), owner_(owner), isDefault_(isDefault) {}

TStrataSession::~TStrataSession() {
    try {
        // A destructor cannot raise, so a failure from Stop is dropped here.
        Stop();
    } catch (...) {
        // Nothing is left to report to: whoever could was given the chance by Close.
    }
    // Databases that outlive the session drop their pointer to it, so GetSession reports null
    // until they reopen.
    for (TStrataDatabase* database : databases_) database->session_ = nullptr;
    // Hands the auto number back to the list so another session can take it.
    if (autoSessionName_) Sessions().ReleaseAutoSessionNumber(autoSessionNumber_);
}

void TStrataSession::SetActive(bool active) {
    if (active) {
        Start();
    } else {
        Stop();
    }
}

void TStrataSession::Start() {
    std::lock_guard lock(Sessions().Section());
    // Starting an active session does nothing, so LockSession may call Start on every outermost
    // entry.
    if (GetActive()) return;
    // OnStartup runs before the name check, so it can still set a missing name.
    if (OnStartup) OnStartup(*this);
    if (sessionName_.empty()) framework::DatabaseError(std::string(SSessionNameMissing));
    try {
        if (isDefault_) {
            strata::InitializeStrata();
            handle_ = &strata::GetCurrentDataSession();
        } else {
            Sessions().GetDefaultSession().Open();
            ownedHandle_ = strata::StartDataSession(false);
            handle_ = ownedHandle_.get();
        }
        PassSettings();
    } catch (...) {
        try {
            Stop();
        } catch (...) {
            // The start's own failure is the one to report.
        }
        throw;
    }
}

// A freshly started engine session gets every stored setting, because setters called while
// inactive only store them.
void TStrataSession::PassSettings() {
    handle_->SetPrivateDirectory(privateDir_);
    handle_->SetStrictChangeDetection(strictChangeDetection_);
    handle_->SetForceBufferFlush(forceBufferFlush_);
    handle_->SetLockRetries(lockRetryCount_);
    handle_->SetLockWait(lockWaitTime_);
    handle_->SetLockProtocol(lockProtocol_);
    handle_->SetProgress(progressSteps_);
}

void TStrataSession::Stop() {
    TStrataSessionList& sessions = Sessions();
    std::lock_guard lock(sessions.Section());
    if (!GetActive()) return;
    std::exception_ptr failure;
    if (isDefault_) {
        // Stopping the default session ends the engine, so every other session stops first, last
        // listed first; their failures are kept, not raised, so that all of them still stop.
        for (int i = sessions.GetCount() - 1; i >= 0; --i) {
            TStrataSession& other = sessions.GetSession(i);
            if (&other == this) continue;
            try {
                other.Stop();
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
    }
    try {
        // Makes this session's engine session current, so its databases close against it.
        strata::SetCurrentDataSession(*handle_);
        CloseDatabases(failure);
        if (isDefault_) {
            strata::ExitStrata();
        } else {
            // Makes the default session's engine session current again, as this one was current.
            strata::CloseDataSession(ownedHandle_);
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Cleared even after a failure, so the handle never points at a stopped engine session.
    ownedHandle_.reset();
    handle_ = nullptr;
    if (failure) std::rethrow_exception(failure);
}

void TStrataSession::CloseDatabases(std::exception_ptr& failure) {
    // A copy: freeing and closing take databases out of the list (and may take others).
    const std::vector<TStrataDatabase*> databases = databases_;
    for (auto it = databases.rbegin(); it != databases.rend(); ++it) {
        TStrataDatabase* database = *it;
        if (std::find(databases_.begin(), databases_.end(), database) == databases_.end()) continue;
        try {
            if (database->GetTemporary()) {
                FreeTemporaryDatabase(*database);
            } else {
                database->Close();
            }
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
}

void TStrataSession::SetSessionName(std::string name) {
    // The auto-named case is checked first so that it raises its own message.
    if (autoSessionName_ && GetActive()) framework::DatabaseError(std::string(SAutoSessionActive));
    if (GetActive()) framework::DatabaseError(std::string(SSessionActive));
    // An empty name skips the duplicate check; Start refuses it later.
    if (!name.empty()) {
        const TStrataSession* other = Sessions().FindSession(name);
        if (other != nullptr && other != this) framework::DatabaseErrorFmt(SDuplicateSessionName, {name});
    }
    sessionName_ = std::move(name);
}

void TStrataSession::SetAutoSessionName(bool on) {
    if (on == autoSessionName_) return;
    if (GetActive()) framework::DatabaseError(std::string(SSessionActive));
    if (on) {
        const std::string ownerName = owner_ != nullptr ? owner_->objectName().toStdString() : std::string();
        // The name is built from the owner's objectName, or from "Session" when the owner has
        // none; autoSessionNumber_ is what goes back to the list when the option is turned off or
        // the session is destroyed.
        sessionName_ = Sessions().TakeAutoSessionName(ownerName.empty() ? UnnamedOwnerBase : ownerName,
                                                      autoSessionNumber_);
    } else {
        Sessions().ReleaseAutoSessionNumber(autoSessionNumber_);
        autoSessionNumber_ = 0;
    }
    autoSessionName_ = on;
}

void TStrataSession::SetSessionType(TSessionType type) {
    if (type == stRemote) framework::DatabaseError(std::string(SRemoteSessionsUnsupported));
    sessionType_ = type;
}

template <typename TValue, typename TApply>
void TStrataSession::ChangeSetting(TValue& setting, TValue value, TApply apply) {
    if (!GetActive()) {
        setting = value;
        return;
    }
    TSessionLock lock(*this);
    if (setting == value) return;
    setting = value;
    apply(*handle_);
}

void TStrataSession::SetLockRetryCount(std::uint8_t count) {
    ChangeSetting(lockRetryCount_, count, [count](strata::TDataSession& engine) { engine.SetLockRetries(count); });
}

void TStrataSession::SetLockWaitTime(std::uint16_t milliseconds) {
    ChangeSetting(lockWaitTime_, milliseconds,
                  [milliseconds](strata::TDataSession& engine) { engine.SetLockWait(milliseconds); });
}

void TStrataSession::SetLockProtocol(strata::TLockProtocol protocol) {
    ChangeSetting(lockProtocol_, protocol, [protocol](strata::TDataSession& engine) { engine.SetLockProtocol(protocol); });
}

void TStrataSession::SetStrictChangeDetection(bool strict) {
    ChangeSetting(strictChangeDetection_, strict,
                  [strict](strata::TDataSession& engine) { engine.SetStrictChangeDetection(strict); });
}

void TStrataSession::SetForceBufferFlush(bool force) {
    ChangeSetting(forceBufferFlush_, force, [force](strata::TDataSession& engine) { engine.SetForceBufferFlush(force); });
}

void TStrataSession::SetPrivateDir(std::string directory) {
    // directory is still intact when the lambda runs, because ChangeSetting takes its own copy of
    // the value.
    ChangeSetting(privateDir_, directory,
                  [&directory](strata::TDataSession& engine) { engine.SetPrivateDirectory(directory); });
}

void TStrataSession::SetProgressSteps(std::uint16_t steps) {
    // A step count above MaxProgressSteps is ignored without an error.
    if (steps > MaxProgressSteps) return;
    ChangeSetting(progressSteps_, steps, [steps](strata::TDataSession& engine) { engine.SetProgress(steps); });
}

void TStrataSession::LockSession() {
    std::recursive_mutex& section = Sessions().Section();
    // Every level holds the section once (it is recursive), so another thread waits for the
    // last unlock however deep this one went.
    section.lock();
    try {
        // Only the outermost lock starts the session and makes its engine session current; nested
        // levels only count.
        if (lockDepth_ == 0) {
            Start();
            strata::SetCurrentDataSession(*handle_);
        }
    } catch (...) {
        // On failure the section is released again and the depth stays as it was, so each lock and
        // unlock still pair up.
        section.unlock();
        throw;
    }
    ++lockDepth_;
}

void TStrataSession::UnlockSession() {
    // An unlock with no lock held is ignored, so the section is never released more often than it
    // was taken.
    if (lockDepth_ == 0) return;
    --lockDepth_;
    Sessions().Section().unlock();
}

strata::TDataSession& TStrataSession::GetHandle() {
    // Locking starts an inactive session first, so a handle is set by the time it is returned.
    TSessionLock lock(*this);
    return *handle_;
}

TStrataDatabase& TStrataSession::DoOpenDatabase(std::string_view name, QObject* owner) {
    TSessionLock lock(*this);
    // The owner's own database of that name comes first, then any database of that name in the
    // session; if there is none, a temporary is made.
    TStrataDatabase* database = DoFindDatabase(name, owner);
    const bool made = database == nullptr;
    if (made) database = &MakeTemporaryDatabase(name);
    try {
        database->Open();
    } catch (...) {
        // Only a temporary made by this call is freed when the open fails; a database that was
        // found is left as it was.
        if (made) FreeTemporaryDatabase(*database);
        throw;
    }
    // Counted only after a successful open; CloseDatabase takes it back.
    ++database->refCount_;
    return *database;
}

TStrataDatabase& TStrataSession::MakeTemporaryDatabase(std::string_view name) {
    // The constructor is private and reached as a friend, which std::make_unique cannot do, so new
    // is used.
    auto database = std::unique_ptr<TStrataDatabase>(new TStrataDatabase(*this, TStrataDatabase::TTemporary{}));
    database->databaseName_ = name;
    // A memory name has no directory; any other name also serves as the directory path.
    if (!IsMemoryName(name)) database->directory_ = name;
    // Temporaries take the session's keep-connections setting, which decides whether CloseDatabase
    // frees them once their count reaches 0.
    database->keepConnection_ = keepConnections_;
    temporaryDatabases_.push_back(std::move(database));
    return *temporaryDatabases_.back();
}

void TStrataSession::FreeTemporaryDatabase(TStrataDatabase& database) {
    const auto it = std::find_if(temporaryDatabases_.begin(), temporaryDatabases_.end(),
                                 [&database](const auto& owned) { return owned.get() == &database; });
    // A database that is not one of this session's temporaries is left alone.
    if (it == temporaryDatabases_.end()) return;
    // Out of the list before it goes, so that what its closing calls cannot free it twice.
    const std::unique_ptr<TStrataDatabase> freed = std::move(*it);
    temporaryDatabases_.erase(it);
}

void TStrataSession::CloseDatabase(TStrataDatabase& database) {
    std::lock_guard lock(Sessions().Section());
    // The count never goes below 0, even when closes outnumber opens.
    if (database.refCount_ > 0) --database.refCount_;
    // A database on its way out (closing or being destroyed) is not freed or closed again by
    // the datasets it closes.
    if (database.refCount_ > 0 || database.keepConnection_ || database.closing_ || database.destroying_) return;
    // A temporary is destroyed, and its destructor closes it; an explicit database is only closed.
    if (database.GetTemporary()) {
        FreeTemporaryDatabase(database);
    } else {
        database.Close();
    }
}

TStrataDatabase* TStrataSession::FindDatabase(std::string_view name) const {
    const auto it = std::find_if(databases_.begin(), databases_.end(), [name](const TStrataDatabase* database) {
        return SameDatabaseName(database->GetDatabaseName(), name);
    });
    return it != databases_.end() ? *it : nullptr;
}

TStrataDatabase* TStrataSession::DoFindDatabase(std::string_view name, QObject* owner) const {
    if (owner != nullptr) {
        for (TStrataDatabase* database : databases_) {
            if (database->GetOwner() == owner && SameDatabaseName(database->GetDatabaseName(), name)) return database;
        }
    }
    return FindDatabase(name);
}

void TStrataSession::GetTableNames(std::string_view databaseName, std::vector<std::string>& list) {
    // Each open is paired with CloseDatabase, also on failure, so a temporary made for this call
    // is freed unless connections are kept.
    TStrataDatabase& database = OpenDatabase(databaseName);
    try {
        TSessionLock lock(*this);
        database.GetHandle()->ListTableNames(list);
    } catch (...) {
        CloseDatabase(database);
        throw;
    }
    CloseDatabase(database);
}

int TStrataSession::AddDatabaseListener(TDatabaseListener listener) {
    // Ids start at 1 and only rise, so one is never handed out twice.
    databaseListeners_.emplace_back(++lastListenerId_, std::move(listener));
    return lastListenerId_;
}

void TStrataSession::RemoveDatabaseListener(int id) {
    std::erase_if(databaseListeners_, [id](const auto& entry) { return entry.first == id; });
}

void TStrataSession::NotifyDatabaseListeners(TStrataDatabase& database, TDatabaseEvent event) {
    // A copy: a listener may remove itself.
    const auto listeners = databaseListeners_;
    // Listeners run in the order they were added; one that raises stops the rest, and its error
    // reaches Open (which closes again) or Close (which keeps it).
    for (const auto& [id, listener] : listeners) listener(database, event);
}

void TStrataSession::AddDatabase(TStrataDatabase& database) { databases_.push_back(&database); }

void TStrataSession::RemoveDatabase(TStrataDatabase& database) { std::erase(databases_, &database); }

void TStrataSession::AddPassword(const std::string& password) {
    TSessionLock lock(*this);
    handle_->AddPassword(password);
}

void TStrataSession::RemovePassword(const std::string& password) {
    TSessionLock lock(*this);
    handle_->DeletePassword(password);
}

void TStrataSession::RemoveAllPasswords() {
    TSessionLock lock(*this);
    handle_->DeleteAllPasswords();
}

bool TStrataSession::GetPassword() {
    // OnPassword decides through its flag whether opening goes on; with no handler the dialog asks
    // instead.
    if (OnPassword) {
        bool continueOpening = false;
        OnPassword(*this, continueOpening);
        return continueOpening;
    }
    return ShowPasswordDialog(*this);
}

strata::TPasswordCallback TStrataSession::GetPasswordCallback() {
    // The callback captures this, so it must not be used after the session is destroyed.
    return [this](strata::TDataSession&, const std::string&) { return GetPassword(); };
}

}  // namespace components
