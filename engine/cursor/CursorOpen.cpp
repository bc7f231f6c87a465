// A cursor's life: registering with its directory, the open options, opening the table
// (header checks, password, the copies of the table's properties), closing and cloning.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/TableFileNames.h"
#include "engine/index/IndexPosition.h"
#include "engine/record/Record.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace strata {

namespace {

// A table name is kept in at most this many characters, as the engine's short strings hold.
constexpr std::size_t MaxTableNameLength = 255;

bool EndsWithDataExtension(const std::string& name) {
    if (name.size() < DataFileExtension.size()) return false;
    return std::equal(DataFileExtension.rbegin(), DataFileExtension.rend(), name.rbegin(),
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) ==
                                                  std::toupper(static_cast<unsigned char>(b)); });
}

}  // namespace

TDataCursor::TDataCursor(TDataDirectory& directory) : Directory(directory) { Directory.AddDataCursor(this); }

TDataCursor::~TDataCursor() {
    try {
        CloseCursor(true);
    } catch (...) {  // a destructor cannot report it; CloseCursor called first can
    }
    Directory.RemoveDataCursor(this);
}

void TDataCursor::RaiseCursorError(TErrorCode code, const std::string& index) const {
    ErrorNames.Raise(code, {}, index);
}

void TDataCursor::CheckNotOpen() const {
    if (IsOpen) RaiseCursorError(STRATA_TABLEOPEN);
}

// --- Options ---

void TDataCursor::SetTableName(const std::string& name) {
    CheckNotOpen();
    std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    if (EndsWithDataExtension(base)) base.resize(base.size() - DataFileExtension.size());
    if (base.size() > MaxTableNameLength) base.resize(MaxTableNameLength);
    TableName = std::move(base);
}

void TDataCursor::SetExclusive(bool value) {
    CheckNotOpen();
    Exclusive = value;
}

void TDataCursor::SetOverrideExclusive(bool value) {
    CheckNotOpen();
    OverrideExclusive = value;
}

void TDataCursor::SetReadOnly(bool value) {
    CheckNotOpen();
    ReadOnly = value;
}

void TDataCursor::SetInMemory(bool value) {
    CheckNotOpen();
    InMemory = value;
}

void TDataCursor::SetIsTemporary(bool value) {
    if (value == IsTemporary) return;
    CheckNotOpen();
    IsTemporary = value;
}

void TDataCursor::SetIsSourceTable(bool value) {
    if (value == IsSourceTable) return;
    CheckNotOpen();
    IsSourceTable = value;
}

// --- Opening ---

void TDataCursor::OpenCursor() {
    if (IsOpen) return;
    Format.Clear();
    OpenTableThroughDirectory();
    IsOpen = true;
    try {
        TableReadOnly = Table->GetReadOnly() || Table->GetReadOnlyAttribute();
        ReadOnlyFiles = Table->GetReadOnlyAttribute();
        CheckTableHeaders();
        CheckPassword();
        CopyTableProperties();
        CurrentRecord = std::make_unique<TRecord>(Table->GetDataFile());
        IndexOrder.Open(Table->GetIndexFile());
        RecordStatusKeys.Select(RecordStatusIndexSlot,
                                Table->GetIndexFile().GetIndexDefinition(RecordStatusIndexSlot), {},
                                Format.GetLanguageID(), Format.GetSortID());
        if (Table->GetIndexMissing()) RebuildMissingIndex();
        // A source table is read in the order its records were written.
        InternalSetIndexPos(IsSourceTable ? NoIndexPos : PrimaryIndexSlot);
        IndexOrder.CancelRange(GetActualRecordCount());
        Order->Reset();
        TCursorReadScope scope(*this);
        if (!ReadLockTable()) RefreshRangeAndFilters();
        SetToBegin();
    } catch (...) {
        try {
            CloseCursor(true);
        } catch (...) {  // the open's failure is the one to report
        }
        throw;
    }
}

void TDataCursor::OpenTableThroughDirectory() {
    TDataTable* opened = nullptr;
    const int result = Directory.OpenDataTable(TableName, opened, IsSourceTable, IsResultSet, IsTemporary, InMemory,
                                               OverrideExclusive, Exclusive);
    if (result < 0) RaiseCursorError(static_cast<TErrorCode>(-result));
    Table = opened;
}

void TDataCursor::CheckTableHeaders() {
    // Only the table's first user checks: later ones share files already checked, and a
    // transaction's own writes are not on disk to be checked.
    if (Table->GetUseCount() != 1 || (Table->GetInTransaction() && Table->GetWrittenSinceOpen())) return;
    Table->ReadLockTable();
    TRunAtExit unlock([this] { Table->ReadUnlockTable(); });
    Table->CheckHeaders();
}

void TDataCursor::CheckPassword() {
    if (!Table->GetEncrypted()) return;
    TDataSession& session = Directory.GetSession();
    const std::string password = Table->GetDataFile().GetPassword();
    while (!session.CheckForPassword(password)) {
        if (!PasswordCallback || !PasswordCallback(session, TableName)) RaiseCursorError(STRATA_NOTSUFFTABLERIGHTS);
    }
}

void TDataCursor::CopyTableProperties() {
    Format.Load(Table->GetDataFile(), TableName);
    SynchLastUpdateStamps();
}

// --- Closing ---

void TDataCursor::CloseCursor(bool discardTemporary) {
    if (!IsOpen) return;
    FreeAllBlobs(true);  // the buffers refer to the BLOB file, which closes with the table
    // An edit left open must not keep the record from the table's other cursors.
    ReleaseLockedRecord();
    ModifyFailed = false;
    ClearFilters();
    Visible.Clear();
    CurrentRecord.reset();
    IndexOrder.Close();  // its page goes back to the index file, which closes below
    Position = TCursorPosition{};
    IndexPos = NoIndexPos;
    Order = &PhysicalOrder;
    Keys.Clear();
    RecordStatusKeys.Clear();
    ClearTableProperties();
    TDataTable* table = std::exchange(Table, nullptr);
    IsOpen = false;
    const int result = Directory.CloseDataTable(table, discardTemporary, IsSourceTable, IsResultSet);
    if (result < 0) RaiseCursorError(static_cast<TErrorCode>(-result));
}

void TDataCursor::ClearTableProperties() {
    Format.Clear();
    TableReadOnly = ReadOnlyFiles = false;
    LastDataUpdateStamp = LastIndexUpdateStamp = LastBlobUpdateStamp = 0;
}

// --- Cloning ---

std::unique_ptr<TDataCursor> TDataCursor::CloneCursor() {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    auto clone = std::make_unique<TDataCursor>(Directory);
    clone->TableName = TableName;
    clone->Exclusive = Exclusive;
    clone->OverrideExclusive = Exclusive;  // the clone shares what its source holds exclusively
    clone->ReadOnly = ReadOnly;
    clone->InMemory = InMemory;
    clone->IsResultSet = IsResultSet;
    clone->IsSourceTable = IsSourceTable;
    clone->PasswordCallback = PasswordCallback;
    clone->OpenCursor();
    clone->SetIndexPos(IndexPos);
    if (IndexOrder.GetRangeActive()) IndexOrder.CopyRangeTo(clone->IndexOrder);
    CopyFiltersTo(*clone);
    if (IndexOrder.GetRangeActive() || clone->GetFiltersActive()) {
        TCursorReadScope cloneScope(*clone);
        clone->ReadLockTable();
        clone->RefreshRangeAndFilters();
    }
    clone->SetToRecordBuffer(*this);
    return clone;
}

}  // namespace strata
