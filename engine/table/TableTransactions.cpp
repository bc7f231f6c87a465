// A table's part in its data directory's transactions. The directory starts the transaction
// on every table, commits by taking every table's write lock, then writing every table
// (CommitBuffers), then ending every table's transaction, and rolls back table by table.
// Between start and end the table holds its transaction lock (the data file's write byte),
// so other writers wait while readers still read the last committed state: nothing is written
// before the commit.
#include "engine/table/DataTable.h"

#include <exception>

namespace strata {

void TDataTable::StartTransaction() {
    if (ReadOnly || InTransaction) return;
    // What an exclusive table still caches must not be rolled back with the transaction.
    if (Exclusive) FlushBuffers(false, false, false, false, false);
    TransactionWriteLockTable();
    InTransaction = true;
}

void TDataTable::CommitBuffers(bool adjustBuffers, bool flushToDisk) {
    if (ReadOnly) return;
    WriteBuffers(adjustBuffers, false, false, false, flushToDisk);
}

void TDataTable::EndTransaction() {
    InTransaction = false;
    std::exception_ptr failure;
    try {
        WriteUnlockTable();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        TransactionWriteUnlockTable();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

void TDataTable::RollbackTransaction() {
    if (!InTransaction) return;
    std::exception_ptr failure;
    try {
        FreeBuffers(true, true);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        EndTransaction();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace strata
