/*
 * Turns an index condition into a low and a high key of the index. Each constant becomes a key by
 * writing it into a cleared record image and taking that image's key values. A strict comparison
 * then steps its bound one key past the constant, and an open end takes the smallest or largest
 * key. The first byte, an indicator, decides whether null keys fall inside. The bytes after the
 * significant length are filled low on the low bound and high on the high bound, so every key
 * sharing the prefix lies inside. A descending index has its bounds exchanged.
 */
#include "engine/cursor/FilterKeyInterval.h"

#include "engine/format/FieldDefinitionRules.h"
#include "support/FieldTypes.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace strata {

namespace {

// The length up to the first zero byte, or the whole value when it holds none.
std::size_t StringLength(const TExpToken& constant) {
    const auto end = std::find(constant.Value.begin(), constant.Value.end(), std::uint8_t{0});
    return static_cast<std::size_t>(end - constant.Value.begin());
}

// The key a record holding the constant in `field` (and nothing else) has.
TKeyBuffer KeyOfConstant(const TIndexKeys& keys, const TCursorRecordFormat& format, const TFieldDefinition& field,
                         const TExpToken* constant) {
    // Every field other than the condition's keeps the cleared image's contents; only the
    // condition's field is written.
    std::vector<std::uint8_t> image(format.GetRecordSize());
    format.ClearRecord(image);
    if (constant != nullptr && !constant->IsNull) {
        if (field.DataType == dtString) {
            format.PutField(field, image, false, std::span(constant->Value).first(StringLength(*constant)));
        } else {
            // The field's value bytes, the constant's as far as it has them.
            std::vector<std::uint8_t> value(std::max<std::size_t>(constant->Value.size(), field.PhysicalSize));
            std::copy(constant->Value.begin(), constant->Value.end(), value.begin());
            format.PutField(field, image, false, value);
            if (IsAutoIncrementField(field)) {
                std::int32_t id = 0;
                // For an auto-increment field the first four value bytes are also written as the
                // record ID.
                std::memcpy(&id, value.data(), sizeof id);
                format.PutRecordID(image, id);
            }
        }
    }
    TKeyBuffer key;
    keys.GetKeyValues(image, key);
    return key;
}

// One step up (down) of the first `length` key bytes; false when it ran out of the value
// into the indicator byte, leaving no key beyond.
bool Step(const TIndexKeys& keys, TKeyBuffer& key, std::size_t length, bool up) {
    // key[0] is the indicator byte. A step that carries into it has run off the values, so there
    // is no key beyond.
    const std::uint8_t indicator = key[0];
    if (up)
        keys.IncLastByte(key, length);
    else
        keys.DecLastByte(key, length);
    return key[0] == indicator;
}

}  // namespace

bool KeyCanHold(const TFieldDefinition& field, const TExpToken& constant) {
    // Null constants and non-string types always fit. For example, "abc" in a string field of size
    // 2 does not fit, and neither does an empty string.
    if (constant.IsNull || field.DataType != dtString) return true;
    const std::size_t length = StringLength(constant);
    return length > 0 && length <= field.Size;
}

TKeyInterval BuildRangeFromConstant(TExpOperator op, const TIndexKeys& keys, const TCursorRecordFormat& format,
                                    const TFieldDefinition& field, const TExpToken* constant,
                                    std::uint16_t partialLength, const TExpToken* upper) {
    const bool blankTest = op == eoISBLANK || op == eoNOTBLANK;
    const bool string = field.DataType == dtString;
    const std::size_t fieldLength = keys.GetFieldsLength(1);
    // Blank tests only compare the indicator byte. A partial comparison takes the indicator plus
    // partialLength characters, capped at the field length; for example, partialLength 3 on a
    // 21-byte field gives 4.
    const std::size_t significant =
        blankTest ? 1 : (partialLength > 0 ? std::min<std::size_t>(partialLength + 1u, fieldLength) : fieldLength);
    // A whole string value steps at its last character, not at the terminator after it.
    const std::size_t stepLength = string && significant == fieldLength ? significant - 1 : significant;

    TKeyInterval interval;
    interval.Low = KeyOfConstant(keys, format, field, blankTest ? nullptr : constant);
    TKeyBuffer smallest{};
    TKeyBuffer largest{};
    keys.FillAllLowBytes(smallest);
    keys.FillAllHighBytes(largest);
    // ISBLANK keeps the null key's indicator on both bounds, and the string LT and LE keep the
    // smallest key's indicator on the low bound.
    bool nullsIncluded = op == eoISBLANK;
    switch (op) {
        case eoGT:
            // Stepping the constant's key up gives the first key above it; overflow into the
            // indicator leaves the interval empty.
            interval.Empty = !Step(keys, interval.Low, stepLength, true);
            interval.High = largest;
            break;
        case eoGE:
            interval.High = largest;
            break;
        case eoLT:
            // Stepping the constant's key down gives the last key below it; running below the
            // values leaves the interval empty.
            interval.High = interval.Low;
            interval.Empty = !Step(keys, interval.High, stepLength, false);
            interval.Low = smallest;
            nullsIncluded = string;
            break;
        case eoLE:
            interval.High = interval.Low;
            interval.Low = smallest;
            nullsIncluded = string;
            break;
        case eoBETWEEN:
        case eoNOTBETWEEN:
            interval.High = KeyOfConstant(keys, format, field, upper);
            break;
        default:  // equality and the blank tests
            interval.High = interval.Low;
            break;
    }
    // Setting the indicator byte to 1 keeps the null keys out of the interval from below. The high
    // bound is set to 1 as well, except for ISBLANK, whose interval is the null key.
    if (!nullsIncluded) interval.Low[0] = 1;
    if (op != eoISBLANK) interval.High[0] = 1;
    // In a descending index larger values come first, so the bounds swap, and so does the
    // direction in which their trailing bytes are filled.
    if (keys.GetDescending()) {
        std::swap(interval.Low, interval.High);
        keys.SetHighBytes(interval.Low, significant);
        keys.SetLowBytes(interval.High, significant);
    } else {
        keys.SetLowBytes(interval.Low, significant);
        keys.SetHighBytes(interval.High, significant);
    }
    return interval;
}

}  // namespace strata
