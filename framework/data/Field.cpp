/*
 * Fields read and write one value of the dataset's record. TField keeps the name, kind, size and
 * dataset, and moves raw bytes through the dataset's GetFieldData and SetFieldData, while each
 * subclass converts between its value and those bytes. A string field holds zero-padded text of at
 * most Size bytes, a date field holds a 32-bit day number, and a BLOB field goes through a stream
 * the dataset creates for it. Changing the name, kind, size or dataset requires an inactive
 * dataset.
 */
#include "framework/data/Field.h"

#include "framework/data/DataSet.h"
#include "framework/data/DatabaseError.h"
#include "framework/data/DateTime.h"
#include "framework/data/Stream.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace framework {

namespace {

// The text a string or BLOB field takes for a value of another kind; nothing for null.
std::optional<std::string> ValueText(const TVariant& value) {
    // Null gives nothing, and callers then clear the field. A truth value becomes "True" or
    // "False", and an integer becomes its decimal text.
    struct TVisitor {
        std::optional<std::string> operator()(std::monostate) const { return std::nullopt; }
        std::optional<std::string> operator()(bool truth) const { return truth ? "True" : "False"; }
        std::optional<std::string> operator()(std::int64_t number) const { return std::to_string(number); }
        std::optional<std::string> operator()(double number) const {
            // The shortest text that reads back as the same number.
            char text[32];
            // Without a precision, std::to_chars writes the shortest round-trip form: 0.1 gives
            // "0.1". 32 bytes hold any double.
            const auto result = std::to_chars(text, text + sizeof text, number);
            return std::string(text, result.ptr);
        }
        std::optional<std::string> operator()(const std::string& text) const { return text; }
    };
    return std::visit(TVisitor{}, value);
}

// A read stream over the field's BLOB. Reading changes nothing, but the dataset's stream
// factory takes any field, the writable kind included.
std::unique_ptr<TStream> OpenForReading(const TBlobField& field) {
    // The const_cast only meets the factory's signature; the stream is opened with bmRead.
    return field.GetDataSet()->CreateBlobStream(const_cast<TBlobField&>(field), bmRead);
}

}  // namespace

// ================= TField =================

TField::TField(TFieldType dataType, int size) : dataType_(dataType), size_(size) {}

// Deregisters so that the dataset keeps no pointer to a destroyed field.
TField::~TField() {
    if (dataSet_ != nullptr) dataSet_->RemoveField(*this);
}

void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // Everything is checked before anything changes: a refusal leaves the field where it was.
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (dataSet != nullptr) {
        dataSet->CheckInactive();
        if (dataSet->FindField(fieldName_) != nullptr) DatabaseErrorFmt(SDuplicateFieldName, {fieldName_});
    }
    // dataSet_ is cleared before AddField, so if AddField throws, the field is left with no
    // dataset rather than naming one that does not list it.
    if (dataSet_ != nullptr) dataSet_->RemoveField(*this);
    dataSet_ = nullptr;
    if (dataSet != nullptr) {
        dataSet->AddField(*this);
        dataSet_ = dataSet;
    }
}

void TField::SetFieldName(std::string name) {
    CheckInactive();
    // A field may keep its own name; only another field of that name is refused. Without a dataset
    // there is no check here, and SetDataSet checks the name when the field joins one.
    if (dataSet_ != nullptr) {
        const TField* other = dataSet_->FindField(name);
        if (other != nullptr && other != this) DatabaseErrorFmt(SDuplicateFieldName, {name});
    }
    fieldName_ = std::move(name);
}

void TField::SetFieldKind(TFieldKind kind) {
    CheckInactive();
    fieldKind_ = kind;
}

void TField::SetSize(int size) {
    CheckInactive();
    size_ = size;
}

// Null is whatever GetData answers false for, which includes a field without a dataset.
bool TField::IsNull() const { return !GetData(nullptr); }

TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }

void TField::SetAsDateTime(TDateTime /*value*/) { AccessError("DateTime"); }

TVariant TField::GetOldValue() const {
    // A closed dataset has no record, old or new.
    if (dataSet_ == nullptr || !dataSet_->GetActive()) return {};
    // oldValues holds the dataset in dsOldValue while GetValue runs, so the subclass's ordinary
    // read yields the record's old value.
    const TDataSet::TTempState oldValues(*dataSet_, dsOldValue);
    return GetValue();
}

void TField::Clear() { SetData(nullptr); }

bool TField::GetData(void* buffer) const { return dataSet_ != nullptr && dataSet_->GetFieldData(*this, buffer); }

void TField::SetData(const void* buffer) {
    if (dataSet_ == nullptr) DatabaseError(std::string(SDataSetClosed));
    dataSet_->SetFieldData(*this, buffer);
}

void TField::Validate(const void* /*buffer*/) {
    if (OnValidate) OnValidate(*this);
}

void TField::Change() {
    if (OnChange) OnChange(*this);
}

void TField::Bind(int fieldNo, int offset) {
    fieldNo_ = fieldNo;
    offset_ = offset;
}

void TField::Unbind() {
    fieldNo_ = 0;
    offset_ = 0;
}

void TField::AccessError(std::string_view typeName) const {
    DatabaseErrorFmt(SFieldAccessError, {fieldName_, typeName});
}

void TField::ValueError() const { DatabaseErrorFmt(SFieldValueError, {fieldName_}); }

void TField::CheckInactive() const {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
}

// ================= TStringField =================

TStringField::TStringField(int size) : TField(ftString, size) {}

std::string TStringField::GetAsString() const {
    // A null field reads as empty text here; GetValue is what tells null apart from an empty
    // string.
    std::vector<char> data(static_cast<std::size_t>(GetDataSize()));
    if (!GetData(data.data())) return {};
    // Up to the zero byte, and never past Size whatever the record holds.
    return std::string(data.data(), strnlen(data.data(), static_cast<std::size_t>(GetSize())));
}

void TStringField::SetAsString(std::string_view text) {
    // Text longer than Size is cut to Size bytes, so Size 5 keeps "Smith" of "Smithson". The
    // zero-filled rest of the buffer ends any shorter text.
    std::vector<char> data(static_cast<std::size_t>(GetDataSize()), '\0');
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(GetSize()));
    std::memcpy(data.data(), text.data(), length);
    SetData(data.data());
}

TDateTime TStringField::GetAsDateTime() const { return StrToDate(GetAsString()); }

void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateToStr(value)); }

TVariant TStringField::GetValue() const {
    if (IsNull()) return {};
    return GetAsString();
}

void TStringField::SetValue(const TVariant& value) {
    const std::optional<std::string> text = ValueText(value);
    if (text) {
        SetAsString(*text);
    } else {
        Clear();
    }
}

// ================= TDateField =================

TDateField::TDateField() : TField(ftDate, 0) {}

std::string TDateField::GetAsString() const {
    if (IsNull()) return {};
    return DateToStr(GetAsDateTime());
}

void TDateField::SetAsString(std::string_view text) {
    if (text.empty()) {
        Clear();
    } else {
        SetAsDateTime(StrToDate(text));
    }
}

TDateTime TDateField::GetAsDateTime() const {
    std::int32_t dayNumber = 0;
    // A null date reads as 0, the value of an empty date.
    if (!GetData(&dayNumber)) return 0;
    return DayNumberToDateTime(dayNumber);
}

void TDateField::SetAsDateTime(TDateTime value) {
    // A value out of range, or NaN, raises "Invalid value for field". Only the day number is
    // stored, so 1.75 stores day 693595 and the time of day is lost.
    const std::optional<std::int32_t> dayNumber = DateTimeToDayNumber(value);
    if (!dayNumber) ValueError();
    SetData(&*dayNumber);
}

TVariant TDateField::GetValue() const {
    if (IsNull()) return {};
    return GetAsDateTime();
}

void TDateField::SetValue(const TVariant& value) {
    if (IsNullValue(value)) {
        Clear();
    } else if (const auto* dateTime = std::get_if<double>(&value)) {
        SetAsDateTime(*dateTime);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        SetAsString(*text);
    } else {
        // A truth value or an integer is no date: only a double carries a TDateTime.
        ValueError();
    }
}

// ================= TBlobField =================

TBlobField::TBlobField(TFieldType dataType) : TField(dataType, 0) {}

std::int64_t TBlobField::GetBlobSize() const {
    if (IsNull()) return 0;
    return OpenForReading(*this)->GetSize();
}

std::string TBlobField::GetAsString() const {
    TMemoryStream bytes;
    SaveToStream(bytes);
    return std::string(bytes.Bytes().begin(), bytes.Bytes().end());
}

void TBlobField::SetAsString(std::string_view bytes) {
    // Empty bytes store null, so afterwards an empty BLOB cannot be told from a null one.
    if (bytes.empty()) {
        Clear();
        return;
    }
    TMemoryStream source(std::vector<char>(bytes.begin(), bytes.end()));
    LoadFromStream(source);
}

TVariant TBlobField::GetValue() const {
    if (IsNull()) return {};
    return GetAsString();
}

void TBlobField::SetValue(const TVariant& value) {
    const std::optional<std::string> bytes = ValueText(value);
    if (bytes) {
        SetAsString(*bytes);
    } else {
        Clear();
    }
}

// The bytes go through the dataset's write stream for this field. Without a dataset this raises
// "Cannot perform this operation on a closed dataset".
void TBlobField::LoadFromStream(TStream& stream) {
    if (GetDataSet() == nullptr) DatabaseError(std::string(SDataSetClosed));
    GetDataSet()->CreateBlobStream(*this, bmWrite)->CopyFrom(stream, 0);
}

void TBlobField::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}

void TBlobField::SaveToStream(TStream& stream) const {
    if (IsNull()) return;
    stream.CopyFrom(*OpenForReading(*this), 0);
}

void TBlobField::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ================= TGraphicField =================

QImage TGraphicField::GetPicture() const {
    // Reads the whole BLOB into memory and lets QImage detect the image format from the bytes.
    // Undecodable bytes raise "Bitmap image is not valid".
    const std::string bytes = GetAsString();
    // No bytes, no picture: a null field and an empty BLOB alike.
    if (bytes.empty()) return {};
    QImage picture;
    if (!picture.loadFromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
        DatabaseError(std::string(SInvalidBitmap));
    }
    return picture;
}

// ================= Default fields =================

std::unique_ptr<TField> CreateFieldOfType(TFieldType type, const std::string& name) {
    std::unique_ptr<TField> field;
    // ftBlob, ftFmtMemo and ftTypedBinary share the plain BLOB class but keep their own type. Any
    // type without a class raises "Field '%s' is of an unknown type", naming the field.
    switch (type) {
        case ftString: field = std::make_unique<TStringField>(); break;
        case ftDate: field = std::make_unique<TDateField>(); break;
        case ftMemo: field = std::make_unique<TMemoField>(); break;
        case ftGraphic: field = std::make_unique<TGraphicField>(); break;
        case ftBlob:
        case ftFmtMemo:
        case ftTypedBinary: field = std::make_unique<TBlobField>(type); break;
        default: DatabaseErrorFmt(SFieldUnknownType, {name});
    }
    // The new field has no dataset yet, so the name is set without a duplicate check.
    field->SetFieldName(name);
    return field;
}

}  // namespace framework
