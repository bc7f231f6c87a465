// TStrataBlobStream: a stream over one BLOB field of the dataset's current record, through the
// cursor's BLOB buffer of that field (the whole BLOB in memory; the BLOB file changes only when
// the record is posted).
//
// States: inert (no record buffer in the dataset's state: reads and writes do nothing) or open
// on the record buffer's slot of the field. Opening refuses a write or read-write stream on a
// read-only field ("Field %s cannot be modified.") and outside dsEdit and dsInsert ("Table is
// not in edit or insert mode."), unless the field was written in this record already; a
// write-mode stream starts by emptying the BLOB and counts as a write; a read-mode stream
// writes nothing.
//
// Destruction: a written stream marks the field modified and sends the dataset's field-change
// event (a failure there goes to the application's exception display); a stream of a field not
// modified frees the buffer again, so the slot holds the stored BLOB as before.
//
// The stream refers to the dataset, the field and the record buffer; it lives no longer than
// the current record it was made for.
#pragma once

#include "framework/data/DataSet.h"
#include "framework/data/Stream.h"

#include <cstdint>

namespace components {

class TStrataDataSet;

class TStrataBlobStream : public framework::TStream {
public:
    TStrataBlobStream(TStrataDataSet& dataSet, framework::TField& field, framework::TBlobStreamMode mode);
    ~TStrataBlobStream() override;
    TStrataBlobStream(const TStrataBlobStream&) = delete;
    TStrataBlobStream& operator=(const TStrataBlobStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // A position before the start raises "Stream seek error".
    std::int64_t Seek(std::int64_t offset, framework::TSeekOrigin origin) override;
    void Truncate() override;

private:
    bool FieldModified() const;
    // The BLOB's size in the cursor's buffer.
    std::int64_t BlobSize() const;

    TStrataDataSet& dataSet_;
    framework::TField& field_;
    framework::TBlobStreamMode mode_;
    std::uint16_t fieldNo_;
    // The record buffer whose slot holds the BLOB's handle; null for an inert stream.
    framework::TRecordBuffer record_;
    std::int64_t position_ = 0;
    bool written_ = false;
};

}  // namespace components
