/*
 * Runs the database component's life: construction puts it in a session's list, and Open starts
 * the session, checks the name, then either shares a connected namesake's data directory or opens
 * one through the session's engine handle. Close tells the listeners, closes attached datasets and
 * releases the directory. Setters that shape the connection refuse while connected, through
 * CheckClosed. Transactions go to the data directory under the session lock. In Close and
 * CloseDataSets every cleanup step runs first, and only then is the first failure rethrown.
 */
#include "components/StrataDatabase.h"

#include "components/ComponentErrors.h"
#include "components/DatabaseNames.h"
#include "components/SessionList.h"
#include "components/StrataDBDataSet.h"
#include "components/StrataSession.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "framework/data/DatabaseError.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace components {

TStrataDatabase::TStrataDatabase(QObject* owner, TStrataSession* session) : owner_(owner), temporary_(false) {
    // The default session leaves the name empty, which the header maps back to the default session
    // when Open looks it up.
    if (session != nullptr && !session->GetIsDefault()) sessionName_ = session->GetSessionName();
    JoinSession(session != nullptr ? session : &Sessions().GetDefaultSession());
}

TStrataDatabase::TStrataDatabase(TStrataSession& session, TTemporary)
    : owner_(nullptr), temporary_(true), sessionName_(session.GetSessionName()) {
    JoinSession(&session);
}

TStrataDatabase::~TStrataDatabase() {
    // Set before Close so that CloseDatabase, reached from the datasets being closed, and
    // ValidateName in other databases leave this one alone.
    destroying_ = true;
    try {
        Close();
    } catch (...) {
        // Reported to no one: see the declaration.
    }
    // Datasets still attached, as when the database was never connected, drop their pointer to it
    // before it is gone.
    for (TStrataDBDataSet* dataSet : dataSets_) dataSet->ForgetDatabase();
    // Leaving the list last means the session never keeps a pointer to a destroyed database.
    JoinSession(nullptr);
}

void TStrataDatabase::JoinSession(TStrataSession* session) {
    // Joining the same session again does nothing, so the database is never listed twice.
    if (session == session_) return;
    if (session_ != nullptr) session_->RemoveDatabase(*this);
    session_ = session;
    if (session_ != nullptr) session_->AddDatabase(*this);
}

void TStrataDatabase::CheckClosed() const {
    if (GetConnected()) framework::DatabaseError(std::string(SDatabaseOpen));
}

void TStrataDatabase::CheckConnected() const {
    if (!GetConnected()) framework::DatabaseError(std::string(SDatabaseClosed));
}

void TStrataDatabase::SetConnected(bool connected) {
    if (connected) {
        Open();
    } else {
        Close();
    }
}

void TStrataDatabase::Open() {
    if (GetConnected()) return;
    if (BeforeConnect) BeforeConnect(*this);
    if (databaseName_.empty() && !temporary_) framework::DatabaseError(std::string(SDatabaseNameMissing));
    // A temporary database stays with the session that made it and owns it.
    TStrataSession& session = temporary_ ? *session_ : Sessions().GetSessionByName(sessionName_);
    session.Open();
    // Moves the database into the resolved session's list, for a SetSessionName whose session did
    // not exist then.
    JoinSession(&session);
    // Checked again at open, because another database may have taken the name since
    // SetDatabaseName, or the database has just moved sessions.
    ValidateName(databaseName_);

    // Once ValidateName has passed, any connected namesake left also has HandleShared, because a
    // namesake that does not share either raises the error there or is an idle temporary that gets
    // freed.
    if (TStrataDatabase* sharing = handleShared_ ? FindSharedHandle() : nullptr) {
        // A use of its own, so that the directory stays while either database needs it.
        handle_ = sharing->handle_;
        handle_->IncUseCount();
    } else {
        TSessionLock lock(session);
        // A path leaves the alias empty and directory_ locates the tables; for a temporary made
        // from a path, the session set directory_ to that path.
        const std::string alias = IsPathName(databaseName_) ? std::string() : databaseName_;
        handle_ = &session.GetHandle().OpenDataDirectory(alias, directory_);
    }
    try {
        // A listener that raises undoes the connection, so a failed open leaves the database
        // closed, and the listener's exception goes on.
        session.NotifyDatabaseListeners(*this, dcConnect);
    } catch (...) {
        try {
            Close();
        } catch (...) {
            // The listener's failure is the one to report.
        }
        throw;
    }
}

TStrataDatabase* TStrataDatabase::FindSharedHandle() const {
    for (TStrataDatabase* other : session_->databases_) {
        if (other != this && other->GetConnected() && SameDatabaseName(other->databaseName_, databaseName_))
            return other;
    }
    return nullptr;
}

void TStrataDatabase::Close() {
    // closing_ stops re-entry: a second Close, reached from the datasets closed below, returns
    // here.
    if (!GetConnected() || closing_) return;
    closing_ = true;
    std::exception_ptr failure;
    try {
        if (session_ != nullptr) session_->NotifyDatabaseListeners(*this, dcDisconnect);
        CloseDataSets();
    } catch (...) {
        failure = std::current_exception();
    }
    // The handle is cleared before the engine close, so GetConnected reports closed even if that
    // close throws.
    strata::TDataDirectory* handle = std::exchange(handle_, nullptr);
    // Uses still counted from DoOpenDatabase are dropped, keeping the count at 0 while closed.
    refCount_ = 0;
    try {
        // Uses the session list's section, not the session lock, because session_ is null once the
        // session has been freed.
        std::lock_guard lock(Sessions().Section());
        handle->GetSession().CloseDataDirectory(handle);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    closing_ = false;
    if (failure) std::rethrow_exception(failure);
}

void TStrataDatabase::CloseDataSets() {
    // A copy: each dataset detaches itself as it closes.
    const std::vector<TStrataDBDataSet*> dataSets = dataSets_;
    std::exception_ptr failure;
    // Closes in reverse attach order and skips any dataset already detached by an earlier close.
    for (auto it = dataSets.rbegin(); it != dataSets.rend(); ++it) {
        if (std::find(dataSets_.begin(), dataSets_.end(), *it) == dataSets_.end()) continue;
        try {
            (*it)->Close();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void TStrataDatabase::SetDatabaseName(std::string name) {
    CheckClosed();
    // An explicit database must be named by an alias; paths are kept for the temporaries the
    // session makes.
    if (!temporary_ && IsPathName(name)) framework::DatabaseErrorFmt(SInvalidDatabaseName, {name});
    ValidateName(name);
    databaseName_ = std::move(name);
}

void TStrataDatabase::ValidateName(std::string_view name) {
    if (name.empty() || session_ == nullptr) return;
    // A copy: an idle temporary database of that name is freed on the way.
    const std::vector<TStrataDatabase*> databases = session_->databases_;
    for (TStrataDatabase* other : databases) {
        if (other == this || !SameDatabaseName(other->databaseName_, name)) continue;
        // Two databases that both share their handle may carry the same name, and at open they
        // share one directory.
        if (handleShared_ && other->handleShared_) continue;
        // Only an idle temporary (no uses, not closing, not being destroyed) gives way; any other
        // namesake raises the duplicate error.
        if (!other->temporary_ || other->refCount_ != 0 || other->closing_ || other->destroying_)
            framework::DatabaseErrorFmt(SDuplicateDatabaseName, {name});
        session_->FreeTemporaryDatabase(*other);
    }
}

void TStrataDatabase::SetDirectory(std::string directory) {
    CheckClosed();
    directory_ = std::move(directory);
}

void TStrataDatabase::SetSessionName(std::string name) {
    CheckClosed();
    sessionName_ = std::move(name);
    if (temporary_) return;
    // If no session has that name yet, the database stays where it is, and Open moves it.
    if (TStrataSession* session = Sessions().FindSession(sessionName_)) JoinSession(session);
}

void TStrataDatabase::SetKeepConnection(bool keep) {
    keepConnection_ = keep;
    // While datasets still count uses, the close waits until CloseDatabase brings the count to 0.
    if (!keep && refCount_ == 0) Close();
}

void TStrataDatabase::SetHandleShared(bool shared) {
    CheckClosed();
    handleShared_ = shared;
}

void TStrataDatabase::StartTransaction() {
    CheckConnected();
    // A transaction is refused while one is already open.
    if (handle_->GetInTransaction()) framework::DatabaseErrorFmt(SInTransaction, {databaseName_});
    TSessionLock lock(*session_);
    handle_->StartTransaction();
}

void TStrataDatabase::Commit() {
    CheckConnected();
    if (!handle_->GetInTransaction()) framework::DatabaseErrorFmt(SNotInTransaction, {databaseName_});
    TSessionLock lock(*session_);
    // The components always end the transaction; the data reaches the disk as the session's
    // other writes do.
    handle_->CommitTransaction(true, session_->GetForceBufferFlush());
}

void TStrataDatabase::Rollback() {
    CheckConnected();
    if (!handle_->GetInTransaction()) framework::DatabaseErrorFmt(SNotInTransaction, {databaseName_});
    TSessionLock lock(*session_);
    handle_->RollbackTransaction();
}

// Reports false while closed, where the other transaction calls raise an error.
bool TStrataDatabase::GetInTransaction() const { return handle_ != nullptr && handle_->GetInTransaction(); }

void TStrataDatabase::AttachDataSet(TStrataDBDataSet& dataSet) { dataSets_.push_back(&dataSet); }

void TStrataDatabase::DetachDataSet(TStrataDBDataSet& dataSet) { std::erase(dataSets_, &dataSet); }

}  // namespace components
