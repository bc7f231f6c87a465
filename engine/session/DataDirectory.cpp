/*
 * Keeps a directory's registry of table objects. Each create or open looks the name up with Find,
 * which matches entries by kind and by data file name, and either shares the registered object or
 * makes one with NewTable. Opens and closes move each object's use count and the entry's client
 * count, and CloseDataTable unregisters, and so frees, an object once it is unused and outside a
 * transaction. Rename and delete act only on idle objects through WithIdleTable, and
 * FreeDataTables rolls back and closes everything before the directory goes. Refusals come back as
 * negative codes; failures of the files are raised.
 */
#include "engine/session/DataDirectory.h"

#include "engine/format/TableFileNames.h"
#include "engine/session/DataSession.h"
#include "engine/session/DirectoryPaths.h"
#include "platform/OS.h"
#include "support/EngineText.h"
#include "support/FileLayer.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace strata {

namespace {

// Negated so the int results of the table operations read as negative codes, leaving 0 for
// success.
constexpr int TableInUse = -static_cast<int>(STRATA_OSEACCES);
constexpr int TableNotRegistered = -static_cast<int>(STRATA_OSENOENT);

// A name that stands for a file of this directory: not blank and, for a disk table, without
// a directory of its own.
bool IsTableName(std::string_view name, bool inMemory) {
    // Blank means empty once trimmed, so "  " is refused; an in-memory name may hold delimiters,
    // since it names no disk path.
    return !TrimBlanks(name).empty() && (inMemory || !ContainsDirectory(name));
}

// The new name of a rename may carry a directory, but must still end in a file name.
bool IsNewTableName(std::string_view name) {
    // For a reverse iterator at index i, rend minus it is i + 1, so the substring starts just
    // after the last delimiter. "sub/t" keeps "t", "sub/" keeps "" and is refused, and a name with
    // no delimiter (iterator at rend) is kept whole.
    const auto delimiter = std::find_if(name.rbegin(), name.rend(), platform::IsPathDelimiter);
    return !TrimBlanks(name.substr(static_cast<std::size_t>(name.rend() - delimiter))).empty();
}

bool NamesSameTable(std::string_view a, std::string_view b, bool inMemory) {
    // The extension is added on both sides first, so "Orders" and "Orders.DAT" compare as the same
    // data file; inMemory tells FileNamesMatch how to treat case.
    return FileNamesMatch(GetTableFileName(a, DataFileExtension), GetTableFileName(b, DataFileExtension), inMemory);
}

// Finds a registry entry by the identity of its table object.
auto EntryOf(const TDataTable* table) {
    // Matches by pointer, not by name, so a pointer that was never registered finds nothing.
    return [table](const auto& entry) { return entry.Table.get() == table; };
}

template <typename T>
void RemoveFirst(std::vector<T*>& list, T* item) {
    // Only the first occurrence goes: a cursor added twice stays listed once, and one not listed
    // is ignored.
    const auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

}  // namespace

TDataDirectory::TDataDirectory(TDataSession& session, std::string directoryName, std::string directoryPath)
    : Session(session), DirectoryName(std::move(directoryName)), DirectoryPath(std::move(directoryPath)) {}

TDataDirectory::~TDataDirectory() = default;

bool TDataDirectory::GetIsMemory() const { return IsMemoryDirectoryName(DirectoryName); }

void TDataDirectory::DecUseCount() {
    // Clamped so an extra decrement leaves 0 instead of wrapping the unsigned counter to 65535.
    if (UseCount > 0) --UseCount;
}

bool TDataDirectory::GetHasOpenTables() const {
    return std::any_of(Tables.begin(), Tables.end(),
                       [](const TRegisteredTable& entry) { return entry.Table->GetIsOpen(); });
}

// --- Which tables are here ---

bool TDataDirectory::DataTableExists(const std::string& tableName, bool inMemory) const {
    return IsTableName(tableName, inMemory) &&
           FileNameExists(GetTableFilePath(DirectoryPath, tableName, DataFileExtension), inMemory);
}

void TDataDirectory::ListTableNames(std::vector<std::string>& list) const {
    ListFiles(list, DirectoryPath + "*" + std::string(DataFileExtension), GetIsMemory(), false);
}

std::string TDataDirectory::GetTempDataTableName(bool inMemory) const {
    const std::string path = GetTempFileName(DirectoryPath, std::string(DataFileExtension), inMemory);
    // The name is whatever follows the DirectoryPath prefix of the temporary path, extension
    // included.
    return path.substr(DirectoryPath.size());
}

// --- The registry ---

TDataDirectory::TRegistry::const_iterator TDataDirectory::Find(const std::string& tableName, bool inMemory) const {
    return std::find_if(Tables.begin(), Tables.end(), [&](const TRegisteredTable& entry) {
        // Kind is compared first, so a disk table and an in-memory table of the same name are
        // separate entries.
        return entry.Table->GetInMemory() == inMemory &&
               NamesSameTable(entry.Table->GetTableName(), tableName, inMemory);
    });
}

TDataDirectory::TRegistry::iterator TDataDirectory::Find(const std::string& tableName, bool inMemory) {
    const auto found = std::as_const(*this).Find(tableName, inMemory);
    // The mutable overload reuses the const search and turns its result into a mutable iterator by
    // its offset from the start.
    return Tables.begin() + (found - Tables.cbegin());
}

TDataTable* TDataDirectory::FindDataTable(const std::string& tableName, bool inMemory) const {
    const auto found = Find(tableName, inMemory);
    return found == Tables.end() ? nullptr : found->Table.get();
}

int TDataDirectory::GetClientUseCount(const TDataTable* table) const {
    const auto found = std::find_if(Tables.begin(), Tables.end(), EntryOf(table));
    return found == Tables.end() ? 0 : found->ClientUseCount;
}

std::unique_ptr<TDataTable> TDataDirectory::NewTable(const std::string& tableName, bool inMemory) const {
    auto table = std::make_unique<TDataTable>(Session.GetSettings(), DirectoryPath, tableName);
    table->SetInMemory(inMemory);
    return table;
}

// --- Table operations ---

int TDataDirectory::CreateDataTable(const std::string& tableName, const TTableDefinition& definition,
                                    bool isTemporary, bool inMemory, TDataTable*& table) {
    table = nullptr;
    // Checked before Find, so a refused name never gets a registry entry.
    if (!IsTableName(tableName, inMemory)) return TableInUse;
    auto found = Find(tableName, inMemory);
    if (found == Tables.end()) {
        Tables.push_back({NewTable(tableName, inMemory)});
        found = Tables.end() - 1;
    } else if (found->Table->GetUseCount() > 0 || found->Table->GetInTransaction()) {
        return TableInUse;
    }
    TDataTable& target = *found->Table;
    target.SetExclusive(true);
    target.SetInMemory(inMemory);
    target.SetIsTemporary(isTemporary);
    target.CreateTable(definition);
    table = &target;
    return 0;
}

int TDataDirectory::OpenDataTable(const std::string& tableName, TDataTable*& table, bool isSourceTable,
                                  bool isResultSet, bool isTemporary, bool inMemory, bool overrideExclusive,
                                  bool exclusive) {
    table = nullptr;
    if (!IsTableName(tableName, inMemory)) return TableInUse;
    // Equal flags count as a client open: both false is a plain client open, and both true counts
    // too. A source-only or result-only open leaves ClientUseCount alone.
    const bool clientOpen = isSourceTable == isResultSet;
    const auto found = Find(tableName, inMemory);
    if (found != Tables.end()) {
        TDataTable& existing = *found->Table;
        if (existing.GetUseCount() > 0 || existing.GetInTransaction()) {
            // Being in a transaction, or overrideExclusive, lets a further open share the object
            // even when it or the request is exclusive.
            if ((existing.GetExclusive() || exclusive) && !existing.GetInTransaction() && !overrideExclusive)
                return TableInUse;
        } else {
            // Only an idle object takes the request's flags; one in use keeps the flags of the
            // open that made it busy.
            existing.SetExclusive(exclusive);
            existing.SetInMemory(inMemory);
            existing.SetIsTemporary(isTemporary);
        }
        // Read before OpenTable, so a table already in the transaction does not join it a second
        // time.
        const bool joins = !existing.GetInTransaction();
        existing.OpenTable();
        if (joins) JoinTransaction(existing);
        if (clientOpen) ++found->ClientUseCount;
        table = &existing;
        return 0;
    }
    // Held in a local until OpenTable succeeds: a throw frees the object, and the registry never
    // holds it.
    std::unique_ptr<TDataTable> opened = NewTable(tableName, inMemory);
    opened->SetExclusive(exclusive);
    opened->SetIsTemporary(isTemporary);
    opened->OpenTable();
    JoinTransaction(*opened);
    Tables.push_back({std::move(opened), clientOpen ? 1 : 0});
    table = Tables.back().Table.get();
    return 0;
}

int TDataDirectory::CloseDataTable(TDataTable* table, bool discardTemporary, bool isSourceTable, bool isResultSet) {
    const auto found = std::find_if(Tables.begin(), Tables.end(), EntryOf(table));
    if (found == Tables.end()) return TableNotRegistered;
    // An object already at use count 0 is not closed again, but it may still be unregistered
    // below.
    if (table->GetUseCount() > 0) table->CloseTable(discardTemporary);
    // Erasing frees the object, so the caller's pointer must not be used afterwards; the client
    // count goes with the entry.
    if (table->GetUseCount() == 0 && !table->GetInTransaction())
        Tables.erase(found);
    else if (isSourceTable == isResultSet && found->ClientUseCount > 0)
        --found->ClientUseCount;
    return 0;
}

template <typename TOperation>
int TDataDirectory::WithIdleTable(const std::string& tableName, bool inMemory, TOperation operation) {
    if (!IsTableName(tableName, inMemory)) return TableInUse;
    const auto found = Find(tableName, inMemory);
    if (found == Tables.end()) {
        // An unregistered name gets a passing object that is destroyed when the call returns, so
        // the registry is unchanged.
        operation(*NewTable(tableName, inMemory));
        return 0;
    }
    if (found->Table->GetUseCount() > 0) return TableInUse;
    operation(*found->Table);
    // Deleted or renamed, the object no longer stands for a table under its name.
    Tables.erase(found);
    return 0;
}

int TDataDirectory::RenameDataTable(const std::string& oldName, const std::string& newName, bool backup,
                                    bool inMemory) {
    // Only the new name may carry a directory; the old name is checked inside WithIdleTable like
    // any table name.
    if (!IsNewTableName(newName)) return TableInUse;
    return WithIdleTable(oldName, inMemory, [&](TDataTable& table) { table.RenameTable(newName, backup); });
}

int TDataDirectory::DeleteDataTable(const std::string& tableName, bool inMemory) {
    return WithIdleTable(tableName, inMemory, [](TDataTable& table) { table.DeleteTable(); });
}

void TDataDirectory::FreeDataTables() {
    std::exception_ptr firstFailure;
    try {
        // Rolled back first so that no table closes holding a transaction's changes. A failure
        // here is kept, and the closes still run.
        RollbackTransaction();
    } catch (...) {
        firstFailure = std::current_exception();
    }
    for (TRegisteredTable& entry : Tables) {
        try {
            // A failed close leaves the table closed, so this ends.
            while (entry.Table->GetUseCount() > 0) entry.Table->CloseTable(true);
        } catch (...) {
            // Only the first failure is kept; any later one is dropped.
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    // Cleared even after failures, which frees every table object.
    Tables.clear();
    DataCursors.clear();
    if (firstFailure) std::rethrow_exception(firstFailure);
}

// --- Tracking list ---

void TDataDirectory::AddDataCursor(TDataCursor* cursor) {
    // Nothing is listed while tracking is off, so the list stays empty as CheckInvariants
    // requires.
    if (Session.GetTrackCursors()) DataCursors.push_back(cursor);
}

void TDataDirectory::RemoveDataCursor(TDataCursor* cursor) {
    if (Session.GetTrackCursors()) RemoveFirst(DataCursors, cursor);
}

void TDataDirectory::CheckInvariants() const {
    // Each message states the rule that was found broken.
    const auto broken = [](const std::string& what) { throw std::logic_error("TDataDirectory: " + what); };
    if (!DirectoryPath.empty() && !platform::IsPathDelimiter(DirectoryPath.back()))
        broken("the path ends with the delimiter");
    for (auto it = Tables.begin(); it != Tables.end(); ++it) {
        const TDataTable& table = *it->Table;
        if (&table.GetSettings() != &Session.GetSettings()) broken("a table reads its session's settings");
        if (table.GetDirectoryPath() != DirectoryPath) broken("a table lies in its directory");
        if (it->ClientUseCount < 0) broken("client use counts are not negative");
        // Each entry is compared only with the ones after it, so every pair is checked once.
        for (auto other = std::next(it); other != Tables.end(); ++other)
            if (other->Table->GetInMemory() == table.GetInMemory() &&
                NamesSameTable(other->Table->GetTableName(), table.GetTableName(), table.GetInMemory()))
                broken("one registry entry per table");
        // After the registry's own rules, each table checks its own.
        table.CheckInvariants();
    }
    if (!Session.GetTrackCursors() && !DataCursors.empty())
        broken("nothing tracked unless the session tracks cursors");
}

}  // namespace strata
