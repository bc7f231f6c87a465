// TStrataDataSet: field definitions from the engine's, and field values in the record buffers:
// data fields in the engine record image (through the cursor's GetField and PutField, so the
// engine's string rule applies), calculated fields in the calculated area, BLOB fields
// through the cursor's BLOB buffers.
#include "components/ComponentErrors.h"
#include "components/StrataBlobStream.h"
#include "components/StrataDataSet.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeMap.h"
#include "framework/data/DatabaseError.h"
#include "support/FieldTypes.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace components {

namespace {

// Byte 252 of a definition: set in memory for a field the dataset does not show (never in a
// stored table).
constexpr std::size_t HiddenFieldFlag = 252 - offsetof(strata::TFieldDefinition, Reserved1);
static_assert(HiddenFieldFlag < sizeof(strata::TFieldDefinition::Reserved1));

// Digits of every BCD field as the framework lists it: the most a packed decimal holds.
constexpr int BcdPrecision = 32;

}  // namespace

// --- Field definitions ---

void TStrataDataSet::InternalInitFieldDefs() { InitFieldDefsFrom(*handle_); }

void TStrataDataSet::InitFieldDefsFrom(const strata::TDataCursor& cursor) {
    GetFieldDefs().Clear();
    for (std::uint16_t position = 1; position <= cursor.GetFieldCount(); ++position) {
        const strata::TFieldDefinition& definition = cursor.GetFieldDefinition(position);
        if (definition.Reserved1[HiddenFieldFlag] != 0) continue;
        AddFieldDefinition(definition, definition.Required != 0, position);
    }
}

void TStrataDataSet::AddFieldDefinition(const strata::TFieldDefinition& definition, bool required, int fieldNo) {
    const std::optional<framework::TFieldType> type =
        strata::GetFrameworkFieldType(definition.DataType, definition.SubType);
    if (!type) return;
    const std::string original = definition.FieldName.Get();
    std::string name = original;
    for (int counter = 1; GetFieldDefs().IndexOf(name) >= 0; ++counter) {
        name = framework::FormatMessage("%s_%d", {original, std::to_string(counter)});
    }
    framework::TFieldDef added{.Name = std::move(name), .DataType = *type, .Required = required, .FieldNo = fieldNo};
    switch (definition.DataType) {
        case strata::dtString:
        case strata::dtBytes:
        case strata::dtVarBytes:
            added.Size = definition.Size;
            break;
        case strata::dtBcd:
            added.Precision = BcdPrecision;
            added.Size = definition.Decimals;
            break;
        default:
            break;
    }
    GetFieldDefs().Add(std::move(added));
}

// --- Reading values ---

bool TStrataDataSet::GetFieldData(int fieldNo, void* buffer) const {
    const framework::TRecordBuffer record = GetStateBuffer();
    if (record == nullptr) return false;
    bool blank = true;
    std::span<std::uint8_t> destination;
    if (buffer != nullptr) {
        destination = {static_cast<std::uint8_t*>(buffer),
                       handle_->GetFieldDefinition(static_cast<std::uint16_t>(fieldNo)).PhysicalSize};
    }
    handle_->GetField(static_cast<std::uint16_t>(fieldNo), RecordImage(record), blank, destination);
    return !blank;
}

bool TStrataDataSet::GetFieldData(const framework::TField& field, void* buffer) const {
    if (field.GetFieldNo() > 0) {
        if (buffer == nullptr || GetStateBuffer() == nullptr) return GetFieldData(field.GetFieldNo(), nullptr);
        // The engine delivers its own width; the field object takes its data size of it. Binding
        // made a string field's size the table's, so most fields take the value where it lands.
        const auto width = handle_->GetFieldDefinition(static_cast<std::uint16_t>(field.GetFieldNo())).PhysicalSize;
        if (static_cast<std::size_t>(field.GetDataSize()) >= width) return GetFieldData(field.GetFieldNo(), buffer);
        std::vector<std::uint8_t> value(width);
        if (!GetFieldData(field.GetFieldNo(), value.data())) return false;
        std::memcpy(buffer, value.data(), std::min<std::size_t>(value.size(), field.GetDataSize()));
        return true;
    }
    // dsFilter too: Lookup reads the calculated fields it computed in the temporary buffer.
    const framework::TDataSetState state = GetState();
    if (state != framework::dsBrowse && !framework::IsEditing(state) && state != framework::dsCalcFields &&
        state != framework::dsFilter) {
        return false;
    }
    const framework::TRecordBuffer record = GetStateBuffer();
    if (record == nullptr) return false;
    const char* slot = record + recordSize_ + field.GetOffset();
    if (slot[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<std::size_t>(field.GetDataSize()));
    return true;
}

// --- Writing values ---

void TStrataDataSet::SetFieldData(framework::TField& field, const void* buffer) {
    const framework::TDataSetState state = GetState();
    const bool writable = framework::IsEditing(state) || state == framework::dsSetKey || state == framework::dsCalcFields ||
                          state == framework::dsFilter || state == framework::dsNewValue ||
                          state == framework::dsInternalCalc;
    const framework::TRecordBuffer record = GetStateBuffer();
    if (!writable || record == nullptr) framework::DatabaseError(std::string(framework::SNotEditing));

    if (field.GetFieldNo() < 1) {
        char* slot = record + recordSize_ + field.GetOffset();
        slot[0] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr) std::memcpy(slot + 1, buffer, static_cast<std::size_t>(field.GetDataSize()));
    } else {
        if (state == framework::dsCalcFields) framework::DatabaseError(std::string(framework::SNotEditing));
        if (field.GetReadOnly() && state != framework::dsSetKey && state != framework::dsFilter) {
            framework::DatabaseErrorFmt(framework::SFieldReadOnly, {field.GetFieldName()});
        }
        field.Validate(buffer);
        const auto fieldNo = static_cast<std::uint16_t>(field.GetFieldNo());
        if (strata::IsBlobField(handle_->GetFieldDefinition(fieldNo))) {
            // A BLOB has no data of its own: setting it means clearing it.
            ClearBlobField(field, RecordImage(record));
        } else {
            std::span<const std::uint8_t> source;
            if (buffer != nullptr) {
                source = {static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(field.GetDataSize())};
            }
            handle_->PutField(fieldNo, RecordImage(record), false, false, source);
        }
    }
    if (state != framework::dsCalcFields && state != framework::dsFilter && state != framework::dsNewValue) {
        FieldChanged(field);
    }
}

void TStrataDataSet::ClearBlobField(framework::TField& field, std::span<std::uint8_t> record) {
    // Nulling the slot alone would drop the reference: the stored chain would stay allocated,
    // and a buffer written in this record would stay open with no slot naming it.
    const auto fieldNo = static_cast<std::uint16_t>(field.GetFieldNo());
    Check(handle_->OpenBlob(fieldNo, record, false, strata::bmReadWrite, false));
    Check(handle_->TruncateBlob(fieldNo, record, false, 0));
    // The open buffer is the field's until the record's change ends (CloseBlob).
    if (auto* blob = dynamic_cast<framework::TBlobField*>(&field)) blob->SetModified(true);
}

// --- BLOBs ---

std::unique_ptr<framework::TStream> TStrataDataSet::CreateBlobStream(framework::TField& field,
                                                                     framework::TBlobStreamMode mode) {
    return std::make_unique<TStrataBlobStream>(*this, field, mode);
}

std::int64_t TStrataDataSet::GetBlobFieldData(int fieldNo, std::vector<char>& data) {
    const framework::TRecordBuffer buffer = ActiveBuffer();
    if (handle_ == nullptr || buffer == nullptr) return 0;
    const auto number = static_cast<std::uint16_t>(fieldNo);
    const std::span<std::uint8_t> record = RecordImage(buffer);
    // A BLOB written in this record is open already and stays open for its field.
    const bool wasOpen = handle_->ValidBlobHandle(number, record, false);
    const strata::TErrorCode opened = handle_->OpenBlob(number, record, false, strata::bmRead, false);
    if (opened != strata::STRATA_NONE) {
        if (GetState() != framework::dsBlockRead) DbiError(opened);
        return 0;
    }
    std::uint32_t size = 0;
    strata::TErrorCode code = handle_->GetBlobSize(number, record, false, size);
    if (code == strata::STRATA_NONE && size > 0) {
        // Room to spare, so that the next, slightly larger BLOB fits too.
        if (data.size() < size) data.resize(size + size / 4);
        std::uint32_t read = 0;
        code = handle_->GetBlob(number, record, false, read,
                                {reinterpret_cast<std::uint8_t*>(data.data()), static_cast<std::size_t>(size)}, 0);
    }
    if (!wasOpen) handle_->FreeBlob(number, record, false, false);
    return code == strata::STRATA_NONE ? size : 0;
}

void TStrataDataSet::CloseBlob(framework::TField& field) {
    const framework::TRecordBuffer buffer = ActiveBuffer();
    if (handle_ == nullptr || buffer == nullptr || field.GetFieldNo() < 1) return;
    // After a post the record holds the stored BLOB and the cursor freed the buffer already:
    // the code says so, and there is nothing left to do.
    handle_->FreeBlob(static_cast<std::uint16_t>(field.GetFieldNo()), RecordImage(buffer), false, false);
}

}  // namespace components
