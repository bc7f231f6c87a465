// The record format's field access on record images: which definition a field number or name means,
// and reading and writing one field's stored bytes.
//
// Invariants: a write touches only its own field's bytes (the auto-increment field's are
// the record ID's); an image shorter than RecordSize or a source or destination shorter than
// the value it carries is refused (std::invalid_argument) before any byte is written.
// The logical definitions are the physical ones in the same order: a field mapping of a
// restructure or a query result set does not exist yet, so numbers go by position and no
// field is calculated (every write goes through whatever the engine flag says).
#include "engine/cursor/CursorRecordFormat.h"

#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeTraits.h"
#include "engine/format/FieldValues.h"
#include "engine/format/LittleEndian.h"
#include "engine/format/RecordLayout.h"
#include "engine/record/DataFile.h"
#include "engine/session/DataDirectory.h"
#include "engine/table/DataTable.h"
#include "support/FieldTypes.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace strata {

namespace {

// A BLOB field's slot carries its reference in the first 4 value bytes.
constexpr std::size_t BlobReferenceSize = sizeof(std::int32_t);
constexpr std::size_t BooleanSize = sizeof(std::uint16_t);

// The bytes of a value as GetField delivers and PutField takes them.
std::size_t DeliveredSize(const TFieldDefinition& definition) {
    return IsBlobField(definition) ? BlobReferenceSize : definition.PhysicalSize;
}

void RequireSize(std::size_t available, std::size_t needed, const char* what) {
    if (available < needed) throw std::invalid_argument(what);
}

}  // namespace

void TCursorRecordFormat::CheckRecordImage(std::span<const std::uint8_t> record) const {
    RequireSize(record.size(), std::max<std::size_t>(RecordSize, RecordHeaderSize),
                "record image smaller than the record");
}

// --- Loading ---

void TCursorRecordFormat::Load(const TDataFile& dataFile, const std::string& tableName) {
    DataFile = &dataFile;
    LanguageID = dataFile.GetLanguageID();
    SortID = dataFile.GetSortID();
    FieldCount = dataFile.GetFieldCount();
    RecordSize = dataFile.GetRecordSize();
    FieldDefinitions.assign(FieldCount, TFieldDefinition{});
    HasAutoIncField = HasValidityChecks = HasDefaultValues = false;
    for (std::uint16_t position = 1; position <= FieldCount; ++position) {
        TFieldDefinition& field = FieldDefinitions[position - 1u];
        dataFile.GetFieldDefinitionByPos(position, field);
        HasAutoIncField = HasAutoIncField || IsAutoIncrementField(field);
        HasValidityChecks = HasValidityChecks || field.Required != 0 || field.MinValue.Length() > 0 ||
                            field.MaxValue.Length() > 0;
        HasDefaultValues = HasDefaultValues || field.DefaultValue.Length() > 0;
        field.SourceName.Set(tableName + "." + field.FieldName.Get());
        field.SourceFieldNumber = static_cast<std::int16_t>(position);
        field.Position = position;
    }
}

void TCursorRecordFormat::Clear() {
    DataFile = nullptr;
    FieldDefinitions.clear();
    FieldCount = RecordSize = LanguageID = SortID = 0;
    HasAutoIncField = HasValidityChecks = HasDefaultValues = false;
}

void TCursorRecordFormat::CheckInvariants(bool loaded) const {
    const auto require = [](bool condition, const char* what) {
        if (!condition) throw std::logic_error(std::string("TCursorRecordFormat: ") + what);
    };
    if (!loaded) {
        require(DataFile == nullptr && FieldDefinitions.empty() && RecordSize == 0, "a closed cursor holds a format");
        return;
    }
    require(DataFile != nullptr, "a loaded format without its data file");
    require(FieldDefinitions.size() == FieldCount, "not one definition copy per field");
    for (std::size_t i = 0; i < FieldDefinitions.size(); ++i)
        require(FieldDefinitions[i].Position == i + 1 && FieldDefinitions[i].SourceFieldNumber == static_cast<std::int16_t>(i + 1),
                "a definition copy out of its position");
}

// --- Field numbering ---

void TCursorRecordFormat::RaisePositionOutOfRange(std::uint16_t position) const {
    RaiseFieldError(STRATA_OUTOFRANGE, std::to_string(position));
}

const TFieldDefinition& TCursorRecordFormat::GetFieldDefinitionByNumber(std::uint16_t fieldNumber) const {
    const auto found = std::find_if(FieldDefinitions.begin(), FieldDefinitions.end(),
                                    [&](const TFieldDefinition& field) { return field.FieldNumber == fieldNumber; });
    if (found == FieldDefinitions.end()) RaiseFieldError(STRATA_OUTOFRANGE, std::to_string(fieldNumber));
    return *found;
}

const TFieldDefinition& TCursorRecordFormat::GetFieldDefinitionByName(const std::string& name) const {
    const std::string wanted = UpperCaseFieldName(name);
    const auto found = std::find_if(FieldDefinitions.begin(), FieldDefinitions.end(), [&](const TFieldDefinition& field) {
        return UpperCaseFieldName(field.FieldName.Get()) == wanted;
    });
    if (found == FieldDefinitions.end()) RaiseFieldError(STRATA_OUTOFRANGE, name);
    return *found;
}

TFieldDefinition TCursorRecordFormat::GetPhysicalFieldDefinition(std::uint16_t fieldNumber) const {
    TFieldDefinition definition;
    if (DataFile == nullptr || !DataFile->GetFieldDefinitionByPos(fieldNumber, definition))
        RaiseFieldError(STRATA_OUTOFRANGE, std::to_string(fieldNumber));
    return definition;
}

bool TCursorRecordFormat::GetPhysicalFieldDefinitionForFieldName(const std::string& name, TFieldDefinition& definition) const {
    const std::int16_t physicalNumber = GetFieldDefinitionByName(name).SourceFieldNumber;
    if (physicalNumber <= 0) return false;
    definition = GetPhysicalFieldDefinition(static_cast<std::uint16_t>(physicalNumber));
    return true;
}

// --- Reading and writing fields ---

void TCursorRecordFormat::GetField(const TFieldDefinition& definition, std::span<const std::uint8_t> record,
                                   bool& isNull, std::span<std::uint8_t> destination) const {
    CheckRecordImage(record);
    isNull = !GetFieldHasValue(record, definition);
    if (destination.empty()) return;
    const std::span<const std::uint8_t> value = GetFieldValueBytes(record, definition).first(DeliveredSize(definition));
    RequireSize(destination.size(), value.size(), "destination smaller than the field's value");
    std::fill(destination.begin(), destination.end(), std::uint8_t{0});
    std::copy(value.begin(), value.end(), destination.begin());
}

void TCursorRecordFormat::PutField(const TFieldDefinition& definition, std::span<std::uint8_t> record, bool blobEmpty,
                                   std::span<const std::uint8_t> source) const {
    CheckRecordImage(record);
    if (source.empty()) {
        // The auto-increment field shows the record ID: there is no null to write.
        if (!IsAutoIncrementField(definition)) SetFieldNull(record, definition);
        return;
    }
    const TValueForm form = FieldTypeTraits(definition.DataType).Form;
    if (form == TValueForm::Text) {
        // Read no further than the field holds: the caller's text need not be terminated.
        const std::size_t length = std::min<std::size_t>(source.size(), definition.Size);
        PutStringValue(record, definition, LanguageID, SortID,
                       std::string_view(reinterpret_cast<const char*>(source.data()), length));
        return;
    }
    if (form == TValueForm::Flag16) {
        RequireSize(source.size(), BooleanSize, "source smaller than the field's value");
        const auto value = source.first(BooleanSize);
        PutIntegerValue(record, definition, std::any_of(value.begin(), value.end(), [](auto b) { return b != 0; }));
        return;
    }
    const std::span<std::uint8_t> value = GetWritableFieldValueBytes(record, definition).first(DeliveredSize(definition));
    RequireSize(source.size(), value.size(), "source smaller than the field's value");
    std::copy_n(source.begin(), value.size(), value.begin());
    if (IsAutoIncrementField(definition)) return;
    bool hasValue = true;
    if (IsBlobField(definition)) {
        // Stored (> 0) has a value, 0 is none, an open handle (< 0) has one unless emptied.
        const std::int32_t reference = LoadLEInt32(value.data());
        hasValue = reference > 0 || (reference < 0 && !blobEmpty);
    }
    SetFieldHasValue(record, definition, hasValue);
}

// --- Records ---

void TCursorRecordFormat::ClearRecord(std::span<std::uint8_t> record) const {
    CheckRecordImage(record);
    std::fill_n(record.begin(), RecordSize, std::uint8_t{0});
}

std::int32_t TCursorRecordFormat::GetRecordID(std::span<const std::uint8_t> record) const {
    CheckRecordImage(record);
    return ReadRecordHeader(record).RecordID;
}

void TCursorRecordFormat::PutRecordID(std::span<std::uint8_t> record, std::int32_t recordID) const {
    CheckRecordImage(record);
    TRecordHeader header = ReadRecordHeader(record);
    header.RecordID = recordID;
    WriteRecordHeader(record, header);
}

std::int32_t TCursorRecordFormat::GetRecordNo(std::span<const std::uint8_t> record) const {
    CheckRecordImage(record);
    return ReadRecordHeader(record).RecordNumber;
}

}  // namespace strata
