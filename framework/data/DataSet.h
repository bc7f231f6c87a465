// TDataSet: the records of a table as the windows see them, one current record at a time.
//
// A dataset holds a window of records in a ring of record buffers (as many as its most
// demanding data link shows, at least one), a current ("active") record in it, a state and the
// field objects through which the current record is read and written. What a record is, how
// the next one is fetched and how a change is stored is left to an implementation: a subclass
// overrides the protected virtual operations below (the table component over the engine, or a
// test's in-memory double). The framework knows records only as buffers, fields by number and
// bookmarks as bytes.
//
// States: dsInactive (closed) -> dsBrowse (open) <-> dsEdit / dsInsert (a pending change of
// the current record, ended by Post or Cancel). dsSetKey, dsCalcFields, dsFilter, dsNewValue,
// dsOldValue and dsBlockRead are entered for a while by implementations (SetTempState) to
// direct field access to another buffer. Before anything moves the current record, the
// browse-mode check ends a pending change: posted when a field was modified, else cancelled.
//
// Buffers: buffers_[0 .. recordCount_-1] hold consecutive records in the dataset's order,
// buffers_[recordCount_] is the spare a record is read into before it joins the window;
// activeRecord_ < recordCount_ unless the dataset is empty; currentRecord_ is the buffer whose
// record the implementation's cursor stands on, -1 when unknown. bof_/eof_ say the last move
// ran into the first or last record. CheckInvariants checks these.
//
// Events: BeforeX / AfterX handlers run around the operations; a handler that raises stops the
// operation before its change (Before) or after it (After). Data sources and their data links
// hear of every change through DataEvent, once per change, unless the controls are disabled
// (DisableControls), after which they hear one deDataSetChange.
//
// Ownership and threads: see Field.h for fields; data sources register themselves and are
// only referred to. Single-threaded: the thread of the windows.
#pragma once

#include "framework/data/DataTypes.h"
#include "framework/data/Field.h"
#include "framework/data/FieldDefs.h"
#include "framework/data/Stream.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

class TDataSet;
class TDataSource;

using TDataSetNotifyEvent = std::function<void(TDataSet& dataSet)>;

class TDataSet {
public:
    // owner: the object (a form, usually) the dataset belongs to; components use it to find
    // the database components of the same owner. It is only referred to.
    explicit TDataSet(QObject* owner = nullptr);
    // Detaches the data sources and persistent fields. The dataset must be closed by then: the
    // most derived class calls Destroying() in its destructor, while its operations still exist.
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    QObject* GetOwner() const { return owner_; }

    // --- Opening and closing ---
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool GetActive() const { return state_ != dsInactive; }
    // Opening: BeforeOpen, OpenCursor, the first records read, dsBrowse, AfterOpen (and
    // AfterScroll when not empty). Closing: a pending change is cancelled, BeforeClose,
    // CloseCursor, AfterClose. An opening that fails leaves the dataset closed.
    void SetActive(bool active);
    TDataSetState GetState() const { return state_; }

    // --- Moving ---
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves by distance records (forward when positive) and answers how far it got.
    int MoveBy(int distance);
    bool GetBOF() const { return bof_; }
    bool GetEOF() const { return eof_; }
    bool IsEmpty() const { return recordCount_ == 0 && state_ != dsInsert; }
    // The current record's place among the records, from 1; -1 where unknown (the
    // implementation's answer).
    virtual int GetRecNo() const { return -1; }
    virtual void SetRecNo(int recNo);
    // The number of records, as far as the implementation knows it; -1 when it does not.
    virtual int GetRecordCount() const { return -1; }
    // Reads the records again around the current one.
    void Refresh();

    // --- Bookmarks ---
    // The current record's bookmark; empty when there is none (empty dataset, new record).
    TBookmark GetBookmark() const;
    // Moves to the bookmarked record; "Record not found" when it is gone.
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark& bookmark);
    // -1, 0, 1 in the dataset's order; an empty bookmark comes before any other.
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

    // --- Changing ---
    // A new record before the current one, or after the last one.
    void Insert();
    void Append();
    // Starts changing the current record; with no record, inserts one instead.
    void Edit();
    // Stores the pending change (required fields checked first); the dataset is browsing after.
    virtual void Post();
    // Drops the pending change.
    virtual void Cancel();
    // Deletes the current record (cancels a pending insertion instead); raises "Cannot perform
    // this operation on an empty dataset" when there is no record.
    void Delete();
    // The browse-mode check: in dsEdit or dsInsert, posts when a field was modified, else
    // cancels.
    void CheckBrowseMode();
    bool GetModified() const { return modified_; }
    bool GetCanModify() const { return CanModify(); }

    // --- Searching ---
    // Moves to the first record whose fields (names separated by ";") hold the values (one
    // per field); answers whether one was found. Without an implementation nothing is found.
    virtual bool Locate(std::string_view keyFields, const std::vector<TVariant>& keyValues, TLocateOptions options);
    // The values of resultFields of the first record that Locate would find, without moving;
    // null when none is found.
    virtual TVariant Lookup(std::string_view keyFields, const std::vector<TVariant>& keyValues,
                            std::string_view resultFields);

    // --- Controls ---
    // While disabled (calls nest), data sources hear nothing; the last EnableControls sends
    // the state when it changed and one deDataSetChange.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // --- Fields ---
    int GetFieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index) const { return *fields_.at(index); }
    // Without regard to case; FieldByName raises "Field '%s' not found".
    TField* FindField(std::string_view name) const;
    TField& FieldByName(std::string_view name) const;
    // The fields of a list "Name1;Name2"; each unknown name raises "Field '%s' not found".
    std::vector<TField*> GetFieldList(std::string_view names) const;
    TFieldDefs& GetFieldDefs() { return fieldDefs_; }
    bool GetDefaultFields() const { return defaultFields_; }
    // Reads the field definitions from the implementation: InternalInitFieldDefs on the open
    // cursor, or on one opened for the purpose (OpenCursor(true)).
    virtual void InitFieldDefs();
    // Reads index definitions; the framework's datasets have none.
    virtual void UpdateIndexDefs() {}
    // Calculated fields are computed on every record read while on (the default).
    bool GetAutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool on) { autoCalcFields_ = on; }

    // --- Field access (called by the fields) ---
    // Data of the field in the record buffer of the current state; answers whether it has a
    // value. buffer may be null to ask only that.
    virtual bool GetFieldData(const TField& field, void* buffer) const = 0;
    // Puts the data (null: no value) into the buffer of the current state.
    virtual void SetFieldData(TField& field, const void* buffer) = 0;
    // A stream over a BLOB field of the current record.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) = 0;
    // The data event of a field's change, sent by implementations after they stored a value:
    // marks the record modified, recomputes calculated fields, tells the controls.
    void FieldChanged(TField& field);

    // --- Data sources (called by TDataSource) ---
    void AttachDataSource(TDataSource& source);
    void DetachDataSource(TDataSource& source);
    // The buffers follow the data links: as many as the most demanding one shows.
    void UpdateBufferCount();

    // Throws std::logic_error naming the first broken invariant of the buffers (see the top).
    void CheckInvariants() const;

    // --- Events ---
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

protected:
    // ================= What an implementation provides =================
    // Opening: make the cursor (infoQuery: only to read field definitions, then CloseCursor
    // follows), then InternalOpen for a real open.
    virtual void OpenCursor(bool infoQuery);
    // Closing: free the buffers, InternalClose.
    virtual void CloseCursor();
    virtual bool IsCursorOpen() const = 0;
    // Reads the structure, makes or binds the fields (CreateFields, BindFields) and sets the
    // bookmark size.
    virtual void InternalOpen() = 0;
    // Unbinds the fields and destroys default fields (BindFields(false), DestroyFields).
    virtual void InternalClose() = 0;
    virtual void InternalInitFieldDefs() = 0;

    // Zero-filled memory of the implementation's record buffer size, and its release.
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    // A new record's empty image.
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    // InternalInitRecord and cleared calculated fields; implementations add their bookkeeping.
    virtual void InitRecord(TRecordBuffer buffer);
    virtual void ClearCalcFields(TRecordBuffer /*buffer*/) {}
    // Reads the record the mode names (the cursor's current one, the next or the prior) into
    // the buffer, with its bookmark and flag; grError raises when doCheck.
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    // Fill the window's free buffers from the cursor, after and before the records held;
    // answer how many were read.
    virtual int GetNextRecords();
    virtual int GetPriorRecords();

    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // Prepares the current record for change (locks and re-reads it).
    virtual void InternalEdit() {}
    // Prepares a new record in the active buffer (after InitRecord).
    virtual void InternalInsert() {}
    // Stores the active buffer: a change in dsEdit, a new record in dsInsert; the cursor stands
    // on the stored record afterwards. The base checks the required fields.
    virtual void InternalPost();
    virtual void InternalCancel() {}
    // Lets go of what the implementation holds for a BLOB field written in the record just
    // posted, cancelled or deleted.
    virtual void CloseBlob(TField& /*field*/) {}
    virtual void InternalDelete() = 0;
    virtual void InternalRefresh() {}
    virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
    // Puts the cursor on the buffer's record (its bookmark).
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    virtual TBookmark GetBookmarkData(TRecordBuffer buffer) const = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) = 0;
    // Whether records may be changed (false raises "Cannot modify a read-only dataset").
    virtual bool CanModify() const { return true; }
    // Whether record numbers are exact places (a grid may then size its scroll bar by them).
    virtual bool IsSequenced() const { return true; }
    // An exception that must not leave a destructor or callback: the application's display.
    virtual void InternalHandleException();
    // OnNewRecord; implementations may first fill the new record.
    virtual void DoOnNewRecord();

    // ================= What the framework gives implementations =================
    // Closes the dataset from a destructor: a failure goes to InternalHandleException, and the
    // cursor is closed all the same.
    void Destroying() noexcept;
    TRecordBuffer ActiveBuffer() const { return recordCount_ > 0 || state_ == dsInsert ? buffers_[activeRecord_] : nullptr; }
    // The spare buffer, for reading a record that is not meant to join the window.
    TRecordBuffer TempBuffer() const { return buffers_.empty() ? nullptr : buffers_[recordCount_]; }
    // The buffer whose calculated fields are being computed (dsCalcFields).
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    int GetBufferCount() const { return bufferCount_; }
    int GetRecordsInBuffers() const { return recordCount_; }
    int GetActiveRecord() const { return activeRecord_; }
    // Points field access at another record of the window (data links reading their rows).
    void SetActiveRecord(int index);
    // Bytes each calculated field takes in a buffer's calculated area, all of them together.
    int CalcFieldsSize() const { return calcFieldsSize_; }

    // Enters a state for a while, without telling anyone; RestoreState returns to the old one.
    // TTempState does both for a scope.
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state);
    class TTempState {
    public:
        TTempState(TDataSet& dataSet, TDataSetState state) : dataSet_(dataSet), saved_(dataSet.SetTempState(state)) {}
        ~TTempState() { dataSet_.RestoreState(saved_); }
        TTempState(const TTempState&) = delete;
        TTempState& operator=(const TTempState&) = delete;

    private:
        TDataSet& dataSet_;
        const TDataSetState saved_;
    };
    // Computes the calculated fields of a buffer just read (OnCalcFields in dsCalcFields).
    void GetCalcFields(TRecordBuffer buffer);
    // Re-reads the window around the cursor's record: exactly that record (rmExact, "Record
    // not found" when gone) or, failing that, its neighbours; centred or where the active
    // record was.
    void Resync(TResyncModes mode);
    // The cursor has moved away from currentRecord_ (it is put back before the next read).
    void CursorPosChanged() { currentRecord_ = -1; }
    // Puts the cursor back on the active record when it has moved.
    void UpdateCursorPos();
    void CheckActive() const;
    void CheckInactive() const;
    void DataEvent(TDataEvent event, TDataEventInfo info = {});
    void DoBeforeScroll() { Notify(BeforeScroll); }
    void DoAfterScroll() { Notify(AfterScroll); }

    // Default fields from the field definitions; binding of every field to its definition
    // ("Field '%s' not found", "Type mismatch for field '%s', expecting: %s actual: %s") or to
    // its place in the calculated area; unbinding with false.
    void CreateFields();
    void BindFields(bool binding);
    void DestroyFields();

private:
    friend class TField;
    friend class TDataLink;

    void Notify(const TDataSetNotifyEvent& handler) { if (handler) handler(*this); }
    void SetState(TDataSetState state);
    void OpenAndFill();
    // First (the start) or Last (the end): the window filled from there.
    void MoveToEnd(bool first);
    void SetBufferCount(int count);
    void ClearBuffers();
    void ActivateBuffers();
    void SetCurrentRecord(int index);
    // Reads the record the mode names into the spare buffer; false at an end.
    bool ReadIntoSpare(TGetMode mode);
    bool GetNextRecord();
    bool GetPriorRecord();
    void MoveBuffer(int from, int to);
    void BeginInsertAppend();
    void EndInsertAppend();
    void CheckCanModify() const;
    // After a record's change ends (posted, cancelled, deleted): each BLOB field written in it is
    // closed and no longer counts as modified, so the next record starts afresh.
    void FreeFieldBuffers();
    void UpdateRecord();
    void AddField(TField& field);
    void RemoveField(TField& field);

    QObject* owner_;
    TDataSetState state_ = dsInactive;
    std::vector<TRecordBuffer> buffers_;
    int bufferCount_ = 0;
    int recordCount_ = 0;
    int activeRecord_ = 0;
    int currentRecord_ = -1;
    TRecordBuffer calcBuffer_ = nullptr;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    int disableCount_ = 0;
    // Temporary states (SetTempState) nest; data sources hear nothing while one is entered.
    int tempStateDepth_ = 0;
    TDataSetState disableState_ = dsInactive;
    bool autoCalcFields_ = true;
    int calcFieldsSize_ = 0;
    bool hasCalcFields_ = false;
    bool defaultFields_ = false;
    TFieldDefs fieldDefs_;
    std::vector<TField*> fields_;
    std::vector<std::unique_ptr<TField>> ownedFields_;
    std::vector<TDataSource*> dataSources_;
};

}  // namespace framework
