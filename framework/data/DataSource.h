// TDataSource and data links: how controls follow a dataset.
//
// A data source stands between one dataset and any number of data links; each control that
// shows data owns a link (TDataLink, or TFieldDataLink for one field). The dataset tells its
// data sources of every change once (TDataSet::DataEvent); a source passes it on to each of its
// links, which call the overridable reactions below: active changed, data set changed,
// scrolled, record changed, editing changed, update data, check browse mode.
//
// A link shows a window of BufferCount records of the dataset's buffers (a grid shows many, a
// text one); the dataset keeps as many buffers as its most demanding link. ActiveRecord is the
// current record's place in the link's window.
//
// Ownership: sources and links refer to each other and to the dataset, and unregister
// themselves when destroyed, in any order. Single-threaded, as the dataset.
#pragma once

#include "framework/data/DataTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace framework {

class TDataSet;
class TDataLink;

class TDataSource {
public:
    explicit TDataSource(TDataSet* dataSet = nullptr);
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* GetDataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    // A disabled source passes nothing on and shows its links an inactive dataset.
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Whether a control may put the dataset into dsEdit when the user starts typing.
    bool GetAutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    // The dataset's state as the links see it: dsInactive without a dataset or when disabled.
    TDataSetState GetState() const { return state_; }
    // With AutoEdit, puts a browsing dataset into dsEdit.
    void Edit();
    // The most records any link of this source shows at once (0 without one).
    int GetMaxBufferCount() const;

    // The state changed; the data of the current record or of the dataset changed (the field,
    // when one field changed); the controls write their pending edits into the fields.
    std::function<void(TDataSource& source)> OnStateChange;
    std::function<void(TDataSource& source, TField* field)> OnDataChange;
    std::function<void(TDataSource& source)> OnUpdateData;

    // Called by the dataset.
    void DataEvent(TDataEvent event, TDataEventInfo info);

private:
    friend class TDataLink;
    friend class TDataSet;

    // The dataset is going away: forget it without calling it back.
    void DataSetDestroyed();
    void AddLink(TDataLink& link);
    void RemoveLink(TDataLink& link);
    void UpdateState();
    void NotifyLinks(TDataEvent event, TDataEventInfo info);

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    TDataSetState state_ = dsInactive;
    std::vector<TDataLink*> links_;
};

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* GetDataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* GetDataSet() const;
    // Whether the source shows an open dataset.
    bool GetActive() const { return active_; }
    // Whether the dataset is in dsEdit or dsInsert (and the link may change data).
    bool GetEditing() const { return editing_; }
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // The link's window of records.
    int GetBufferCount() const { return bufferCount_; }
    void SetBufferCount(int count);
    int GetRecordCount() const;
    // The current record's place in the window; setting it points field access at another
    // record of the window (a grid reading its rows) until it is set back.
    int GetActiveRecord() const;
    void SetActiveRecord(int index);

    // Puts the dataset into dsEdit through the source (AutoEdit); answers whether editing.
    bool Edit();
    // Asks the controls of the dataset to write their pending edits (deUpdateRecord).
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    // The dataset's current record moved; distance is how far the records moved within the
    // buffers.
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void EditingChanged() {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}

private:
    friend class TDataSource;

    void DataEvent(TDataEvent event, TDataEventInfo info);
    void UpdateState();
    void SetActive(bool active);
    void SetEditing(bool editing);
    // Keeps the dataset's active record inside the window after the records moved by distance.
    void UpdateRange(int distance);

    TDataSource* dataSource_ = nullptr;
    int bufferCount_ = 1;
    int firstRecord_ = 0;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
};

// A link to one field of the current record: the link of a control showing or editing it.
class TFieldDataLink : public TDataLink {
public:
    const std::string& GetFieldName() const { return fieldName_; }
    // Looks the field up again in an open dataset.
    void SetFieldName(std::string name);
    // The field, while the dataset is open and has one of that name.
    TField* GetField() const { return field_; }
    // Whether the control holds an edit not yet written into the field.
    bool GetModified() const { return modified_; }
    void Modified() { modified_ = true; }
    // Drops the control's pending edit and shows the field again.
    void Reset();

    std::function<void()> OnDataChange;     // show the field's value anew
    std::function<void()> OnEditingChange;  // editing started or ended
    std::function<void()> OnUpdateData;     // write the control's edit into the field
    std::function<void()> OnActiveChange;   // the dataset opened or closed

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;

private:
    void UpdateField();

    std::string fieldName_;
    TField* field_ = nullptr;
    bool modified_ = false;
};

}  // namespace framework
