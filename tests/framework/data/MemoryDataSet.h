// TMemoryDataSet: a dataset over an in-memory table, to test the framework without the engine.
//
// The "table" is a list of field definitions (DefineField, before opening) and a list of stored
// records in insertion order (AddRow, or Post through the framework). A deleted record leaves
// the list. The cursor stands on a stored record, before the first or after the last.
//
// Record buffer: per field a has-value byte and the field's data (a string field Size + 1
// bytes ending in zero, a date field an int32 day number, a BLOB field the int32 number of its
// bytes in a pool of BLOB values); then the calculated area; then the record's place in the
// table at the time it was read (int32, -1 for a new record), the bookmark flag (one byte) and
// the bookmark (the record's id, int32). Strings keep what is put in them: blanks are not
// removed, empty text is a value.
//
// Calls records the name of each virtual operation the framework called, in order, for tests
// that check what the framework asks of an implementation.
#pragma once

#include "framework/data/DataSet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace framework::testing {

class TMemoryDataSet : public TDataSet {
public:
    TMemoryDataSet() = default;
    ~TMemoryDataSet() override;

    // --- The table ---
    // Adds a field to the structure; only while closed.
    void DefineField(std::string name, TFieldType type, int size = 0, bool required = false);
    // A stored record: one value per defined field, in order; nullopt is null. Strings and
    // BLOBs are their bytes, a date the four bytes of its day number (DayValue).
    using TRow = std::vector<std::optional<std::string>>;
    void AddRow(TRow row);
    // The date's stored form for AddRow and StoredRow.
    static std::string DayValue(std::int32_t dayNumber);
    int StoredCount() const { return static_cast<int>(rows_.size()); }
    TRow StoredRow(int index) const;

    // Every following Post fails with this message (empty: posts succeed again).
    void FailPostsWith(std::string message) { postFailure_ = std::move(message); }
    // The table is read-only: CanModify answers false.
    void SetReadOnlyTable(bool readOnly) { readOnlyTable_ = readOnly; }

    std::vector<std::string> Calls;

    // --- TDataSet ---
    int GetRecNo() const override;
    void SetRecNo(int recNo) override;
    int GetRecordCount() const override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    bool Locate(std::string_view keyFields, const std::vector<TVariant>& keyValues, TLocateOptions options) override;
    bool GetFieldData(const TField& field, void* buffer) const override;
    void SetFieldData(TField& field, const void* buffer) override;
    std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;

protected:
    bool IsCursorOpen() const override { return open_; }
    void OpenCursor(bool infoQuery) override;
    void CloseCursor() override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    void InitRecord(TRecordBuffer buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;
    void CloseBlob(TField& field) override { Calls.push_back("CloseBlob " + field.GetFieldName()); }
    void InternalDelete() override;
    void InternalRefresh() override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    TBookmark GetBookmarkData(TRecordBuffer buffer) const override;
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override;
    bool CanModify() const override { return !readOnlyTable_; }

private:
    class TBlobStream;
    struct TDefinition {
        std::string Name;
        TFieldType Type;
        int Size;
        bool Required;
    };
    struct TStoredRecord {
        std::int32_t Id;
        std::vector<char> Image;
    };

    TRecordBuffer StateBuffer() const;
    int FieldOffset(int fieldNo) const;
    int FieldDataSize(int fieldNo) const;
    int InfoOffset() const { return recordSize_ + CalcFieldsSize(); }
    int BufferSize() const { return InfoOffset() + 9; }
    int IndexOfId(std::int32_t id) const;
    std::vector<char> EncodeRow(const TRow& row) const;

    std::vector<TDefinition> definitions_;
    std::vector<TStoredRecord> rows_;
    std::vector<std::string> blobs_;
    std::int32_t nextId_ = 1;
    // The cursor: an index into rows_, -1 before the first, rows_.size() after the last.
    int position_ = -1;
    // The record as it was when editing began (dsOldValue reads it).
    mutable std::vector<char> oldImage_;
    bool open_ = false;
    int recordSize_ = 0;
    std::string postFailure_;
    bool readOnlyTable_ = false;
};

}  // namespace framework::testing
