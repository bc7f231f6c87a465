/*
 * Connects one TDataSet to any number of TDataLinks: the source mirrors the dataset's state,
 * reporting dsInactive when disabled or unbound, and passes each data event to its links before
 * firing its own callbacks. Adding or removing a link makes the dataset recompute its buffer count
 * from the largest count a link asks for. Each TDataLink shows a slice of the dataset's record
 * window, bufferCount_ records from firstRecord_, and shifts that slice on scroll events so the
 * same records stay in view. TFieldDataLink binds one field by name and calls OnUpdateData when
 * modified.
 */
#include "framework/data/DataSource.h"

#include "framework/data/DataSet.h"

#include <algorithm>

namespace framework {

// --- TDataSource ---

TDataSource::TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }

TDataSource::~TDataSource() {
    // The loop runs over a copy, since each SetDataSource(nullptr) calls RemoveLink, which erases
    // from links_.
    for (TDataLink* link : std::vector<TDataLink*>(links_)) link->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet_ == dataSet) return;
    if (dataSet_ != nullptr) dataSet_->DetachDataSource(*this);
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) dataSet_->AttachDataSource(*this);
    UpdateState();
}

void TDataSource::DataSetDestroyed() {
    // The dataset is going away, so it is dropped without detaching.
    dataSet_ = nullptr;
    UpdateState();
}

void TDataSource::SetEnabled(bool enabled) {
    enabled_ = enabled;
    UpdateState();
}

void TDataSource::Edit() {
    // The state is dsBrowse only while a dataset is bound, so dataSet_ is set here.
    if (autoEdit_ && state_ == dsBrowse) dataSet_->Edit();
}

int TDataSource::GetMaxBufferCount() const {
    // With no links this stays 0; UpdateBufferCount raises it to 1.
    int count = 0;
    for (const TDataLink* link : links_) count = std::max(count, link->GetBufferCount());
    return count;
}

void TDataSource::UpdateState() {
    TDataSetState state = enabled_ && dataSet_ != nullptr ? dataSet_->GetState() : dsInactive;
    if (state == state_) return;
    // Only a change to or from dsInactive fires OnDataChange; e.g. dsBrowse to dsEdit does not.
    bool activeChanged = (state == dsInactive) != (state_ == dsInactive);
    state_ = state;
    // The copy lets a link's callbacks attach or detach links.
    for (TDataLink* link : std::vector<TDataLink*>(links_)) link->UpdateState();
    if (OnStateChange) OnStateChange(*this);
    if (activeChanged && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, TDataEventInfo info) {
    // deUpdateState is handled even while inactive so the source can become active; other events
    // are dropped until then.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (state_ == dsInactive) return;
    NotifyLinks(event, info);
    switch (event) {
        case deFieldChange:
        case deRecordChange:
            if (OnDataChange) OnDataChange(*this, info.Field);
            break;
        case deDataSetChange:
        case deDataSetScroll:
            if (OnDataChange) OnDataChange(*this, nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData) OnUpdateData(*this);
            break;
        default:
            break;
    }
}

void TDataSource::NotifyLinks(TDataEvent event, TDataEventInfo info) {
    for (TDataLink* link : std::vector<TDataLink*>(links_)) link->DataEvent(event, info);
}

void TDataSource::AddLink(TDataLink& link) {
    links_.push_back(&link);
    if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink& link) {
    std::erase(links_, &link);
    if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

// --- TDataLink ---

TDataLink::~TDataLink() {
    if (dataSource_ != nullptr) dataSource_->RemoveLink(*this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (dataSource_ == source) return;
    if (dataSource_ != nullptr) dataSource_->RemoveLink(*this);
    dataSource_ = source;
    if (dataSource_ != nullptr) dataSource_->AddLink(*this);
    UpdateState();
}

TDataSet* TDataLink::GetDataSet() const { return dataSource_ != nullptr ? dataSource_->GetDataSet() : nullptr; }

void TDataLink::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    UpdateState();
}

void TDataLink::SetBufferCount(int count) {
    // Each link shows at least one record; when active, the dataset resizes first so UpdateRange
    // sees the new record count.
    bufferCount_ = std::max(count, 1);
    if (!active_) return;
    GetDataSet()->UpdateBufferCount();
    UpdateRange(0);
}

int TDataLink::GetRecordCount() const {
    if (!active_) return 0;
    const TDataSet& dataSet = *GetDataSet();
    // E.g. 10 records in buffers, firstRecord_ 8 and 5 buffers give 2 rows.
    int count = std::min(bufferCount_, dataSet.GetRecordsInBuffers() - firstRecord_);
    // A new record in an empty dataset is one row.
    return dataSet.GetState() == dsInsert ? std::max(count, 1) : std::max(count, 0);
}

int TDataLink::GetActiveRecord() const { return active_ ? GetDataSet()->GetActiveRecord() - firstRecord_ : 0; }

void TDataLink::SetActiveRecord(int index) {
    if (active_) GetDataSet()->SetActiveRecord(index + firstRecord_);
}

bool TDataLink::Edit() {
    if (dataSource_ != nullptr && !readOnly_) dataSource_->Edit();
    // editing_ is returned as it stands after the request.
    return editing_;
}

void TDataLink::UpdateRecord() {
    // updating_ stops the field and record events raised while writing data from calling
    // RecordChanged back on this link.
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::UpdateState() {
    TDataSetState state = dataSource_ != nullptr ? dataSource_->GetState() : dsInactive;
    SetActive(state != dsInactive);
    SetEditing(IsEditing(state) && !readOnly_);
}

void TDataLink::SetActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    if (active_) {
        // A newly active link starts its slice at the window's front.
        firstRecord_ = 0;
        GetDataSet()->UpdateBufferCount();
        UpdateRange(0);
    }
    ActiveChanged();
}

void TDataLink::SetEditing(bool editing) {
    if (editing_ == editing) return;
    editing_ = editing;
    EditingChanged();
}

void TDataLink::UpdateRange(int distance) {
    const TDataSet& dataSet = *GetDataSet();
    int records = dataSet.GetRecordsInBuffers();
    int active = dataSet.GetActiveRecord();
    int first = firstRecord_ + distance;
    // Keep the window full where the records allow, and the active record inside it.
    first = std::min(first, std::max(records - bufferCount_, 0));
    first = std::max(first, active - bufferCount_ + 1);
    first = std::min(first, active);
    firstRecord_ = std::max(first, 0);
}

void TDataLink::DataEvent(TDataEvent event, TDataEventInfo info) {
    if (!active_) return;
    switch (event) {
        case deFieldChange:
        case deRecordChange:
            if (!updating_) RecordChanged(info.Field);
            break;
        case deDataSetChange:
            UpdateRange(0);
            DataSetChanged();
            break;
        case deDataSetScroll: {
            // kept is where the old first row's record now stands; e.g. firstRecord_ 2 and
            // Distance -1 give kept 1, firstRecord_ 1, and DataSetScrolled(0), the same records
            // shown.
            int kept = firstRecord_ + info.Distance;
            UpdateRange(info.Distance);
            DataSetScrolled(kept - firstRecord_);
            break;
        }
        case deUpdateRecord:
            UpdateRecord();
            break;
        case deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case deUpdateState:
            break;
    }
}

// --- TFieldDataLink ---

void TFieldDataLink::SetFieldName(std::string name) {
    if (fieldName_ == name) return;
    fieldName_ = std::move(name);
    UpdateField();
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::UpdateField() {
    // No field is bound while inactive or unnamed.
    field_ = GetActive() && !fieldName_.empty() ? &GetDataSet()->FieldByName(fieldName_) : nullptr;
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    if (OnActiveChange) OnActiveChange();
}

void TFieldDataLink::RecordChanged(TField* field) {
    // A change to another field is ignored; a null field means the whole record changed.
    if (field != nullptr && field != field_) return;
    modified_ = false;
    if (OnDataChange) OnDataChange();
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::UpdateData() {
    // Nothing is written unless modified_; the flag is cleared even when no field is bound.
    if (!modified_) return;
    if (field_ != nullptr && OnUpdateData) OnUpdateData();
    modified_ = false;
}

}  // namespace framework
