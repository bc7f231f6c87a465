// A new record: zeros, then the default value of every field that has one, each converted
// by the field's type and stored as a write of that field stores it (the string rule
// included). The keywords for today and now are read once, so that every field of one new
// record gets the same moment.
#include "engine/cursor/DataCursor.h"

#include "engine/record/FieldValues.h"
#include "engine/table/DataTable.h"
#include "engine/table/FieldDefinitionRules.h"
#include "engine/table/FieldLiterals.h"
#include "support/FieldTypes.h"

#include <type_traits>
#include <variant>

namespace strata {

void TDataCursor::InitRecord(std::span<std::uint8_t> record) const {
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
        std::visit(
            [&]<typename T>(const T& each) {
                if constexpr (std::is_same_v<T, std::int64_t>) {
                    PutIntegerValue(record, field, each);
                } else if constexpr (std::is_same_v<T, double>) {
                    PutFloatValue(record, field, each);
                } else if constexpr (std::is_same_v<T, TBcdRecord>) {
                    PutBytesValue(record, field, each);
                } else if (field.DataType == dtString) {
                    PutStringValue(record, field, LanguageID, SortID, each);
                }  // bytes, BLOBs and the types without literals take no default
            },
            *value);
    }
}

}  // namespace strata
