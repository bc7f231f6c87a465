/*
 * Implements the dataset's database link as a set of flags: raising the first opens the database
 * through the named session and attaches the dataset; lowering the last detaches it and hands it
 * to the session's CloseDatabase. OpenCursor and CloseCursor drive the cursor flag around the
 * framework's open and close, so the database is held while the cursor exists.
 */
#include "components/StrataDBDataSet.h"

#include "components/ComponentErrors.h"
#include "components/SessionList.h"
#include "components/StrataDatabase.h"
#include "components/StrataSession.h"
#include "framework/data/DatabaseError.h"

#include <utility>

namespace components {

TStrataDBDataSet::TStrataDBDataSet(QObject* owner) : TStrataDataSet(owner) {}

TStrataDBDataSet::~TStrataDBDataSet() {
    // The flags are cleared first so that they agree with the link released next.
    dbFlags_.reset();
    try {
        ReleaseDatabase();
    } catch (...) {
        // Closing a database the dataset was the last user of: nothing is left to report to.
    }
}

void TStrataDBDataSet::SetDatabaseName(std::string name) {
    if (name == databaseName_) return;
    CheckInactive();
    if (database_ != nullptr) framework::DatabaseError(std::string(SDatabaseOpen));
    databaseName_ = std::move(name);
    PropertyChanged();
}

void TStrataDBDataSet::SetSessionName(std::string name) {
    if (name == sessionName_) return;
    CheckInactive();
    if (database_ != nullptr) framework::DatabaseError(std::string(SDatabaseOpen));
    sessionName_ = std::move(name);
}

TStrataSession& TStrataDBDataSet::GetDBSession() const {
    if (database_ != nullptr && database_->GetSession() != nullptr) return *database_->GetSession();
    TStrataSessionList& sessions = Sessions();
    TStrataSession* named = sessions.FindSession(sessionName_);
    return named != nullptr ? *named : sessions.GetDefaultSession();
}

void TStrataDBDataSet::SetDBFlag(TDBFlag flag, bool on) {
    if (dbFlags_.test(flag) == on) return;
    if (on) {
        if (dbFlags_.none()) {
            // GetSessionByName raises for an unknown session name; a failure here leaves every
            // flag down and no database held.
            TStrataDatabase& database = Sessions().GetSessionByName(sessionName_).DoOpenDatabase(databaseName_, GetOwner());
            database.AttachDataSet(*this);
            database_ = &database;
        }
        dbFlags_.set(flag);
    } else {
        dbFlags_.reset(flag);
        if (dbFlags_.none()) ReleaseDatabase();
    }
}

void TStrataDBDataSet::ReleaseDatabase() {
    // Cleared before detaching, so a second call finds nothing to release.
    TStrataDatabase* database = std::exchange(database_, nullptr);
    if (database == nullptr) return;
    database->DetachDataSet(*this);
    if (TStrataSession* session = database->GetSession()) session->CloseDatabase(*database);
}

void TStrataDBDataSet::ForgetDatabase() {
    // No detach and no CloseDatabase: the database is already going away on its own.
    database_ = nullptr;
    dbFlags_.reset();
}

void TStrataDBDataSet::OpenCursor(bool infoQuery) {
    // Raised first, so the database is linked when the framework's open makes the cursor.
    SetDBFlag(dfCursorOpen, true);
    try {
        TStrataDataSet::OpenCursor(infoQuery);
    } catch (...) {
        LowerCursorFlagQuietly();
        throw;
    }
}

void TStrataDBDataSet::CloseCursor() {
    try {
        TStrataDataSet::CloseCursor();
    } catch (...) {
        LowerCursorFlagQuietly();
        throw;
    }
    SetDBFlag(dfCursorOpen, false);
}

void TStrataDBDataSet::LowerCursorFlagQuietly() noexcept {
    try {
        SetDBFlag(dfCursorOpen, false);
    } catch (...) {
        // The failure in flight is the one to report.
    }
}

}  // namespace components
