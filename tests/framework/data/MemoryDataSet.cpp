/*
 * Implements a dataset over an in-memory table for tests. Each stored record is a fixed-layout
 * byte image in rows_ with a growing id. BLOB bytes live in the blobs_ pool, and an image's BLOB
 * slot holds only a pool index. GetRecord copies an image into a record buffer and fills the info
 * area (place, bookmark flag, id). GetFieldData and SetFieldData work on whichever buffer the
 * current state selects, and InternalPost copies the active buffer's field area back into rows_.
 * InternalOpen computes recordSize_ from definitions_, and every offset and buffer size depends on
 * it; the pool only grows, through EncodeRow and TBlobStream.
 */
#include "tests/framework/data/MemoryDataSet.h"

#include "framework/data/DatabaseError.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace framework::testing {

namespace {

// memcpy is used rather than a pointer cast because value slots start one byte after a has-value
// flag, so they are not aligned for int32.
std::int32_t ReadInt(const char* at) {
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void WriteInt(char* at, std::int32_t value) { std::memcpy(at, &value, sizeof value); }

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Null matches only null, and non-string values use TVariant equality. Strings honour
// loCaseInsensitive (byte-wise tolower) and loPartialKey (prefix test): with both options, key
// "ab" matches "ABC".
bool Matches(const TVariant& value, const TVariant& key, TLocateOptions options) {
    if (IsNullValue(key) || IsNullValue(value)) return IsNullValue(key) && IsNullValue(value);
    const auto* text = std::get_if<std::string>(&value);
    const auto* wanted = std::get_if<std::string>(&key);
    if (text == nullptr || wanted == nullptr) return value == key;
    std::string have = options & loCaseInsensitive ? Lower(*text) : *text;
    std::string want = options & loCaseInsensitive ? Lower(*wanted) : *wanted;
    return options & loPartialKey ? have.starts_with(want) : have == want;
}

}  // namespace

// A stream over one BLOB value of the pool. Writing copies the value first, so a cancelled
// change leaves the stored record's BLOB as it was.
class TMemoryDataSet::TBlobStream : public TStream {
public:
    // Without a state buffer the stream stays empty and Read returns 0. Write modes need dsEdit or
    // dsInsert and a writable field. The current value (or an empty one for bmWrite) is then
    // appended to the pool as a new entry, and the slot is repointed to it, so the entry the
    // stored image names is left untouched.
    TBlobStream(TMemoryDataSet& dataSet, TField& field, TBlobStreamMode mode)
        : dataSet_(dataSet), field_(field), mode_(mode), buffer_(dataSet.StateBuffer()) {
        if (buffer_ == nullptr) return;
        char* slot = buffer_ + dataSet_.FieldOffset(field.GetFieldNo());
        if (mode_ != bmRead) {
            TDataSetState state = dataSet_.GetState();
            if (state != dsEdit && state != dsInsert) DatabaseError(std::string(SNotEditing));
            if (field.GetReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {field.GetFieldName()});
            // A zero flag byte means the field is null, so the copy starts empty; any write mode
            // other than bmWrite keeps the existing bytes for editing in place.
            std::string value = slot[0] != 0 ? dataSet_.blobs_[ReadInt(slot + 1)] : std::string();
            if (mode_ == bmWrite) value.clear();
            dataSet_.blobs_.push_back(std::move(value));
            WriteInt(slot + 1, static_cast<std::int32_t>(dataSet_.blobs_.size() - 1));
            slot[0] = 1;
        }
        // In bmRead on a null field value_ stays null, and Read, Write and Truncate then do
        // nothing.
        if (slot[0] != 0) value_ = &dataSet_.blobs_[ReadInt(slot + 1)];
    }

    // Only a stream that wrote or truncated reports a change, and a value left empty marks the
    // field null. Exceptions go to InternalHandleException instead of leaving the destructor.
    ~TBlobStream() override {
        if (!written_) return;
        try {
            char* slot = buffer_ + dataSet_.FieldOffset(field_.GetFieldNo());
            slot[0] = value_->empty() ? 0 : 1;
            static_cast<TBlobField&>(field_).SetModified(true);
            dataSet_.FieldChanged(field_);
        } catch (...) {
            dataSet_.InternalHandleException();
        }
    }

    std::int64_t Read(void* buffer, std::int64_t count) override {
        if (value_ == nullptr) return 0;
        // Seek may move past the end, so the count available is clamped at zero: with size 10 and
        // position 12, Read returns 0.
        std::int64_t available = std::max<std::int64_t>(0, static_cast<std::int64_t>(value_->size()) - position_);
        count = std::min(count, available);
        std::memcpy(buffer, value_->data() + position_, count);
        position_ += count;
        return count;
    }

    std::int64_t Write(const void* buffer, std::int64_t count) override {
        if (value_ == nullptr || mode_ == bmRead) return 0;
        // Writing past the end grows the value; a gap left by seeking beyond the end is filled
        // with zero bytes by resize.
        if (static_cast<std::int64_t>(value_->size()) < position_ + count) value_->resize(position_ + count);
        std::memcpy(value_->data() + position_, buffer, count);
        position_ += count;
        written_ = true;
        return count;
    }

    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        std::int64_t size = value_ != nullptr ? static_cast<std::int64_t>(value_->size()) : 0;
        // Any origin other than soBeginning and soCurrent counts from the end. A negative result
        // is clamped to 0, while a position beyond the size is kept.
        std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size;
        position_ = std::max<std::int64_t>(0, base + offset);
        return position_;
    }

    void Truncate() override {
        if (value_ == nullptr || mode_ == bmRead) return;
        // The value is cut only when the position lies inside it; a position past the end leaves
        // the size unchanged.
        value_->resize(std::min<std::size_t>(value_->size(), position_));
        written_ = true;
    }

private:
    TMemoryDataSet& dataSet_;
    TField& field_;
    TBlobStreamMode mode_;
    TRecordBuffer buffer_;
    std::string* value_ = nullptr;
    std::int64_t position_ = 0;
    bool written_ = false;
};

TMemoryDataSet::~TMemoryDataSet() { Destroying(); }

// --- The table ---

void TMemoryDataSet::DefineField(std::string name, TFieldType type, int size, bool required) {
    // The layout is computed from definitions_ when the dataset opens, so fields are defined only
    // while it is closed.
    CheckInactive();
    definitions_.push_back({std::move(name), type, size, required});
}

std::string TMemoryDataSet::DayValue(std::int32_t dayNumber) {
    std::string bytes(4, '\0');
    WriteInt(bytes.data(), dayNumber);
    return bytes;
}

int TMemoryDataSet::FieldDataSize(int fieldNo) const {
    const TDefinition& definition = definitions_[fieldNo - 1];
    // A string slot holds Size bytes plus a final zero. Every other type, date or BLOB, holds an
    // int32: a day number or a pool index.
    return definition.Type == ftString ? definition.Size + 1 : 4;
}

int TMemoryDataSet::FieldOffset(int fieldNo) const {
    int offset = 0;
    // Each earlier field adds its flag byte plus its data. With a string of Size 10 followed by a
    // date, field 2 starts at 12 and FieldOffset(3) is 17, the record size.
    for (int number = 1; number < fieldNo; ++number) offset += 1 + FieldDataSize(number);
    return offset;
}

std::vector<char> TMemoryDataSet::EncodeRow(const TRow& row) const {
    // Fields without a value stay zero, which means null. Row entries beyond the definitions are
    // ignored, and a short row leaves its later fields null.
    int size = FieldOffset(static_cast<int>(definitions_.size()) + 1);
    std::vector<char> image(size, 0);
    for (std::size_t index = 0; index < definitions_.size() && index < row.size(); ++index) {
        if (!row[index]) continue;
        int fieldNo = static_cast<int>(index) + 1;
        char* slot = image.data() + FieldOffset(fieldNo);
        slot[0] = 1;
        const std::string& value = *row[index];
        TFieldType type = definitions_[index].Type;
        if (type == ftString || type == ftDate) {
            // A string copies at most Size bytes, so the final zero survives (Size 5 with
            // "abcdefg" stores "abcde"); a date copies at most its 4 bytes.
            std::memcpy(slot + 1, value.data(), std::min<std::size_t>(value.size(), FieldDataSize(fieldNo) - (type == ftString)));
        } else {
            // EncodeRow is const but still has to append the BLOB to the pool, hence the
            // const_cast.
            const_cast<TMemoryDataSet*>(this)->blobs_.push_back(value);
            WriteInt(slot + 1, static_cast<std::int32_t>(blobs_.size() - 1));
        }
    }
    return image;
}

// Ids start at 1 and only increase, so the bookmark of a deleted record matches no later record.
void TMemoryDataSet::AddRow(TRow row) { rows_.push_back({nextId_++, EncodeRow(row)}); }

TMemoryDataSet::TRow TMemoryDataSet::StoredRow(int index) const {
    const std::vector<char>& image = rows_.at(index).Image;
    TRow row;
    for (std::size_t field = 0; field < definitions_.size(); ++field) {
        int fieldNo = static_cast<int>(field) + 1;
        const char* slot = image.data() + FieldOffset(fieldNo);
        if (slot[0] == 0) {
            row.emplace_back();
        } else if (definitions_[field].Type == ftString) {
            // strnlen ends the text at the first zero byte or after Size bytes.
            row.emplace_back(std::string(slot + 1, strnlen(slot + 1, definitions_[field].Size)));
        } else if (definitions_[field].Type == ftDate) {
            row.emplace_back(std::string(slot + 1, 4));
        } else {
            row.emplace_back(blobs_[ReadInt(slot + 1)]);
        }
    }
    return row;
}

int TMemoryDataSet::IndexOfId(std::int32_t id) const {
    // The search is linear and returns -1 for an id no longer in the table.
    auto found = std::find_if(rows_.begin(), rows_.end(), [id](const TStoredRecord& row) { return row.Id == id; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

// --- Opening and closing ---

void TMemoryDataSet::OpenCursor(bool infoQuery) {
    Calls.push_back(infoQuery ? "OpenCursor(info)" : "OpenCursor");
    open_ = true;
    // open_ is set before the base OpenCursor and cleared only after the base CloseCursor, so
    // IsCursorOpen answers true during the framework's own open and close work.
    TDataSet::OpenCursor(infoQuery);
}

void TMemoryDataSet::CloseCursor() {
    Calls.push_back("CloseCursor");
    TDataSet::CloseCursor();
    open_ = false;
}

void TMemoryDataSet::InternalOpen() {
    Calls.push_back("InternalOpen");
    GetFieldDefs().SetUpdated(false);
    GetFieldDefs().Update();
    // BufferSize, FieldOffset users and every buffer copy rely on recordSize_, which is computed
    // here; oldImage_ is sized only after the fields are created and bound.
    recordSize_ = FieldOffset(static_cast<int>(definitions_.size()) + 1);
    if (GetDefaultFields()) CreateFields();
    BindFields(true);
    oldImage_.assign(BufferSize(), 0);
    position_ = -1;
}

void TMemoryDataSet::InternalClose() {
    Calls.push_back("InternalClose");
    BindFields(false);
    if (GetDefaultFields()) DestroyFields();
}

void TMemoryDataSet::InternalInitFieldDefs() {
    GetFieldDefs().Clear();
    for (const TDefinition& definition : definitions_) {
        GetFieldDefs().Add(definition.Name, definition.Type, definition.Size, definition.Required);
    }
}

// --- Buffers and records ---

TRecordBuffer TMemoryDataSet::AllocRecordBuffer() { return new char[BufferSize()](); }

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

// Only the field area is zeroed here; ClearCalcFields zeroes the calculated area, and InitRecord
// or GetRecord fill the info area.
void TMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) { std::memset(buffer, 0, recordSize_); }

void TMemoryDataSet::InitRecord(TRecordBuffer buffer) {
    TDataSet::InitRecord(buffer);
    // A new record's place is -1, so GetRecNo answers -1 for it; zeroing oldImage_ makes
    // dsOldValue read every field as null.
    WriteInt(buffer + InfoOffset(), -1);
    std::fill(oldImage_.begin(), oldImage_.end(), 0);
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer buffer) { std::memset(buffer + recordSize_, 0, CalcFieldsSize()); }

TGetResult TMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool /*doCheck*/) {
    int count = static_cast<int>(rows_.size());
    if (mode == gmNext) {
        // The cursor is clamped to [-1, count]: with 3 rows at position 2, gmNext moves to 3 and
        // returns grEOF. A current-record request outside the rows returns grError.
        position_ = std::min(position_ + 1, count);
        if (position_ == count) return grEOF;
    } else if (mode == gmPrior) {
        position_ = std::max(position_ - 1, -1);
        if (position_ == -1) return grBOF;
    } else if (position_ < 0 || position_ >= count) {
        return grError;
    }
    std::memcpy(buffer, rows_[position_].Image.data(), recordSize_);
    // The info area holds the 1-based record number at +0, the flag at +4 and the 4-byte id
    // bookmark at +5.
    WriteInt(buffer + InfoOffset(), position_ + 1);
    SetBookmarkFlag(buffer, bfCurrent);
    // The bookmark is the row's id rather than its index, so it still finds the row after inserts
    // or deletions before it.
    SetBookmarkData(buffer, TBookmark(reinterpret_cast<const char*>(&rows_[position_].Id),
                                      reinterpret_cast<const char*>(&rows_[position_].Id) + 4));
    GetCalcFields(buffer);
    return grOK;
}

void TMemoryDataSet::InternalFirst() { position_ = -1; }

void TMemoryDataSet::InternalLast() { position_ = static_cast<int>(rows_.size()); }

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
    return static_cast<TBookmarkFlag>(buffer[InfoOffset() + 4]);
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    buffer[InfoOffset() + 4] = static_cast<char>(flag);
}

TBookmark TMemoryDataSet::GetBookmarkData(TRecordBuffer buffer) const {
    return TBookmark(buffer + InfoOffset() + 5, buffer + InfoOffset() + 9);
}

void TMemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
    std::memcpy(buffer + InfoOffset() + 5, bookmark.data(), std::min<std::size_t>(bookmark.size(), 4));
}

void TMemoryDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
    // A bookmark that is not 4 bytes, or whose id is gone, leaves the cursor before the first
    // record.
    position_ = bookmark.size() == 4 ? IndexOfId(ReadInt(bookmark.data())) : -1;
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(GetBookmarkData(buffer)); }

bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) {
    return bookmark.size() == 4 && IndexOfId(ReadInt(bookmark.data())) >= 0;
}

int TMemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    // Empty bookmarks equal each other and sort after any non-empty one; non-empty ones compare by
    // current table index, not by id.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
    int left = IndexOfId(ReadInt(a.data()));
    int right = IndexOfId(ReadInt(b.data()));
    return left < right ? -1 : left > right ? 1 : 0;
}

// --- Record numbers ---

int TMemoryDataSet::GetRecNo() const {
    CheckActive();
    TRecordBuffer buffer = GetState() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    // In dsCalcFields the record number comes from the calc buffer's info area; -1 when there is
    // no buffer.
    return buffer != nullptr ? ReadInt(buffer + InfoOffset()) : -1;
}

void TMemoryDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (recNo == GetRecNo()) return;
    DoBeforeScroll();
    // The target is clamped into the table: with 3 rows, SetRecNo(99) goes to the third record.
    position_ = std::clamp(recNo - 1, 0, static_cast<int>(rows_.size()) - 1);
    Resync(rmCenter);
    DoAfterScroll();
}

int TMemoryDataSet::GetRecordCount() const {
    CheckActive();
    return static_cast<int>(rows_.size());
}

// --- Changing ---

void TMemoryDataSet::InternalEdit() {
    Calls.push_back("InternalEdit");
    // The whole buffer, including the calculated and info areas, is saved for dsOldValue reads.
    std::memcpy(oldImage_.data(), ActiveBuffer(), BufferSize());
}

void TMemoryDataSet::InternalPost() {
    Calls.push_back("InternalPost");
    // The configured failure is raised after the base checks and before rows_ is touched, so a
    // failed post changes no stored record.
    TDataSet::InternalPost();
    if (!postFailure_.empty()) DatabaseError(postFailure_);
    std::vector<char> image(ActiveBuffer(), ActiveBuffer() + recordSize_);
    if (GetState() == dsEdit) {
        // An edit finds its row again by the bookmark id and replaces its field area; an insert is
        // appended at the end whatever the cursor's place.
        position_ = IndexOfId(ReadInt(GetBookmarkData(ActiveBuffer()).data()));
        rows_[position_].Image = std::move(image);
    } else {
        rows_.push_back({nextId_++, std::move(image)});
        position_ = static_cast<int>(rows_.size()) - 1;
    }
}

void TMemoryDataSet::InternalCancel() { Calls.push_back("InternalCancel"); }

void TMemoryDataSet::InternalDelete() {
    Calls.push_back("InternalDelete");
    int index = IndexOfId(ReadInt(GetBookmarkData(ActiveBuffer()).data()));
    rows_.erase(rows_.begin() + index);
    // The cursor keeps the index, which now names the following record, or the count when the last
    // row was deleted.
    position_ = index;
}

void TMemoryDataSet::InternalRefresh() { Calls.push_back("InternalRefresh"); }

// --- Fields ---

TRecordBuffer TMemoryDataSet::StateBuffer() const {
    // States not listed get no buffer, so GetFieldData answers false and a BLOB stream stays
    // empty.
    switch (GetState()) {
        case dsBrowse:
        case dsEdit:
        case dsInsert:
        case dsNewValue:
            return ActiveBuffer();
        case dsCalcFields:
            return CalcBuffer();
        case dsFilter:
            return TempBuffer();
        case dsOldValue:
            return oldImage_.data();
        default:
            return nullptr;
    }
}

bool TMemoryDataSet::GetFieldData(const TField& field, void* buffer) const {
    TRecordBuffer record = StateBuffer();
    if (record == nullptr) return false;
    // A field number below 1 marks a calculated field, stored after recordSize_ at its own offset
    // behind its own flag byte.
    const char* slot = field.GetFieldNo() > 0 ? record + FieldOffset(field.GetFieldNo()) : record + recordSize_ + field.GetOffset();
    if (slot[0] == 0) return false;
    // A null buffer asks only whether the field has a value.
    if (buffer != nullptr) std::memcpy(buffer, slot + 1, field.GetDataSize());
    return true;
}

void TMemoryDataSet::SetFieldData(TField& field, const void* buffer) {
    TDataSetState state = GetState();
    if (state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsFilter && state != dsNewValue) {
        DatabaseError(std::string(SNotEditing));
    }
    TRecordBuffer record = StateBuffer();
    // Calculated fields may be set in any of the accepted states; data fields are refused in
    // dsCalcFields, and read-only ones are refused outside dsFilter.
    if (field.GetFieldNo() < 1) {
        char* slot = record + recordSize_ + field.GetOffset();
        slot[0] = buffer != nullptr;
        if (buffer != nullptr) std::memcpy(slot + 1, buffer, field.GetDataSize());
        return;
    }
    if (state == dsCalcFields) DatabaseError(std::string(SNotEditing));
    if (field.GetReadOnly() && state != dsFilter) DatabaseErrorFmt(SFieldReadOnly, {field.GetFieldName()});
    field.Validate(buffer);
    char* slot = record + FieldOffset(field.GetFieldNo());
    int size = FieldDataSize(field.GetFieldNo());
    slot[0] = buffer != nullptr;
    // Clearing first keeps a shorter string from leaving the tail of the old text behind.
    std::memset(slot + 1, 0, size);
    if (buffer != nullptr && field.GetDataType() == ftString) {
        // strnlen caps the copy at Size bytes: with Size 3, "abcd" stores "abc" and the final zero
        // remains.
        std::memcpy(slot + 1, buffer, strnlen(static_cast<const char*>(buffer), size - 1));
    } else if (buffer != nullptr && field.GetDataType() == ftDate) {
        std::memcpy(slot + 1, buffer, size);
    }
    // In dsFilter and dsNewValue the value is stored without raising FieldChanged.
    if (state != dsFilter && state != dsNewValue) FieldChanged(field);
}

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
    return std::make_unique<TBlobStream>(*this, field, mode);
}

// --- Searching ---

bool TMemoryDataSet::Locate(std::string_view keyFields, const std::vector<TVariant>& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> fields = GetFieldList(keyFields);
    DoBeforeScroll();
    CursorPosChanged();
    // In dsFilter StateBuffer returns TempBuffer, so GetValue on each key field reads the row
    // image just copied there. The state is restored on both the normal and the exception path.
    TDataSetState old = SetTempState(dsFilter);
    int found = -1;
    try {
        for (int index = 0; index < static_cast<int>(rows_.size()) && found < 0; ++index) {
            std::memcpy(TempBuffer(), rows_[index].Image.data(), recordSize_);
            bool all = true;
            for (std::size_t field = 0; field < fields.size() && all; ++field) {
                // A key field with no matching entry in keyValues is compared against a
                // default-constructed TVariant.
                all = Matches(fields[field]->GetValue(), field < keyValues.size() ? keyValues[field] : TVariant(), options);
            }
            if (all) found = index;
        }
    } catch (...) {
        RestoreState(old);
        throw;
    }
    RestoreState(old);
    // The cursor moves only when a row matched; the first match in table order wins.
    if (found < 0) return false;
    position_ = found;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

}  // namespace framework::testing
