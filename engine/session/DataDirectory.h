// TDataDirectory: one directory of table files (a database to the components), opened
// through its session. It keeps the registry of the table objects opened in it, one
// TDataTable per table, shared by every cursor of the session that opens that table, and
// answers which tables exist there.
//
// The name "Memory" (any case) selects the in-memory file store; such a directory may have
// an empty path. A non-empty DirectoryPath always ends with the path delimiter.
//
// Registry. A table object is registered from its first successful open (or from
// CreateDataTable) until a CloseDataTable finds it unused and outside a transaction, or
// until the directory is freed. Two requests name the same table when they are of the same
// kind (disk or in-memory) and their data files are the same file to the file list: names
// trimmed of blanks, with or without ".DAT"; in-memory names without regard to case, disk
// names exactly, as the files of this system are. Each entry also counts the opens made by
// clients rather than by the query engine for its own source and result tables.
//
// A disk table is named by a plain file name: a name with a directory in it is refused
// (-11013), so no table operation reaches outside the directory. Only the new name of a
// rename may carry a directory (the files then move there).
//
// Results: the table operations answer 0, or -11013 when a table is in use in a way that
// forbids the request (or the name is refused) and -11010 when CloseDataTable is given an
// object that is not registered; they change nothing then. Failures of the files are raised.
//
// Invariants (CheckInvariants checks them): no two registry entries name the same table;
// every table object reads its session's settings and lies in this directory; client use
// counts are never negative; the tracking list stays empty unless the session tracks
// cursors.
//
// Ownership and threads: the directory owns its table objects; cursors in the tracking
// list are only referred to. One thread at a time, as its session.
#pragma once

#include "engine/table/DataTable.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace strata {

class TDataCursor;
class TDataSession;

class TDataDirectory {
public:
    // UseCount starts at 1: the open that makes the directory.
    TDataDirectory(TDataSession& session, std::string directoryName, std::string directoryPath);
    TDataDirectory(const TDataDirectory&) = delete;
    TDataDirectory& operator=(const TDataDirectory&) = delete;
    // Table objects still registered close their files without writing what is cached:
    // FreeDataTables runs first on every path that frees a directory.
    ~TDataDirectory();

    TDataSession& GetSession() const { return Session; }
    const std::string& GetDirectoryName() const { return DirectoryName; }
    const std::string& GetDirectoryPath() const { return DirectoryPath; }
    bool GetIsMemory() const;

    std::uint16_t GetUseCount() const { return UseCount; }
    void IncUseCount() { ++UseCount; }
    // Never below 0.
    void DecUseCount();
    // Whether a registered table object has its files open.
    bool GetHasOpenTables() const;

    // Whether the table's data file exists here (in the in-memory store for inMemory).
    bool DataTableExists(const std::string& tableName, bool inMemory) const;
    // The names (no directory, no extension) of the data files here, in the order the store
    // or the file system gives them; in-memory ones for a "Memory" directory.
    void ListTableNames(std::vector<std::string>& list) const;

    // Makes the table's files through its object (reused when registered and idle; made and
    // registered otherwise), which is exclusive and stays open with UseCount 1. Failures of
    // the creation are raised; the files made so far stay.
    int CreateDataTable(const std::string& tableName, const TTableDefinition& definition, bool isTemporary,
                        bool inMemory, TDataTable*& table);
    // Opens the table, sharing the registered object when there is one. An object in use is
    // refused when it or the request is exclusive, unless overrideExclusive (or the table is
    // in a transaction). A new object is registered only once its open has succeeded; the
    // open's failures are raised.
    int OpenDataTable(const std::string& tableName, TDataTable*& table, bool isSourceTable, bool isResultSet,
                      bool isTemporary, bool inMemory, bool overrideExclusive, bool exclusive);
    // Counts one close (the last closes the files; a temporary table's cached changes are
    // dropped with discardTemporary) and frees the object once it is unused.
    int CloseDataTable(TDataTable* table, bool discardTemporary, bool isSourceTable, bool isResultSet);
    int RenameDataTable(const std::string& oldName, const std::string& newName, bool backup, bool inMemory);
    int DeleteDataTable(const std::string& tableName, bool inMemory);
    // A table name (extension included) not in use here: the first five digits of the
    // calling thread's identifier, then a counter from 0.
    std::string GetTempDataTableName(bool inMemory) const;

    // Transactions over every registered table (engine/session/DirectoryTransactions.cpp).
    // A transaction's changes stay in the tables' caches until the commit, and each table
    // holds its transaction lock throughout; a table opened meanwhile joins it.
    bool GetInTransaction() const { return InTransaction; }
    // Nothing when one is active. Each table starts its own in registry order; when one
    // fails, every table rolls back and the failure is raised.
    void StartTransaction();
    // Every table, from the last to the first, takes its table write lock; then each writes
    // what the transaction changed (shrinking its caches with endTransaction, flushing to
    // disk with forceFlush); then, also after a failure, each ends its transaction and a
    // table no longer used is closed. The first failure is raised at the end.
    void CommitTransaction(bool endTransaction, bool forceFlush);
    // Every table, from the last to the first, drops what the transaction changed and ends
    // it; a table no longer used is closed.
    void RollbackTransaction();

    // The tracking list; nothing unless the session tracks cursors.
    void AddDataCursor(TDataCursor* cursor);
    void RemoveDataCursor(TDataCursor* cursor);
    const std::vector<TDataCursor*>& GetDataCursors() const { return DataCursors; }

    // The registry, for those that look into it.
    std::size_t GetTableCount() const { return Tables.size(); }
    // The registered object of that table, or null.
    TDataTable* FindDataTable(const std::string& tableName, bool inMemory) const;
    // Client opens of a registered object not yet closed; 0 for one not registered.
    int GetClientUseCount(const TDataTable* table) const;

    // Closes every registered table, each as its last close does (writing what an exclusive
    // table has cached, dropping a temporary table's), and empties the registry and the
    // tracking list. The first failure is raised once every table is freed.
    void FreeDataTables();

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

private:
    struct TRegisteredTable {
        std::unique_ptr<TDataTable> Table;
        int ClientUseCount = 0;
    };
    using TRegistry = std::vector<TRegisteredTable>;

    TRegistry::const_iterator Find(const std::string& tableName, bool inMemory) const;
    TRegistry::iterator Find(const std::string& tableName, bool inMemory);
    std::unique_ptr<TDataTable> NewTable(const std::string& tableName, bool inMemory) const;
    // A table opened while the directory is in a transaction joins it.
    void JoinTransaction(TDataTable& table);
    // After a transaction: every table that no cursor uses any more is closed and unregistered.
    void CloseUnusedTables(std::exception_ptr& firstFailure);
    // Renaming and deleting: the registered object when idle (freed afterwards), else a
    // passing object for the name.
    template <typename TOperation>
    int WithIdleTable(const std::string& tableName, bool inMemory, TOperation operation);

    TDataSession& Session;
    const std::string DirectoryName;
    const std::string DirectoryPath;
    std::uint16_t UseCount = 1;
    bool InTransaction = false;
    TRegistry Tables;
    std::vector<TDataCursor*> DataCursors;
};

}  // namespace strata
