/*
 * Implements the table dataset's naming, cursor making, opening with an index order, the Locate
 * clone and the reading of its structure. Every engine cursor comes from NewCursor, which binds it
 * to the database's data directory and the session's password callback. CreateHandle opens that
 * cursor with the table's own sharing, while GetTempCursor opens a shared one so that fields and
 * indexes can be read while the table is closed. IndexDefs are filled only by ReadIndexDefs, which
 * marks them updated; the setters and CreateHandle clear that mark so they are read again.
 */
#include "components/StrataTable.h"

#include "components/ComponentErrors.h"
#include "components/DatabaseNames.h"
#include "components/StrataDatabase.h"
#include "components/StrataSession.h"
#include "framework/data/DatabaseError.h"
#include "platform/OS.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace components {

// --- Database flags ---

TStrataTable::TDBFlagScope::TDBFlagScope(TStrataTable& table, TDBFlag flag)
    : table_(table), flag_(flag), raised_(!table.GetDBFlag(flag)), failuresInFlight_(std::uncaught_exceptions()) {
    // failuresInFlight_ records the exceptions already in flight, so the destructor can tell
    // whether the scope is being left by a failure of its own work.
    if (raised_) table_.SetDBFlag(flag_, true);
}

TStrataTable::TDBFlagScope::~TDBFlagScope() noexcept(false) {
    if (!raised_) return;
    try {
        table_.SetDBFlag(flag_, false);
    } catch (...) {
        // More exceptions in flight than at construction means the work is unwinding, and throwing
        // then would end the program, so the lowering failure is dropped.
        if (std::uncaught_exceptions() == failuresInFlight_) throw;
    }
}

// --- Life and names ---

TStrataTable::TStrataTable(QObject* owner) : TStrataDBDataSet(owner) {}

TStrataTable::~TStrataTable() { Destroying(); }

void TStrataTable::SetTableName(std::string name) {
    if (name == tableName_) return;
    CheckInactive();
    // Searching from the end finds the last delimiter. For "data/sales/orders.db", with '/' a
    // delimiter, rend minus it gives 11, so DatabaseName becomes "data/sales/" and the table name
    // "orders.db".
    const auto delimiter = std::find_if(name.rbegin(), name.rend(), platform::IsPathDelimiter);
    // An empty name counts as having a directory: with no delimiter the offset is 0, so both
    // DatabaseName and the table name become empty.
    const bool hasDirectory = name.empty() || delimiter != name.rend();
    // The in-memory test uses the DatabaseName in force before this call; an in-memory table keeps
    // the whole name, delimiters included, as its table name.
    if (hasDirectory && !GetInMemory()) {
        const std::size_t fileName = static_cast<std::size_t>(name.rend() - delimiter);
        SetDatabaseName(name.substr(0, fileName));
        tableName_ = name.substr(fileName);
    } else {
        tableName_ = std::move(name);
    }
    PropertyChanged();
}

bool TStrataTable::GetInMemory() const { return IsMemoryName(GetDatabaseName()); }

void TStrataTable::SetExclusive(bool exclusive) {
    CheckInactive();
    exclusive_ = exclusive;
    PropertyChanged();
}

void TStrataTable::SetReadOnly(bool readOnly) {
    CheckInactive();
    readOnly_ = readOnly;
    PropertyChanged();
}

void TStrataTable::SetIndexName(std::string name) {
    CheckInactive();
    indexName_ = std::move(name);
    PropertyChanged();
}

void TStrataTable::SetIndexFieldNames(std::string names) {
    CheckInactive();
    indexFieldNames_ = std::move(names);
    PropertyChanged();
}

void TStrataTable::PropertyChanged() { indexDefs_.SetUpdated(false); }

// --- Cursors ---

std::unique_ptr<strata::TDataCursor> TStrataTable::NewCursor(bool exclusive, bool readOnly) {
    if (tableName_.empty()) framework::DatabaseError(std::string(SMissingTableName));
    // A missing database and a database without an open data directory both lead to
    // SDatabaseClosed.
    strata::TDataDirectory* directory = GetDatabase() != nullptr ? GetDatabase()->GetHandle() : nullptr;
    if (directory == nullptr) framework::DatabaseError(std::string(SDatabaseClosed));
    auto cursor = std::make_unique<strata::TDataCursor>(*directory);
    cursor->SetTableName(tableName_);
    cursor->SetExclusive(exclusive);
    cursor->SetReadOnly(readOnly);
    cursor->SetInMemory(GetInMemory());
    cursor->SetPasswordCallback(GetDBSession().GetPasswordCallback());
    return cursor;
}

std::unique_ptr<strata::TDataCursor> TStrataTable::GetTempCursor() {
    std::unique_ptr<strata::TDataCursor> cursor = NewCursor(false, readOnly_);
    // Uses the ReadOnly setting but never exclusive sharing.
    cursor->OpenCursor();
    return cursor;
}

void TStrataTable::FreeTempCursor(std::unique_ptr<strata::TDataCursor> cursor) {
    if (cursor != nullptr) cursor->CloseCursor(false);
}

// --- Opening and closing ---

std::unique_ptr<strata::TDataCursor> TStrataTable::CreateHandle() {
    // Cleared before opening, so the next request rereads the index definitions from the table as
    // now opened.
    indexDefs_.SetUpdated(false);
    std::unique_ptr<strata::TDataCursor> cursor = NewCursor(exclusive_, readOnly_);
    cursor->OpenCursor();
    // Chosen only after OpenCursor, because EngineIndexName may have to read the index definitions
    // from this open cursor.
    const std::string indexName = EngineIndexName(*cursor);
    if (!indexName.empty()) cursor->SetIndexName(indexName);
    // Replaces the requested value with what the engine granted, so the next opening also requests
    // that value.
    readOnly_ = cursor->GetReadOnly();
    return cursor;
}

std::string TStrataTable::EngineIndexName(strata::TDataCursor& cursor) {
    // IndexName takes precedence when both it and IndexFieldNames are set.
    if (!indexName_.empty()) return indexName_;
    if (indexFieldNames_.empty()) return {};
    ReadIndexDefs(cursor);
    const framework::TIndexDef* index = indexDefs_.GetIndexForFields(indexFieldNames_);
    if (index == nullptr) framework::DatabaseErrorFmt(SNoIndexForFields, {indexFieldNames_});
    // The primary index's empty name leaves the cursor in the order it opens in: the primary's.
    return index->Name;
}

void TStrataTable::DestroyHandle() {
    // The lookup clone is freed while the cursor it was cloned from still exists.
    DestroyLookupCursor();
    TStrataDBDataSet::DestroyHandle();
}

bool TStrataTable::CanModify() const { return TStrataDBDataSet::CanModify() && !readOnly_; }

int TStrataTable::GetPhysicalRecordCount() const {
    CheckActive();
    return GetHandle() != nullptr ? GetHandle()->GetActualRecordCount() : 0;
}

// --- Locate through an index ---

strata::TDataCursor* TStrataTable::GetLookupCursor(std::string_view keyFields, bool caseInsensitive) {
    // A call that found no fitting index leaves no clone behind, so a repeat of that call searches
    // the indexes again.
    if (lookupCursor_ != nullptr && lookupFields_ == keyFields && lookupCaseInsensitive_ == caseInsensitive)
        return lookupCursor_.get();
    DestroyLookupCursor();
    indexDefs_.Update();
    const framework::TIndexDef* index = indexDefs_.GetIndexForFields(keyFields);
    // The case rule must match exactly: a case-insensitive lookup on a case-sensitive index gets
    // no clone, and the result is null.
    const bool indexFits = index != nullptr && ((index->Options & framework::ixCaseInsensitive) != 0) == caseInsensitive;
    if (indexFits && GetHandle() != nullptr) {
        std::unique_ptr<strata::TDataCursor> clone = GetHandle()->CloneCursor();
        clone->SetIndexName(index->Name);
        lookupCursor_ = std::move(clone);
    }
    lookupFields_ = keyFields;
    lookupCaseInsensitive_ = caseInsensitive;
    return lookupCursor_.get();
}

void TStrataTable::DestroyLookupCursor() { FreeTempCursor(std::move(lookupCursor_)); }

// --- Structure ---

void TStrataTable::InitFieldDefs() {
    if (GetHandle() != nullptr) {
        InternalInitFieldDefs();
        return;
    }
    TDBFlagScope flag(*this, dfFieldDefs);
    std::unique_ptr<strata::TDataCursor> cursor = GetTempCursor();
    InitFieldDefsFrom(*cursor);
    FreeTempCursor(std::move(cursor));
}

void TStrataTable::UpdateIndexDefs() {
    if (indexDefs_.GetUpdated()) return;
    TDBFlagScope flag(*this, dfIndexDefs);
    GetFieldDefs().Update();
    if (GetHandle() != nullptr) {
        ReadIndexDefs(*GetHandle());
        return;
    }
    std::unique_ptr<strata::TDataCursor> cursor = GetTempCursor();
    ReadIndexDefs(*cursor);
    FreeTempCursor(std::move(cursor));
}

void TStrataTable::ReadIndexDefs(const strata::TDataCursor& cursor) {
    const strata::TIndexFile& indexFile = cursor.GetTable()->GetIndexFile();
    indexDefs_.Clear();
    // Reads slots 0 through IndexCount inclusive and skips slot 0 when the table has no primary
    // index. With IndexCount 2 it reads slots 0, 1 and 2, or only 1 and 2.
    for (int slot = indexFile.GetNoPrimaryIndex() ? 1 : 0; slot <= indexFile.GetIndexCount(); ++slot) {
        const strata::TIndexDefinition definition = indexFile.GetIndexDefinition(static_cast<std::uint8_t>(slot));
        std::string fields;
        for (int i = 0; i < definition.KeyFieldCount; ++i) {
            if (i > 0) fields += ';';
            // Key fields are stored by number; they are turned into names joined by ';', the form
            // IndexFieldNames uses.
            fields += cursor.GetFieldDefinitionByNumber(definition.KeyFields[i]).FieldName.Get();
        }
        framework::TIndexOptions options = 0;
        if (slot == strata::PrimaryIndexSlot) options |= framework::ixPrimary;
        if (definition.Unique != 0) options |= framework::ixUnique;
        if (definition.Descending != 0) options |= framework::ixDescending;
        if (definition.CaseInsensitive != 0) options |= framework::ixCaseInsensitive;
        indexDefs_.Add(definition.IndexName.Get(), std::move(fields), options);
    }
    // Stays updated until PropertyChanged or CreateHandle clears the mark, so UpdateIndexDefs
    // skips the reread until then.
    indexDefs_.SetUpdated(true);
}

}  // namespace components
