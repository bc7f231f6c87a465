// A new record: zeros, then the default value of every field that has one, each converted
// by the field's type and stored as a write of that field stores it (the string rule
// included). The keywords for today and now are read once, so that every field of one new
// record gets the same moment.
#include "engine/cursor/CursorRecordFormat.h"

#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldLiterals.h"
#include "engine/record/DataFile.h"
#include "engine/table/DataTable.h"

namespace strata {

void TCursorRecordFormat::InitRecord(std::span<std::uint8_t> record) const {
    ClearRecord(record);
    if (!HasDefaultValues) return;
    const TLiteralNow now = LocalLiteralNow();
    for (std::uint16_t position = 1; position <= FieldCount; ++position) {
        const TFieldDefinition field = GetPhysicalFieldDefinition(position);
        const std::string text = field.DefaultValue.Get();
        // The record ID comes from the append, never from a default.
        if (text.empty() || IsAutoIncrementField(field)) continue;
        const std::optional<TFieldLiteralValue> value = ParseFieldLiteral(field.DataType, text, now);
        if (!value) RaiseFieldError(STRATA_INVALIDVCHKSTRUCT, field.FieldName.Get());
        PutFieldLiteralValue(record, field, LanguageID, SortID, *value);
    }
}

}  // namespace strata
