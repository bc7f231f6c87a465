// TStrataDatabase: one directory of tables (an engine data directory) as a component, found by
// the datasets through its DatabaseName.
//
// Kinds: explicit (made by its owner, usually a form, named by an alias; a name that is a
// path is refused) or temporary (made and owned by a session for a dataset whose
// DatabaseName names a directory directly, or an alias no component has).
//
// States: closed (no handle) -> connected (Open: the session resolved and activated, the
// name checked against the session's other databases, then the engine data directory opened
// for the directory, or, with HandleShared, the one of a connected database of the same name
// shared) -> closed (Close: listeners told, attached datasets closed, the database's use of
// the data directory released, the reference count cleared). An open that fails leaves the
// database closed.
//
// Invariants: connected exactly while the handle is present, and then the database holds
// one use (UseCount) of that data directory, shared or not; the reference count counts the
// session's DoOpenDatabase calls not yet matched by CloseDatabase and is 0 while closed; the
// database is in the list of the session it points to.
//
// Threads: one thread at a time, that of its session (see Components.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace strata {
class TDataDirectory;
}

namespace components {

class TStrataDBDataSet;
class TStrataDatabase;
class TStrataSession;

using TDatabaseNotifyEvent = std::function<void(TStrataDatabase& database)>;

class TStrataDatabase {
public:
    // An explicit database in the session's list (the default session's when none is given).
    explicit TStrataDatabase(QObject* owner = nullptr, TStrataSession* session = nullptr);
    // Closes the database (a failure has no one left to reach: call Close first to hear it)
    // and lets go of the datasets still attached.
    ~TStrataDatabase();
    TStrataDatabase(const TStrataDatabase&) = delete;
    TStrataDatabase& operator=(const TStrataDatabase&) = delete;

    QObject* GetOwner() const { return owner_; }
    bool GetTemporary() const { return temporary_; }

    // --- Connection ---
    void Open();
    // A failure (closing a dataset, writing a table's cached changes) is raised once the
    // database is closed.
    void Close();
    void SetConnected(bool connected);
    bool GetConnected() const { return handle_ != nullptr; }
    // The engine data directory; null while closed.
    strata::TDataDirectory* GetHandle() const { return handle_; }
    // The datasets using the database through its session.
    int GetRefCount() const { return refCount_; }

    // --- Properties ---
    const std::string& GetDatabaseName() const { return databaseName_; }
    // Only while closed; a path is refused unless the database is temporary; a name another
    // database of the session has is refused (an idle temporary one of that name is freed
    // instead) unless both share their handle.
    void SetDatabaseName(std::string name);
    const std::string& GetDirectory() const { return directory_; }
    // Only while closed.
    void SetDirectory(std::string directory);
    // Empty: the default session.
    const std::string& GetSessionName() const { return sessionName_; }
    // Only while closed; the database moves to that session when it exists, else when opened.
    void SetSessionName(std::string name);
    // Null once the session has been freed, until the database is opened again.
    TStrataSession* GetSession() const { return session_; }
    bool GetKeepConnection() const { return keepConnection_; }
    // Turning it off while no dataset uses the database closes it.
    void SetKeepConnection(bool keep);
    bool GetHandleShared() const { return handleShared_; }
    // Only while closed.
    void SetHandleShared(bool shared);

    // --- Transactions over every table of the directory ---
    void StartTransaction();
    void Commit();
    void Rollback();
    bool GetInTransaction() const;

    // --- Datasets ---
    int GetDataSetCount() const { return static_cast<int>(dataSets_.size()); }
    TStrataDBDataSet& GetDataSet(int index) const { return *dataSets_.at(index); }
    // Closes every attached dataset, last first; the first failure is raised once all are.
    void CloseDataSets();

    // --- Events ---
    // Runs first when the database opens; raising stops the opening.
    TDatabaseNotifyEvent BeforeConnect;

private:
    friend class TStrataSession;
    friend class TStrataDBDataSet;

    struct TTemporary {};
    // A temporary database owned by the session.
    TStrataDatabase(TStrataSession& session, TTemporary);

    void CheckClosed() const;
    void CheckConnected() const;
    // Leaves the current session's list for another's (or none).
    void JoinSession(TStrataSession* session);
    // Refuses a name another database of the session has (see SetDatabaseName).
    void ValidateName(std::string_view name);
    // A connected database of the session with this one's name whose handle may be shared.
    TStrataDatabase* FindSharedHandle() const;
    void AttachDataSet(TStrataDBDataSet& dataSet);
    void DetachDataSet(TStrataDBDataSet& dataSet);

    QObject* owner_;
    const bool temporary_;
    std::string databaseName_;
    std::string directory_;
    std::string sessionName_;
    TStrataSession* session_ = nullptr;
    bool keepConnection_ = true;
    bool handleShared_ = false;
    int refCount_ = 0;
    std::vector<TStrataDBDataSet*> dataSets_;
    strata::TDataDirectory* handle_ = nullptr;
    // While Close or the destructor runs: the datasets it closes must not close or free it again.
    bool closing_ = false;
    bool destroying_ = false;
};

}  // namespace components
