/*
 * Streams one BLOB field of the dataset's current record through the cursor's BLOB calls, keyed by
 * field number and the record image of the state buffer. The constructor opens the field's BLOB
 * buffer unless the field is already modified in this record, checking editability first for a
 * writing open. Write-mode opening, writes and truncation set written_; the destructor then marks
 * the field modified and notifies the dataset, or frees the buffer of a field never modified.
 * Stream positions are 64-bit but must fit the cursor's 32-bit offsets.
 */
#include "components/StrataBlobStream.h"

#include "components/ComponentErrors.h"
#include "components/StrataDataSet.h"
#include "framework/data/DatabaseError.h"
#include "support/errors/StrataErrors.h"

#include <limits>
#include <span>
#include <string>

namespace components {

namespace {

// The cursor's BLOB operations take 32-bit offsets and sizes.
constexpr std::int64_t MaxBlobOffset = std::numeric_limits<std::uint32_t>::max();

// Example: a position of 4294967296 raises STRATA_INVALIDBLOBLEN; 4294967295 passes.
std::uint32_t BlobOffset(std::int64_t position) {
    if (position > MaxBlobOffset) DbiError(strata::STRATA_INVALIDBLOBLEN);
    return static_cast<std::uint32_t>(position);
}

}  // namespace

TStrataBlobStream::TStrataBlobStream(TStrataDataSet& dataSet, framework::TField& field, framework::TBlobStreamMode mode)
    : dataSet_(dataSet),
      field_(field),
      mode_(mode),
      fieldNo_(static_cast<std::uint16_t>(field.GetFieldNo())),
      record_(dataSet.GetStateBuffer()) {
    if (record_ == nullptr || dataSet_.handle_ == nullptr) {
        // Without a record buffer or a cursor the stream stays inert: a null record_ makes reads,
        // writes, truncation and the destructor do nothing.
        record_ = nullptr;
        return;
    }
    const bool writing = mode_ != framework::bmRead;
    // A field already modified in this record has its buffer open from an earlier stream, so
    // neither the checks nor a second open run.
    if (!FieldModified()) {
        if (writing) {
            if (field.GetReadOnly()) framework::DatabaseErrorFmt(framework::SFieldReadOnly, {field.GetFieldName()});
            const framework::TDataSetState state = dataSet_.GetState();
            if (state != framework::dsEdit && state != framework::dsInsert) {
                framework::DatabaseError(std::string(framework::SNotEditing));
            }
        }
        const strata::TBlobOpenMode openMode = writing ? strata::bmReadWrite : strata::bmRead;
        const strata::TErrorCode opened = dataSet_.handle_->OpenBlob(fieldNo_, dataSet_.RecordImage(record_), false,
                                                                     openMode, false);
        if (opened != strata::STRATA_NONE) {
            record_ = nullptr;
            DbiError(opened);
        }
    }
    if (mode_ == framework::bmWrite) {
        // Replacing the BLOB, even with nothing, is a change of the field.
        Check(dataSet_.handle_->TruncateBlob(fieldNo_, dataSet_.RecordImage(record_), false, 0));
        written_ = true;
    }
}

TStrataBlobStream::~TStrataBlobStream() {
    if (record_ == nullptr) return;
    try {
        if (written_) {
            // Marked before the check below, so a written stream keeps its buffer open for the
            // post instead of freeing it.
            if (auto* blob = dynamic_cast<framework::TBlobField*>(&field_)) blob->SetModified(true);
        }
        if (!FieldModified()) {
            // What a read opened goes again; a handle some other stream still reads is gone
            // already (the code says so).
            dataSet_.handle_->FreeBlob(fieldNo_, dataSet_.RecordImage(record_), false, false);
        }
        if (written_) dataSet_.FieldChanged(field_);
    } catch (...) {
        // A destructor must not throw; the failure goes to the dataset's exception handling
        // instead.
        dataSet_.InternalHandleException();
    }
}

bool TStrataBlobStream::FieldModified() const {
    const auto* blob = dynamic_cast<const framework::TBlobField*>(&field_);
    return blob != nullptr && blob->GetModified();
}

std::int64_t TStrataBlobStream::BlobSize() const {
    if (record_ == nullptr) return 0;
    std::uint32_t size = 0;
    Check(dataSet_.handle_->GetBlobSize(fieldNo_, dataSet_.RecordImage(record_), false, size));
    return size;
}

std::int64_t TStrataBlobStream::Read(void* buffer, std::int64_t count) {
    // A position past the 32-bit range reads nothing rather than raising as BlobOffset would.
    if (record_ == nullptr || count <= 0 || position_ > MaxBlobOffset) return 0;
    std::uint32_t read = 0;
    const std::span<std::uint8_t> destination(static_cast<std::uint8_t*>(buffer),
                                              static_cast<std::size_t>(std::min(count, MaxBlobOffset)));
    const strata::TErrorCode code =
        dataSet_.handle_->GetBlob(fieldNo_, dataSet_.RecordImage(record_), false, read, destination, BlobOffset(position_));
    // An offset the cursor rejects reads as the end of the stream: 0 bytes, no error.
    if (code == strata::STRATA_INVALIDBLOBOFFSET) return 0;
    if (code != strata::STRATA_NONE && code != strata::STRATA_ENDOFBLOB) DbiError(code);
    position_ += read;
    return read;
}

std::int64_t TStrataBlobStream::Write(const void* buffer, std::int64_t count) {
    if (record_ == nullptr || mode_ == framework::bmRead || count <= 0) return 0;
    // Example: at position 4294967290, writing 10 bytes would end past 4294967295, so it raises
    // before anything is written.
    if (position_ + count > MaxBlobOffset) DbiError(strata::STRATA_INVALIDBLOBLEN);
    const std::span<const std::uint8_t> source(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(count));
    Check(dataSet_.handle_->PutBlob(fieldNo_, dataSet_.RecordImage(record_), false, source, BlobOffset(position_)));
    position_ += count;
    written_ = true;
    return count;
}

std::int64_t TStrataBlobStream::Seek(std::int64_t offset, framework::TSeekOrigin origin) {
    const std::int64_t base = origin == framework::soBeginning ? 0
                              : origin == framework::soCurrent ? position_
                                                               : BlobSize();
    if (base + offset < 0) throw framework::EStreamError(std::string(framework::SSeekError));
    position_ = base + offset;
    return position_;
}

void TStrataBlobStream::Truncate() {
    if (record_ == nullptr || mode_ == framework::bmRead) return;
    // Cuts the BLOB at the current position, so Seek followed by Truncate drops everything after
    // that point.
    Check(dataSet_.handle_->TruncateBlob(fieldNo_, dataSet_.RecordImage(record_), false, BlobOffset(position_)));
    written_ = true;
}

}  // namespace components
