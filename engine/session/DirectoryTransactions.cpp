// TDataDirectory: transactions over every registered table. Tables start in registry order
// and commit and roll back from the last to the first, so that the tables opened last, which
// may depend on the earlier ones, are done with first.
#include "engine/session/DataDirectory.h"

namespace strata {

namespace {

// Runs `step` and keeps its failure, if it is the first, for later.
template <typename TStep>
void Remembering(std::exception_ptr& firstFailure, TStep step) {
    try {
        step();
    } catch (...) {
        if (!firstFailure) firstFailure = std::current_exception();
    }
}

}  // namespace

void TDataDirectory::StartTransaction() {
    if (InTransaction) return;
    try {
        for (TRegisteredTable& entry : Tables) entry.Table->StartTransaction();
    } catch (...) {
        std::exception_ptr ignored;
        for (auto entry = Tables.rbegin(); entry != Tables.rend(); ++entry)
            Remembering(ignored, [&] { entry->Table->RollbackTransaction(); });
        throw;
    }
    InTransaction = true;
}

void TDataDirectory::CommitTransaction(bool endTransaction, bool forceFlush) {
    if (!InTransaction) return;
    std::exception_ptr firstFailure;
    try {
        for (auto entry = Tables.rbegin(); entry != Tables.rend(); ++entry) entry->Table->WriteLockTable();
        for (auto entry = Tables.rbegin(); entry != Tables.rend(); ++entry)
            entry->Table->CommitBuffers(endTransaction, forceFlush);
    } catch (...) {
        firstFailure = std::current_exception();
    }
    for (auto entry = Tables.rbegin(); entry != Tables.rend(); ++entry)
        Remembering(firstFailure, [&] { entry->Table->EndTransaction(); });
    InTransaction = false;
    CloseUnusedTables(firstFailure);
    if (firstFailure) std::rethrow_exception(firstFailure);
}

void TDataDirectory::RollbackTransaction() {
    if (!InTransaction) return;
    std::exception_ptr firstFailure;
    for (auto entry = Tables.rbegin(); entry != Tables.rend(); ++entry)
        Remembering(firstFailure, [&] { entry->Table->RollbackTransaction(); });
    InTransaction = false;
    CloseUnusedTables(firstFailure);
    if (firstFailure) std::rethrow_exception(firstFailure);
}

void TDataDirectory::JoinTransaction(TDataTable& table) {
    if (!InTransaction) return;
    try {
        table.StartTransaction();
    } catch (...) {
        // The open that brought the table in is undone with it.
        table.CloseTable(true);
        throw;
    }
}

void TDataDirectory::CloseUnusedTables(std::exception_ptr& firstFailure) {
    for (auto entry = Tables.begin(); entry != Tables.end();) {
        TDataTable& table = *entry->Table;
        if (table.GetUseCount() > 0 || table.GetInTransaction()) {
            ++entry;
            continue;
        }
        Remembering(firstFailure, [&] { table.CloseTable(false); });
        entry = Tables.erase(entry);
    }
}

}  // namespace strata
