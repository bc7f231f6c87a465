// TStrataDataSet: the dataset framework over one engine cursor. The framework keeps the ring of
// record buffers, the state and the field objects; this class answers its requests for records,
// field values, bookmarks, record numbers, posting, cancelling and deleting by calling the
// cursor, and streams BLOB fields through TStrataBlobStream.
//
// Record buffer (AllocRecordBuffer, zero-filled; R the cursor's record size):
//   0 .. R-1        the engine record image, each field with its has-value byte
//   R .. I-1        calculated fields: per field a has-value byte, then its data
//   I .. I+3        record number (int32) when read; -1 for a new record
//   I+4             bookmark flag (bfCurrent, bfBOF, bfEOF, bfInserted)
//   I+5 .. I+7      zero
//   B .. B+size-1   the cursor's bookmark of the record (B = I + 8)
// Field values travel in the engine's in-record forms: strings zero-terminated, dates as day
// numbers, BLOB fields only through the BLOB operations.
//
// States: closed (no cursor) -> open (OpenCursor: the subclass's CreateHandle makes the cursor,
// then InternalOpen) -> closed (InternalClose, then CloseCursor and DestroyHandle).
//
// Invariants while open: R, I, B and the bookmark size are those of the cursor as opened (a
// subclass that changes the cursor's order while open reopens the dataset); the old record
// buffer is one record buffer long. A BLOB written in the current record stays open in the
// cursor, its handle in the active buffer, until the record's change ends (CloseBlob).
//
// Class chain: TStrataTable -> TStrataDBDataSet (the database link) -> TStrataDataSet ->
// framework::TDataSet.
//
// Ownership: the dataset owns its cursor and the old record buffer; the subclass may own a
// second cursor for lookups (GetLookupCursor). One thread at a time, the windows' thread.
#pragma once

#include "engine/cursor/DataCursor.h"
#include "framework/data/DataSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace components {

class TStrataDataSet : public framework::TDataSet {
public:
    explicit TStrataDataSet(QObject* owner = nullptr);
    ~TStrataDataSet() override;

    // The engine cursor while open, else null.
    strata::TDataCursor* GetHandle() const { return handle_.get(); }

    // Each data field's display label is the engine definition's description when that is not
    // empty.
    bool GetAutoDisplayLabels() const { return autoDisplayLabels_; }
    void SetAutoDisplayLabels(bool value) { autoDisplayLabels_ = value; }
    // A new record starts as a copy of the record the cursor stands on.
    bool GetCopyOnAppend() const { return copyOnAppend_; }
    void SetCopyOnAppend(bool value) { copyOnAppend_ = value; }

    // --- The framework's dataset ---
    int GetRecNo() const override;
    void SetRecNo(int recNo) override;
    int GetRecordCount() const override;
    bool BookmarkValid(const framework::TBookmark& bookmark) override;
    int CompareBookmarks(const framework::TBookmark& a, const framework::TBookmark& b) override;
    bool Locate(std::string_view keyFields, const std::vector<framework::TVariant>& keyValues,
                framework::TLocateOptions options) override;
    // One result field; a list of several raises.
    framework::TVariant Lookup(std::string_view keyFields, const std::vector<framework::TVariant>& keyValues,
                               std::string_view resultFields) override;
    // Calls visit once for every record of the dataset, in its order, with the field objects
    // reading that record (BLOB fields excepted). The records are read through a clone of the
    // cursor: the dataset keeps its state, its current record and a pending insertion or edit,
    // and its data sources hear nothing. visit may read fields only. Raises on a closed dataset.
    void ForEachRecord(const std::function<void()>& visit);
    bool GetFieldData(const framework::TField& field, void* buffer) const override;
    // By field number, in the record buffer of the current state; buffer, when given, takes the
    // field's PhysicalSize bytes as the engine delivers them.
    bool GetFieldData(int fieldNo, void* buffer) const;
    void SetFieldData(framework::TField& field, const void* buffer) override;
    std::unique_ptr<framework::TStream> CreateBlobStream(framework::TField& field,
                                                         framework::TBlobStreamMode mode) override;
    // The whole BLOB of the field in the active buffer into data (grown when too small);
    // its size, 0 on any failure.
    std::int64_t GetBlobFieldData(int fieldNo, std::vector<char>& data);
    // The active record read again from the table into buffer (R bytes): false without a
    // cursor, on an empty dataset or when the active buffer holds no stored record.
    bool GetCurrentRecord(framework::TRecordBuffer buffer);
    // Writes the cursor's buffered changes (outside a transaction) and the OS buffers. When
    // that fails the table is as before them, and so is what the dataset shows.
    void FlushBuffers();

protected:
    // --- What a subclass provides ---
    // A new, open cursor; null when there is none to make ("Error creating table handle.").
    virtual std::unique_ptr<strata::TDataCursor> CreateHandle() = 0;
    // Closes and frees the cursor.
    virtual void DestroyHandle();
    // Prepares the opened cursor (index, ranges); nothing here.
    virtual void PrepareCursor() {}
    // A cursor whose index covers the fields with that case rule, for Locate; none here.
    virtual strata::TDataCursor* GetLookupCursor(std::string_view keyFields, bool caseInsensitive);
    virtual void DestroyLookupCursor() {}
    // Adds a framework field definition for an engine one (name made unique with "_1", "_2",
    // ...; the reverse type map with its refinements; nothing for a type the framework lacks).
    void AddFieldDefinition(const strata::TFieldDefinition& definition, bool required, int fieldNo);
    // FieldDefs from the open cursor's field definitions, those hidden in memory left out.
    void InitFieldDefsFrom(const strata::TDataCursor& cursor);

    // --- The framework's operations ---
    void OpenCursor(bool infoQuery) override;
    void CloseCursor() override;
    bool IsCursorOpen() const override { return handle_ != nullptr; }
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    framework::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(framework::TRecordBuffer& buffer) override;
    void InternalInitRecord(framework::TRecordBuffer buffer) override;
    void InitRecord(framework::TRecordBuffer buffer) override;
    void ClearCalcFields(framework::TRecordBuffer buffer) override;
    framework::TGetResult GetRecord(framework::TRecordBuffer buffer, framework::TGetMode mode, bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalRefresh() override;
    // "Record not found" when the bookmarked record is gone.
    void InternalGotoBookmark(const framework::TBookmark& bookmark) override;
    // On the buffer's record, or its neighbour when it is gone.
    void InternalSetToRecord(framework::TRecordBuffer buffer) override;
    framework::TBookmarkFlag GetBookmarkFlag(framework::TRecordBuffer buffer) const override;
    void SetBookmarkFlag(framework::TRecordBuffer buffer, framework::TBookmarkFlag flag) override;
    framework::TBookmark GetBookmarkData(framework::TRecordBuffer buffer) const override;
    void SetBookmarkData(framework::TRecordBuffer buffer, const framework::TBookmark& bookmark) override;
    void CloseBlob(framework::TField& field) override;
    bool CanModify() const override;
    bool IsSequenced() const override;
    void DoOnNewRecord() override;

    // The record buffer field access reads and writes in the current state; null for none.
    framework::TRecordBuffer GetStateBuffer() const;
    // The cursor's record size R.
    int GetRecordSize() const { return recordSize_; }

private:
    friend class TStrataBlobStream;

    // The engine record image at the start of a record buffer.
    std::span<std::uint8_t> RecordImage(framework::TRecordBuffer buffer) const;
    int InfoOffset() const { return recordSize_ + CalcFieldsSize(); }
    int BookmarkOffset() const { return InfoOffset() + 8; }
    int RecordBufferSize() const { return BookmarkOffset() + bookmarkSize_; }
    std::int32_t ReadRecordNumber(framework::TRecordBuffer buffer) const;
    void WriteRecordNumber(framework::TRecordBuffer buffer, std::int32_t recordNumber) const;
    // Empties a BLOB field of the state's record: its open buffer cut to nothing, so that the
    // record write frees the stored chain.
    void ClearBlobField(framework::TField& field, std::span<std::uint8_t> record);

    // Locate and Lookup (StrataDataSetLocate.cpp): whether a record holds the values; with
    // sync the dataset's cursor stands on it, and either way the temporary buffer holds it.
    bool LocateRecord(std::string_view keyFields, const std::vector<framework::TVariant>& keyValues,
                      framework::TLocateOptions options, bool sync);

    std::unique_ptr<strata::TDataCursor> handle_;
    bool autoDisplayLabels_ = false;
    bool copyOnAppend_ = false;
    bool canModify_ = false;
    int recordSize_ = 0;
    int bookmarkSize_ = 0;
    // The record as it was when editing began, or the cleared record of a new insertion. Field
    // access hands it out as the buffer of dsOldValue from const operations.
    mutable std::vector<char> oldRecord_;
};

}  // namespace components
