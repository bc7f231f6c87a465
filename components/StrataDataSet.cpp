// TStrataDataSet: opening and closing, record buffers, reading and moving, editing and
// bookmarks. Field values and definitions are in StrataDataSetFields.cpp, Locate and Lookup in
// StrataDataSetLocate.cpp.
#include "components/StrataDataSet.h"

#include "components/ComponentErrors.h"
#include "engine/table/DataTable.h"
#include "framework/data/DatabaseError.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace components {

using framework::TBookmark;
using framework::TRecordBuffer;

TStrataDataSet::TStrataDataSet(QObject* owner) : TDataSet(owner) {}

// A concrete dataset has closed itself (Destroying); a cursor left by a failed close goes
// with handle_.
TStrataDataSet::~TStrataDataSet() = default;

// --- Opening and closing ---

void TStrataDataSet::OpenCursor(bool infoQuery) {
    handle_ = CreateHandle();
    if (handle_ == nullptr) framework::DatabaseError(std::string(SHandleError));
    TDataSet::OpenCursor(infoQuery);
}

// The framework's close runs first, then the cursor is destroyed. If the framework's close raises,
// the cursor is still destroyed, and the framework's exception is the one passed on.
void TStrataDataSet::CloseCursor() {
    try {
        TDataSet::CloseCursor();
    } catch (...) {
        // The cursor goes all the same; the first failure is the one to report.
        try {
            DestroyHandle();
        } catch (...) {
        }
        // Rethrows the framework's exception; any exception from DestroyHandle was swallowed just
        // above.
        throw;
    }
    DestroyHandle();
}

void TStrataDataSet::DestroyHandle() {
    // Moving the pointer out first leaves handle_ null even when CloseCursor(false) raises, and
    // the local unique_ptr frees the cursor as the exception unwinds.
    std::unique_ptr<strata::TDataCursor> cursor = std::move(handle_);
    // Freed also when closing fails (its destructor closes what is left).
    if (cursor != nullptr) cursor->CloseCursor(false);
}

// The order matters here. R must be known before the field definitions and offsets are used, and
// the bookmark size is read only after PrepareCursor. The old record buffer is sized last because
// RecordBufferSize needs both. For example, R=100, 20 calculated bytes and a 12-byte bookmark give
// I=120, B=128 and 140-byte buffers.
void TStrataDataSet::InternalOpen() {
    recordSize_ = handle_->GetRecordSize();
    canModify_ = !handle_->GetReadOnly();
    // Marking the definitions as not updated makes Update build them again from this cursor rather
    // than keep those of an earlier open.
    GetFieldDefs().SetUpdated(false);
    GetFieldDefs().Update();
    if (GetDefaultFields()) CreateFields();
    BindFields(true);
    for (int index = 0; index < GetFieldCount(); ++index) {
        framework::TField& field = Fields(index);
        // Field numbers below 1 belong to fields with no engine definition, so there is no label
        // or origin to take.
        if (field.GetFieldNo() < 1) continue;
        const strata::TFieldDefinition& definition = handle_->GetFieldDefinition(field.GetFieldNo());
        if (autoDisplayLabels_ && !definition.FieldDescription.Get().empty()) {
            field.SetDisplayLabel(definition.FieldDescription.Get());
        }
        field.SetOrigin(definition.SourceName.Get());
    }
    // The cursor stands before the first record, so a first gmNext read returns record one.
    handle_->SetToBegin();
    PrepareCursor();
    // In the order the subclass chose: a bookmark is a key of its index.
    bookmarkSize_ = handle_->GetBookmarkSize();
    oldRecord_.assign(RecordBufferSize(), 0);
}

void TStrataDataSet::InternalClose() {
    // Only the fields and buffers go here; the cursor itself is destroyed later, in CloseCursor.
    oldRecord_.clear();
    BindFields(false);
    if (GetDefaultFields()) DestroyFields();
    canModify_ = false;
}

// --- Record buffers ---

std::span<std::uint8_t> TStrataDataSet::RecordImage(TRecordBuffer buffer) const {
    // The span covers only the R engine bytes, so engine calls never touch the calculated area,
    // the record number, the flag or the bookmark.
    return {reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(recordSize_)};
}

std::int32_t TStrataDataSet::ReadRecordNumber(TRecordBuffer buffer) const {
    std::int32_t recordNumber;
    // memcpy is used because I = R + calculated size can be any number, so the int32 may be
    // unaligned.
    std::memcpy(&recordNumber, buffer + InfoOffset(), sizeof recordNumber);
    return recordNumber;
}

void TStrataDataSet::WriteRecordNumber(TRecordBuffer buffer, std::int32_t recordNumber) const {
    std::memcpy(buffer + InfoOffset(), &recordNumber, sizeof recordNumber);
}

// The trailing () zero-fills the buffer, so the spare bytes and the calculated has-value bytes
// start at 0.
TRecordBuffer TStrataDataSet::AllocRecordBuffer() { return new char[RecordBufferSize()](); }

void TStrataDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

void TStrataDataSet::InternalInitRecord(TRecordBuffer buffer) { handle_->InitRecord(RecordImage(buffer)); }

void TStrataDataSet::InitRecord(TRecordBuffer buffer) {
    // The base init comes first; then record number -1 and bfInserted mark the buffer as not
    // stored, so GetCurrentRecord refuses it and RecNo reads -1.
    TDataSet::InitRecord(buffer);
    WriteRecordNumber(buffer, -1);
    SetBookmarkFlag(buffer, framework::bfInserted);
}

void TStrataDataSet::ClearCalcFields(TRecordBuffer buffer) {
    // Only R..I-1 is cleared; the record number, flag and bookmark stay.
    std::memset(buffer + recordSize_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

TRecordBuffer TStrataDataSet::GetStateBuffer() const {
    switch (GetState()) {
        case framework::dsBrowse:
        case framework::dsEdit:
        case framework::dsInsert:
        case framework::dsNewValue:
            return ActiveBuffer();
        case framework::dsCalcFields:
            return CalcBuffer();
        case framework::dsFilter:
            return TempBuffer();
        case framework::dsOldValue:
            // oldRecord_ is assigned RecordBufferSize bytes at open, so it has the same layout as
            // a record buffer. It is empty only while closed.
            return oldRecord_.empty() ? nullptr : oldRecord_.data();
        default:
            // No key buffers and no block reads here: nothing to read or write.
            return nullptr;
    }
}

// --- Reading and moving ---

framework::TGetResult TStrataDataSet::GetRecord(TRecordBuffer buffer, framework::TGetMode mode, bool doCheck) {
    // A closed dataset raises the closed-dataset error rather than reading through a null cursor.
    if (handle_ == nullptr) framework::DatabaseError(std::string(framework::SDataSetClosed));
    const std::span<std::uint8_t> image = RecordImage(buffer);
    strata::TErrorCode code;
    switch (mode) {
        case framework::gmNext: code = handle_->GetNextRecord(image); break;
        case framework::gmPrior: code = handle_->GetPriorRecord(image); break;
        default: code = handle_->GetCurrentRecord(image); break;
    }
    // On success the info block is filled in. The record number is written before GetCalcFields,
    // so calculation already sees this record's number in the buffer. The bookmark is taken last,
    // into B..B+size-1.
    if (code == strata::STRATA_NONE) {
        SetBookmarkFlag(buffer, framework::bfCurrent);
        WriteRecordNumber(buffer, handle_->GetRecordNumber());
        std::memset(buffer + InfoOffset() + 5, 0, 3);
        GetCalcFields(buffer);
        handle_->GetBookmark({reinterpret_cast<std::uint8_t*>(buffer) + BookmarkOffset(),
                              static_cast<std::size_t>(bookmarkSize_)});
        return framework::grOK;
    }
    // BOF and EOF are ordinary ends of a move and are never raised. Any other code raises only
    // with doCheck; otherwise it returns grError.
    if (code == strata::STRATA_BOF) return framework::grBOF;
    if (code == strata::STRATA_EOF) return framework::grEOF;
    if (doCheck) DbiError(code);
    return framework::grError;
}

bool TStrataDataSet::GetCurrentRecord(TRecordBuffer buffer) {
    // Only a stored record (bfCurrent) can be read again. UpdateCursorPos first puts the engine
    // cursor on the active record, so the read is of that record and not of wherever the cursor
    // last stood.
    if (handle_ == nullptr || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != framework::bfCurrent) return false;
    UpdateCursorPos();
    return handle_->GetCurrentRecord(RecordImage(buffer)) == strata::STRATA_NONE;
}

void TStrataDataSet::InternalFirst() { handle_->SetToBegin(); }

void TStrataDataSet::InternalLast() { handle_->SetToEnd(); }

int TStrataDataSet::GetRecordCount() const {
    CheckActive();
    // CheckActive raises on a closed dataset; the null test only guards the call.
    return handle_ != nullptr ? handle_->GetRecordCount() : 0;
}

int TStrataDataSet::GetRecNo() const {
    CheckActive();
    // During calculation the record being computed is the calculation buffer, not the active one.
    // An inserted record reads -1, from InitRecord.
    const TRecordBuffer buffer = GetState() == framework::dsCalcFields ? CalcBuffer() : ActiveBuffer();
    return buffer != nullptr ? ReadRecordNumber(buffer) : -1;
}

void TStrataDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    // A record number equal to the current one returns without any scroll events.
    if (recNo == GetRecNo()) return;
    DoBeforeScroll();
    handle_->SetToRecordNumber(recNo);
    // CursorPosChanged tells the framework the engine cursor moved on its own, and
    // Resync(rmCenter) rebuilds the buffer ring around the new record.
    CursorPosChanged();
    Resync(framework::rmCenter);
    DoAfterScroll();
}

// With engine filters active the dataset reports itself as not sequenced.
bool TStrataDataSet::IsSequenced() const { return handle_ != nullptr && !handle_->GetFiltersActive(); }

void TStrataDataSet::InternalRefresh() { handle_->Refresh(); }

void TStrataDataSet::FlushBuffers() {
    CheckActive();
    strata::TDataTable* table = handle_->GetTable();
    // Only an exclusive table keeps written changes in its caches; a transaction keeps them
    // until its commit.
    try {
        if (table->GetExclusive() && !table->GetInTransaction())
            table->FlushBuffers(false, false, false, false, false);
        table->FlushOSBuffers();
    } catch (...) {
        // The table is back as its files were before the changes: show that, not the changes.
        if (GetState() == framework::dsBrowse) {
            try {
                // Refresh happens only in browse, so a pending edit or insert is not thrown away.
                // A failing refresh is ignored.
                Refresh();
            } catch (...) {  // the failed flush is the error to report
            }
        }
        throw;
    }
}

// --- Editing ---

bool TStrataDataSet::CanModify() const { return canModify_; }

void TStrataDataSet::InternalEdit() {
    const TRecordBuffer buffer = ActiveBuffer();
    // Check raises before the copy when the read fails, so oldRecord_ is left unchanged. The whole
    // buffer is copied, calculated area and bookmark included, so dsOldValue reads the record as
    // editing began.
    Check(handle_->GetCurrentRecord(RecordImage(buffer), true));
    std::memcpy(oldRecord_.data(), buffer, oldRecord_.size());
}

void TStrataDataSet::DoOnNewRecord() {
    const TRecordBuffer buffer = ActiveBuffer();
    // The old record is cleared first, so the old values of a new record read blank unless a clone
    // succeeds.
    std::fill(oldRecord_.begin(), oldRecord_.end(), 0);
    // Standing before the first or after the last record, there is nothing to copy.
    const bool onRecord = !handle_->GetAtBOF() && !handle_->GetAtEOF();
    // Only the R engine bytes are cloned into the old record. The base DoOnNewRecord runs after
    // the clone, so its handler already sees the copied values.
    if (copyOnAppend_ && onRecord && handle_->CloneCurrentRecord(RecordImage(buffer)) == strata::STRATA_NONE) {
        std::memcpy(oldRecord_.data(), buffer, static_cast<std::size_t>(recordSize_));
    }
    TDataSet::DoOnNewRecord();
}

void TStrataDataSet::InternalPost() {
    TDataSet::InternalPost();
    const std::span<std::uint8_t> image = RecordImage(ActiveBuffer());
    // Edit rewrites the current record in place; any other posting state appends the active
    // record.
    if (GetState() == framework::dsEdit) {
        handle_->ModifyRecord(image, true, true);
    } else {
        handle_->AppendRecord(image, true);
    }
}

void TStrataDataSet::InternalCancel() {
    // Only an edit has an engine record change to cancel; an insert was never written.
    if (GetState() == framework::dsEdit) handle_->CancelRecord();
    // The engine's own copies (a cloned record's BLOBs); the fields' BLOBs go with CloseBlob.
    handle_->FreeAllBlobs(false);
}

// The engine deletes the record held in the active buffer's image.
void TStrataDataSet::InternalDelete() { handle_->DeleteRecord(RecordImage(ActiveBuffer()), true); }

// --- Bookmarks ---

framework::TBookmarkFlag TStrataDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
    // The flag is the single byte at I+4.
    return static_cast<framework::TBookmarkFlag>(buffer[InfoOffset() + 4]);
}

void TStrataDataSet::SetBookmarkFlag(TRecordBuffer buffer, framework::TBookmarkFlag flag) {
    buffer[InfoOffset() + 4] = static_cast<char>(flag);
}

TBookmark TStrataDataSet::GetBookmarkData(TRecordBuffer buffer) const {
    const char* start = buffer + BookmarkOffset();
    return TBookmark(start, start + bookmarkSize_);
}

void TStrataDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
    char* start = buffer + BookmarkOffset();
    // A shorter bookmark is zero-padded and a longer one cut. With a bookmark size of 12, an
    // 8-byte bookmark copies 8 bytes and zeroes 4.
    const std::size_t size = std::min(bookmark.size(), static_cast<std::size_t>(bookmarkSize_));
    std::memcpy(start, bookmark.data(), size);
    std::memset(start + size, 0, static_cast<std::size_t>(bookmarkSize_) - size);
}

void TStrataDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
    // A bookmark of the wrong length fails without calling the engine.
    const bool found = bookmark.size() == static_cast<std::size_t>(bookmarkSize_) &&
                       handle_->SetToBookmark({reinterpret_cast<const std::uint8_t*>(bookmark.data()), bookmark.size()});
    // The engine stands on a neighbour of a record that is gone: that is not the one asked for.
    if (!found) {
        // The framework is told the cursor moved before raising, because the engine may already
        // stand on a neighbouring record.
        CursorPosChanged();
        framework::DatabaseError(std::string(framework::SBookmarkNotFound));
    }
}

void TStrataDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    // The result is ignored, so the cursor may end up on a neighbour, as the header states.
    handle_->SetToBookmark(
        {reinterpret_cast<const std::uint8_t*>(buffer) + BookmarkOffset(), static_cast<std::size_t>(bookmarkSize_)});
}

int TStrataDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    // An empty bookmark sorts after any non-empty one: an empty a with a non-empty b gives 1; two
    // empty bookmarks give 0. Without a cursor, any two bookmarks compare equal.
    if (a.empty() || b.empty()) return a.empty() && b.empty() ? 0 : a.empty() ? 1 : -1;
    if (handle_ == nullptr) return 0;
    return handle_->CompareBookmarks({reinterpret_cast<const std::uint8_t*>(a.data()), a.size()},
                                     {reinterpret_cast<const std::uint8_t*>(b.data()), b.size()});
}

bool TStrataDataSet::BookmarkValid(const TBookmark& bookmark) {
    // This is called first because SetToBookmark below moves the engine cursor, whatever the
    // answer.
    CursorPosChanged();
    if (handle_ == nullptr || bookmark.size() != static_cast<std::size_t>(bookmarkSize_)) return false;
    return handle_->SetToBookmark({reinterpret_cast<const std::uint8_t*>(bookmark.data()), bookmark.size()});
}

}  // namespace components
