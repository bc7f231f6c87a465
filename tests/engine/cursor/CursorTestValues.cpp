/*
 * Puts and checks the Name and Amount of test record images; the Name is derived from the Amount,
 * so reading both fields back shows whether they come from one consistent record.
 */
#include "tests/engine/cursor/CursorTestValues.h"

#include "engine/format/FieldValues.h"

namespace strata::testing_cursor {

std::string NameForAmount(std::int32_t amount) {
    // Ten copies of a letter picked by the amount modulo 26, then the number: 27 gives 'B' (27 %
    // 26 = 1), so "BBBBBBBBBB-27".
    return std::string(10, static_cast<char>('A' + amount % 26)) + "-" + std::to_string(amount);
}

void PutTestValues(std::span<std::uint8_t> record, const TFieldDefinition& name, const TFieldDefinition& amount,
                   std::int32_t value) {
    PutStringValue(record, name, 0, 0, NameForAmount(value));
    PutIntegerValue(record, amount, value);
}

void PutTestTag(std::span<std::uint8_t> record, const TFieldDefinition& tag, const std::string& value) {
    PutStringValue(record, tag, 0, 0, value);
}

std::int32_t GetTestAmount(std::span<const std::uint8_t> record, const TFieldDefinition& name,
                           const TFieldDefinition& amount) {
    // An empty image, or one whose first byte is nonzero, yields -1 before any field is read.
    if (record.empty() || record[0] != 0) return -1;
    const std::optional<std::int64_t> value = GetIntegerValue(record, amount);
    const std::optional<std::string> text = GetStringValue(record, name);
    if (!value || !text || *text != NameForAmount(static_cast<std::int32_t>(*value))) return -1;
    return static_cast<std::int32_t>(*value);
}

}  // namespace strata::testing_cursor
