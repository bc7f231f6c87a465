// TDataSet: opening and closing, fields, changing records, events. The buffer ring and moving
// are in DataSetBuffers.cpp.
#include "framework/data/DataSet.h"

#include "framework/Guard.h"
#include "framework/data/DataSource.h"
#include "framework/data/DatabaseError.h"

#include <algorithm>
#include <string>
#include <utility>

namespace framework {

TDataSet::TDataSet(QObject* owner) : owner_(owner), fieldDefs_(*this) {}

TDataSet::~TDataSet() {
    ownedFields_.clear();
    // Owned fields are destroyed first; every field still listed then loses its link back to the
    // dataset.
    for (TField* field : std::vector<TField*>(fields_)) field->dataSet_ = nullptr;
    // The list is emptied before the sources are told, so each source hears it once and finds
    // nothing left to detach from.
    for (TDataSource* source : std::exchange(dataSources_, {})) source->DataSetDestroyed();
}

// --- Opening and closing ---

void TDataSet::SetActive(bool active) {
    // Opening an open dataset or closing a closed one does nothing at all, events included.
    if (active == GetActive()) return;
    if (active) {
        Notify(BeforeOpen);
        OpenAndFill();
        SetState(dsBrowse);
        Notify(AfterOpen);
        // AfterScroll runs only when there is a current record to have scrolled to.
        if (!IsEmpty()) DoAfterScroll();
    } else {
        // Closing drops a pending change and never posts it.
        if (IsEditing(state_)) Cancel();
        Notify(BeforeClose);
        SetState(dsInactive);
        CloseCursor();
        Notify(AfterClose);
    }
}

// A close that fails is reported through InternalHandleException instead of thrown. If the cursor
// is still open, the state is forced to inactive and the cursor is closed directly.
void TDataSet::Destroying() noexcept {
    try {
        Close();
    } catch (...) {
        InternalHandleException();
    }
    if (!IsCursorOpen()) return;
    state_ = dsInactive;
    try {
        CloseCursor();
    } catch (...) {
        InternalHandleException();
    }
}

void TDataSet::OpenAndFill() {
    // True when no field existed before opening, so the fields come from the definitions.
    defaultFields_ = fields_.empty();
    try {
        OpenCursor(false);
        UpdateBufferCount();
        ClearBuffers();
        InternalFirst();
        GetNextRecords();
        // The window was filled from the first record, so the last move counts as having met the
        // start.
        bof_ = true;
    } catch (...) {
        // A failed open releases the cursor and the buffers, then rethrows, so the dataset stays
        // closed.
        if (IsCursorOpen()) CloseCursor();
        SetBufferCount(0);
        throw;
    }
}

void TDataSet::OpenCursor(bool infoQuery) {
    if (infoQuery) {
        InternalInitFieldDefs();
    } else {
        InternalOpen();
    }
}

void TDataSet::CloseCursor() {
    SetBufferCount(0);
    InternalClose();
}

void TDataSet::CheckActive() const {
    if (state_ == dsInactive) DatabaseError(std::string(SDataSetClosed));
}

void TDataSet::CheckInactive() const {
    if (state_ != dsInactive) DatabaseError(std::string(SDataSetOpen));
}

// --- Fields ---

TField* TDataSet::FindField(std::string_view name) const {
    for (TField* field : fields_) {
        if (SameName(field->GetFieldName(), name)) return field;
    }
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, {name});
    return *field;
}

std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
    std::vector<TField*> list;
    // The list keeps the order of the names; the first unknown name raises.
    for (const std::string& name : SplitFieldNames(names)) list.push_back(&FieldByName(name));
    return list;
}

void TDataSet::InitFieldDefs() {
    // An open cursor answers directly. Otherwise a cursor is opened only for the definitions and
    // closed afterwards, and it is closed on failure too.
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    try {
        OpenCursor(true);
    } catch (...) {
        if (IsCursorOpen()) CloseCursor();
        throw;
    }
    CloseCursor();
}

void TDataSet::CreateFields() {
    for (int index = 0; index < fieldDefs_.Count(); ++index) {
        const TFieldDef& definition = fieldDefs_[index];
        std::unique_ptr<TField> field = CreateFieldOfType(definition.DataType, definition.Name);
        // Only string fields take their size from the definition.
        if (definition.DataType == ftString) field->SetSize(definition.Size);
        field->SetRequired(definition.Required);
        field->SetDataSet(this);
        ownedFields_.push_back(std::move(field));
    }
}

void TDataSet::BindFields(bool binding) {
    // The calculated area is laid out afresh on each bind and left empty by an unbind. For
    // example, two calculated fields of 4 and 8 bytes get offsets 0 and 5, and the area is 14
    // bytes.
    calcFieldsSize_ = 0;
    hasCalcFields_ = false;
    for (TField* field : fields_) {
        if (!binding) {
            field->Unbind();
            continue;
        }
        if (field->GetFieldKind() != fkData) {
            field->Bind(0, calcFieldsSize_);
            // One has-value byte before each calculated value.
            calcFieldsSize_ += field->GetDataSize() + 1;
            hasCalcFields_ = true;
            continue;
        }
        // A data field is matched to its definition by name, must agree in type (and in size for
        // strings), and is bound by the definition's FieldNo.
        int index = fieldDefs_.IndexOf(field->GetFieldName());
        if (index < 0) DatabaseErrorFmt(SFieldNotFound, {field->GetFieldName()});
        const TFieldDef& definition = fieldDefs_[index];
        if (definition.DataType != field->GetDataType()) {
            DatabaseErrorFmt(SFieldTypeMismatch, {field->GetFieldName(), FieldTypeName(field->GetDataType()),
                                                  FieldTypeName(definition.DataType)});
        }
        // A string field reads and writes Size + 1 bytes of the record: a size other than the
        // table's would cut values or run past the field object's data.
        if (definition.DataType == ftString && definition.Size != field->GetSize()) {
            DatabaseErrorFmt(SFieldSizeMismatch, {field->GetFieldName(), std::to_string(field->GetSize()),
                                                  std::to_string(definition.Size)});
        }
        field->Bind(definition.FieldNo, 0);
    }
}

void TDataSet::DestroyFields() { ownedFields_.clear(); }

void TDataSet::AddField(TField& field) { fields_.push_back(&field); }

void TDataSet::RemoveField(TField& field) { std::erase(fields_, &field); }

// --- Changing ---

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError(std::string(SDataSetReadOnly));
}

void TDataSet::Edit() {
    if (IsEditing(state_)) return;
    CheckActive();
    if (recordCount_ == 0) {
        // Editing nothing means adding the record that is missing.
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    Notify(BeforeEdit);
    // The cursor goes back on the active record before InternalEdit re-reads it; the calculated
    // fields are then recomputed from that buffer.
    UpdateCursorPos();
    InternalEdit();
    GetCalcFields(ActiveBuffer());
    // The state changes before deRecordChange, so the links already see dsEdit.
    SetState(dsEdit);
    DataEvent(deRecordChange);
    Notify(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
    CheckActive();
    // Ends any pending change before a new record starts.
    CheckBrowseMode();
    CheckCanModify();
    Notify(BeforeInsert);
    // BeforeScroll, because the current record is about to change.
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    // If OnNewRecord raises, the insertion is undone (cursor restored, InternalCancel, browse,
    // window re-read) and the exception goes on.
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        InternalCancel();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    // Values set by OnNewRecord do not count as a change, so a browse-mode check on an untouched
    // new record cancels it.
    modified_ = false;
    DataEvent(deDataSetChange);
    Notify(AfterInsert);
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // The bookmark is taken while the active record is still the one the new record goes before.
    TBookmark before = GetBookmark();
    // The spare buffer, buffers_[recordCount_], is moved to the active index so the new record
    // takes that place in the window.
    MoveBuffer(recordCount_, activeRecord_);
    TRecordBuffer buffer = buffers_[activeRecord_];
    InitRecord(buffer);
    // The new record stands before the record that was current: going back to it later means
    // going to that record, or to the start when there was none.
    if (recordCount_ == 0) {
        SetBookmarkFlag(buffer, bfBOF);
    } else {
        SetBookmarkData(buffer, before);
    }
    // A full window, for example 5 of 5 buffers, keeps its count.
    if (recordCount_ < bufferCount_) ++recordCount_;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    // The new record is the only one in buffer 0; GetPriorRecords then fills the buffers before it
    // from the end of the table.
    ClearBuffers();
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    // After the last record: the records before it are read from the end of the table.
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::FreeFieldBuffers() {
    for (TField* field : fields_) {
        auto* blob = dynamic_cast<TBlobField*>(field);
        if (blob == nullptr || !blob->GetModified()) continue;
        CloseBlob(*blob);
        blob->SetModified(false);
    }
}

void TDataSet::UpdateRecord() {
    // dsSetKey is accepted as well. deUpdateRecord lets the controls write their pending edits
    // into the fields.
    if (!IsEditing(state_) && state_ != dsSetKey) DatabaseError(std::string(SNotEditing));
    DataEvent(deUpdateRecord);
}

void TDataSet::InternalPost() {
    for (TField* field : fields_) {
        // Each required, writable data field that is null raises, naming its display label.
        if (field->GetRequired() && !field->GetReadOnly() && field->GetFieldKind() == fkData && field->IsNull()) {
            DatabaseErrorFmt(SFieldRequired, {field->GetDisplayLabel()});
        }
    }
}

void TDataSet::Post() {
    UpdateRecord();
    // Reached in dsSetKey: the edits are written and nothing is posted.
    if (!IsEditing(state_)) return;
    DataEvent(deCheckBrowseMode);
    Notify(BeforePost);
    // Only an edit needs the cursor on its record; an inserted record is not in the table yet.
    if (state_ == dsEdit) UpdateCursorPos();
    InternalPost();
    FreeFieldBuffers();
    SetState(dsBrowse);
    // The window is re-read so that it shows the stored record.
    Resync(0);
    Notify(AfterPost);
}

void TDataSet::Cancel() {
    if (!IsEditing(state_)) return;
    DataEvent(deCheckBrowseMode);
    Notify(BeforeCancel);
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    Notify(AfterCancel);
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting a record that is being inserted only cancels it.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (recordCount_ == 0) DatabaseError(std::string(SDataSetEmpty));
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    Notify(BeforeDelete);
    DoBeforeScroll();
    UpdateCursorPos();
    InternalDelete();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    Notify(AfterDelete);
    DoAfterScroll();
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // The controls flush their edits before the decision between post and cancel, which rests on
    // modified_.
    DataEvent(deCheckBrowseMode);
    if (IsEditing(state_)) {
        UpdateRecord();
        if (modified_) {
            Post();
        } else {
            Cancel();
        }
    } else if (state_ == dsSetKey) {
        Post();
    }
}

void TDataSet::DoOnNewRecord() { Notify(OnNewRecord); }

// --- Searching ---

bool TDataSet::Locate(std::string_view, const std::vector<TVariant>&, TLocateOptions) {
    // Without an implementation, searching only ends a pending change and finds nothing.
    CheckBrowseMode();
    return false;
}

TVariant TDataSet::Lookup(std::string_view, const std::vector<TVariant>&, std::string_view) {
    CheckBrowseMode();
    return {};
}

// --- States and events ---

void TDataSet::SetState(TDataSetState state) {
    // Setting the same state sends nothing; each real change clears modified_.
    if (state_ == state) return;
    state_ = state;
    modified_ = false;
    DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
    TDataSetState old = state_;
    state_ = state;
    // The depth counts nested temporary states; DataEvent stays silent until it is back to 0.
    ++tempStateDepth_;
    return old;
}

void TDataSet::RestoreState(TDataSetState state) {
    state_ = state;
    --tempStateDepth_;
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (!hasCalcFields_ || buffer == nullptr) return;
    // Calculated fields are computed in dsCalcFields on the given buffer, and the old state comes
    // back even when a handler raises.
    TDataSetState old = SetTempState(dsCalcFields);
    calcBuffer_ = buffer;
    try {
        ClearCalcFields(buffer);
        if (autoCalcFields_) Notify(OnCalcFields);
    } catch (...) {
        RestoreState(old);
        throw;
    }
    RestoreState(old);
}

void TDataSet::FieldChanged(TField& field) { DataEvent(deFieldChange, {.Field = &field}); }

void TDataSet::DataEvent(TDataEvent event, TDataEventInfo info) {
    if (event == deFieldChange && info.Field != nullptr) {
        TFieldKind kind = info.Field->GetFieldKind();
        // A change of a data or internal calculated field marks the record modified and recomputes
        // the calculated fields, except while keys are being set.
        if (kind == fkData || kind == fkInternalCalc) {
            modified_ = true;
            if (state_ != dsSetKey) GetCalcFields(ActiveBuffer());
        }
    }
    if (disableCount_ == 0 && tempStateDepth_ == 0) {
        // Iterating a copy lets a source attach or detach while it hears the event.
        for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) source->DataEvent(event, info);
    }
    // The field's own Change runs last, even while the controls are disabled.
    if (event == deFieldChange && info.Field != nullptr) info.Field->Change();
}

void TDataSet::DisableControls() {
    // Only the first of nested calls remembers the state to compare with later.
    if (disableCount_++ == 0) disableState_ = state_;
}

void TDataSet::EnableControls() {
    // An unmatched call does nothing, and only the outermost one sends. For example, a change from
    // dsBrowse to dsEdit while disabled gives deUpdateState, then deDataSetChange.
    if (disableCount_ == 0 || --disableCount_ > 0) return;
    if (disableState_ != state_) DataEvent(deUpdateState);
    // Nothing about the data is sent when the dataset was or is now closed.
    if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(deDataSetChange);
}

void TDataSet::AttachDataSource(TDataSource& source) {
    dataSources_.push_back(&source);
    // The buffer count follows the data links, so it is recomputed on every attach and detach.
    UpdateBufferCount();
}

void TDataSet::DetachDataSource(TDataSource& source) {
    std::erase(dataSources_, &source);
    UpdateBufferCount();
}

void TDataSet::InternalHandleException() { PassToApplication(std::current_exception()); }

}  // namespace framework
