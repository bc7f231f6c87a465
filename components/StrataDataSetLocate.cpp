// TStrataDataSet: Locate and Lookup through the engine's locate, which searches the selected
// index when its first key fields are the located ones with the locate's case rule, and a
// temporary filter of equality comparisons otherwise. A subclass's lookup cursor (a second
// cursor on an index that covers the fields) comes before the filter.
//
// Values reach the engine as the text its literals read: strings as they are (table text), a
// truth value as TRUE or FALSE, numbers in decimal, and a TDateTime for a date, time or
// timestamp field as year-month-day and hours:minutes:seconds.milliseconds.
#include "components/ComponentErrors.h"
#include "components/StrataDataSet.h"
#include "framework/data/DatabaseError.h"
#include "framework/data/DateTime.h"
#include "support/FieldTypes.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace components {

namespace {

constexpr double MillisecondsPerDay = 86400000.0;

std::string DateLiteral(framework::TDateTime value) {
    const framework::TDateParts parts = framework::DecodeDate(value);
    char text[16];
    std::snprintf(text, sizeof text, "%d-%d-%d", parts.Year, parts.Month, parts.Day);
    return text;
}

std::string TimeLiteral(framework::TDateTime value) {
    double days = 0;
    // The time of day is the fraction's size, before midnight as after it.
    const auto milliseconds =
        std::min(static_cast<long long>(std::llround(std::fabs(std::modf(value, &days)) * MillisecondsPerDay)),
                 static_cast<long long>(MillisecondsPerDay) - 1);
    char text[24];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", milliseconds / 3600000, milliseconds / 60000 % 60,
                  milliseconds / 1000 % 60, milliseconds % 1000);
    return text;
}

// The value as the engine's locate reads it for a field of that engine type; nothing for null.
std::optional<std::string> LocateText(const framework::TVariant& value, std::uint8_t dataType,
                                      const framework::TField& field) {
    if (framework::IsNullValue(value)) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* truth = std::get_if<bool>(&value)) return *truth ? "TRUE" : "FALSE";
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    const double real = std::get<double>(value);
    if ((dataType == strata::dtDate || dataType == strata::dtTimeStamp) &&
        !framework::DateTimeToDayNumber(real).has_value()) {
        framework::DatabaseErrorFmt(framework::SFieldValueError, {field.GetFieldName()});
    }
    if (dataType == strata::dtDate) return DateLiteral(real);
    if (dataType == strata::dtTime) return TimeLiteral(real);
    if (dataType == strata::dtTimeStamp) return DateLiteral(real) + " " + TimeLiteral(real);
    // The shortest text that reads back as the same number.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, real);
    return std::string(text, result.ptr);
}

}  // namespace

strata::TDataCursor* TStrataDataSet::GetLookupCursor(std::string_view, bool) { return nullptr; }

bool TStrataDataSet::LocateRecord(std::string_view keyFields, const std::vector<framework::TVariant>& keyValues,
                                  framework::TLocateOptions options, bool sync) {
    CheckBrowseMode();
    CursorPosChanged();
    const std::vector<framework::TField*> fields = GetFieldList(keyFields);
    if (fields.empty()) return false;
    // One value per field, in order.
    if (keyValues.size() != fields.size()) {
        const std::size_t unmatched = std::min(keyValues.size(), fields.size() - 1);
        framework::DatabaseErrorFmt(framework::SFieldValueError, {fields[unmatched]->GetFieldName()});
    }
    std::vector<strata::TLocateField> located;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto fieldNo = static_cast<std::uint16_t>(fields[i]->GetFieldNo());
        const std::uint8_t dataType = handle_->GetFieldDefinition(fieldNo).DataType;
        located.push_back({.FieldNumber = fieldNo, .Value = LocateText(keyValues[i], dataType, *fields[i])});
    }
    const strata::TLocateOptions engineOptions{.CaseInsensitive = (options & framework::loCaseInsensitive) != 0,
                                               .PartialKey = (options & framework::loPartialKey) != 0};

    strata::TDataCursor* cursor = handle_.get();
    if (!handle_->CanLocateThroughIndex(located, engineOptions)) {
        if (strata::TDataCursor* lookup = GetLookupCursor(keyFields, engineOptions.CaseInsensitive)) cursor = lookup;
    }
    if (!cursor->Locate(located, engineOptions)) return false;
    if (sync) {
        if (cursor != handle_.get()) Check(handle_->SetToRecordBuffer(*cursor));
        return true;
    }
    // The record found, for Lookup's result fields.
    return cursor->GetCurrentRecord(RecordImage(TempBuffer())) == strata::STRATA_NONE;
}

bool TStrataDataSet::Locate(std::string_view keyFields, const std::vector<framework::TVariant>& keyValues,
                            framework::TLocateOptions options) {
    CheckBrowseMode();
    DoBeforeScroll();
    // Not found, the dataset stays on its record: the cursor is put back on it when next used.
    if (!LocateRecord(keyFields, keyValues, options, true)) return false;
    Resync(framework::rmExact | framework::rmCenter);
    DoAfterScroll();
    return true;
}

framework::TVariant TStrataDataSet::Lookup(std::string_view keyFields, const std::vector<framework::TVariant>& keyValues,
                                           std::string_view resultFields) {
    const std::vector<framework::TField*> results = GetFieldList(resultFields);
    if (results.size() != 1) framework::DatabaseError(std::string(SLookupFieldCount));
    if (!LocateRecord(keyFields, keyValues, 0 /* exact, with case */, false)) return {};
    const framework::TRecordBuffer found = TempBuffer();
    GetCalcFields(found);
    // Field access reads the temporary buffer in dsFilter.
    const TTempState readFound(*this, framework::dsFilter);
    return results.front()->GetValue();
}

}  // namespace components
