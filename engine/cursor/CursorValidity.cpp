// Validation of a record image before it is written: required fields and the minimum and
// maximum of each field, as the table's definitions give them.
//
// Limits are checked on the stored bytes whether the field is null or not, so a null number
// meets its limits as 0 and a null string as the empty string: a field with a minimum above
// 0 cannot stay empty. Strings compare in the table's language (accents ignored, case
// significant); every other ordered type compares its values in the field's own unit.
#include "engine/cursor/CursorRecordFormat.h"

#include "engine/format/FieldLiterals.h"
#include "engine/format/FieldTypeTraits.h"
#include "engine/format/FieldValues.h"
#include "engine/record/DataFile.h"
#include "engine/table/DataTable.h"
#include "support/Bcd.h"
#include "support/Collation.h"

#include <algorithm>
#include <string>
#include <variant>

namespace strata {

namespace {

template <typename T>
int Compare(T value, T limit) {
    return value < limit ? -1 : (limit < value ? 1 : 0);
}

}  // namespace

void TCursorRecordFormat::CheckRecordValidity(std::span<const std::uint8_t> record) const {
    CheckRecordImage(record);
    if (!HasValidityChecks) return;
    for (std::uint16_t position = 1; position <= FieldCount; ++position) {
        const TFieldDefinition field = GetPhysicalFieldDefinition(position);
        const std::string minimum = field.MinValue.Get();
        const std::string maximum = field.MaxValue.Get();
        if (field.Required == 0 && minimum.empty() && maximum.empty()) continue;
        if (field.Required != 0 && !GetFieldHasValue(record, field)) RaiseFieldError(STRATA_REQDERR, field.FieldName.Get());
        if (!minimum.empty() && !CheckField(minimum, true, field, record))
            RaiseFieldError(STRATA_MINVALERR, field.FieldName.Get());
        if (!maximum.empty() && !CheckField(maximum, false, field, record))
            RaiseFieldError(STRATA_MAXVALERR, field.FieldName.Get());
    }
}

bool TCursorRecordFormat::CheckField(const std::string& text, bool minimum, const TFieldDefinition& definition,
                             std::span<const std::uint8_t> record) const {
    const TFieldTypeTraits& traits = FieldTypeTraits(definition.DataType);
    if (!traits.HasOrderedLimits) return true;  // no order to keep
    int comparison = 0;
    if (traits.ComparesAsText) {
        const std::span<const std::uint8_t> bytes = GetFieldValueBytes(record, definition);
        const std::string value(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t{0}));
        comparison = OSCompareStrings(LanguageID, SortID, value.c_str(), text.c_str(), 0, false);
    } else {
        // Only the calendar types' limits may name the present moment.
        const std::optional<TFieldLiteralValue> limit =
            ParseFieldLiteral(definition.DataType, text, traits.IsCalendar ? LocalLiteralNow() : TLiteralNow{});
        if (!limit) RaiseFieldError(STRATA_INVALIDVCHKSTRUCT, definition.FieldName.Get());
        if (const auto* integer = std::get_if<std::int64_t>(&*limit)) {
            comparison = Compare(GetIntegerValue(record, definition).value_or(0), *integer);
        } else if (const auto* number = std::get_if<double>(&*limit)) {
            comparison = Compare(GetFloatValue(record, definition).value_or(0.0), *number);
        } else if (const auto* bcd = std::get_if<TBcdRecord>(&*limit)) {
            comparison =
                Compare(BcdToCurrency(GetFieldValueBytes(record, definition).data()), BcdToCurrency(bcd->data()));
        }
    }
    return minimum ? comparison >= 0 : comparison <= 0;
}

}  // namespace strata
