/*
 * Reads and writes single field values inside a record's bytes. Each field has a slot at its
 * definition's Offset: one has-value byte followed by PhysicalSize value bytes, checked against
 * the record's bounds when located. The auto-increment field instead reads the record ID in the
 * header and has no has-value byte. Writers check the field's value form from its type row, store
 * the value, then set the has-value byte. The optional readers check the form, load the bytes and
 * return nothing when the has-value byte is zero. Failures are thrown as out_of_range or
 * invalid_argument, not returned.
 */
#include "engine/format/FieldValues.h"

#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeTraits.h"
#include "engine/format/LittleEndian.h"
#include "support/Collation.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace strata {

namespace {

// The has-value byte and the value bytes of a field that has its own storage.
template <typename TByte>
std::span<TByte> FieldBytes(std::span<TByte> record, const TFieldDefinition& definition) {
    // Offsets that fall inside the header are refused, as are slots running past the end. For
    // example, a field at offset o with PhysicalSize 4 spans bytes o to o+4 and needs a record of
    // at least o+5 bytes.
    const std::size_t begin = definition.Offset;
    const std::size_t length = std::size_t{1} + definition.PhysicalSize;
    if (begin < RecordHeaderSize || begin + length > record.size())
        throw std::out_of_range("field bytes outside the record");
    return record.subspan(begin, length);
}

template <typename TByte>
std::span<TByte> ValueBytes(std::span<TByte> record, const TFieldDefinition& definition) {
    // Skips the has-value byte.
    return FieldBytes(record, definition).subspan(1);
}

TValueForm FormOf(const TFieldDefinition& definition) { return FieldTypeTraits(definition.DataType).Form; }

// The form in the type row, not the accessor the caller chose, decides which accessor may touch
// the field.
void RequireForm(const TFieldDefinition& definition, TValueForm form) {
    if (FormOf(definition) != form) throw std::invalid_argument("field of another type");
}

template <typename T>
void StoreValue(std::span<std::uint8_t> value, T number) {
    // The width must equal sizeof(T) exactly. A slot whose PhysicalSize disagrees with its type
    // throws rather than receiving a partial value.
    if (value.size() != sizeof(T)) throw std::invalid_argument("field of another width");
    const TLittleEndian<T> stored(number);
    // memcpy places no alignment demand on the record bytes.
    std::memcpy(value.data(), &stored, sizeof(T));
}

template <typename T>
T LoadValue(std::span<const std::uint8_t> value) {
    if (value.size() != sizeof(T)) throw std::invalid_argument("field of another width");
    TLittleEndian<T> stored;
    std::memcpy(&stored, value.data(), sizeof(T));
    return stored;
}

// The value in the field's own width; out of its range it is refused, never wrapped.
template <typename T>
void StoreInteger(std::span<std::uint8_t> value, std::int64_t number) {
    // std::in_range compares across signedness without converting. For uint16, both -1 and 65536
    // throw. For int16, 32767 fits and 32768 throws.
    if (!std::in_range<T>(number)) throw std::out_of_range("integer beyond the field's range");
    StoreValue<T>(value, static_cast<T>(number));
}

// The value bytes of any field, the auto-increment field's being the record ID's.
template <typename TByte>
std::span<TByte> AnyFieldValueBytes(std::span<TByte> record, const TFieldDefinition& definition) {
    // The auto-increment value is read from the header, from AutoIncrementFieldOffset to the
    // header's end. The definition's Offset and size are not used for it.
    if (!IsAutoIncrementField(definition)) return ValueBytes(record, definition);
    if (record.size() < RecordHeaderSize) throw std::out_of_range("record shorter than its header");
    return record.subspan(AutoIncrementFieldOffset, RecordHeaderSize - AutoIncrementFieldOffset);
}

// Writers call this after the value bytes are in place.
void MarkHasValue(std::span<std::uint8_t> record, const TFieldDefinition& definition) {
    FieldBytes(record, definition)[0] = 1;
}

// Only fcUpperCase and fcLowerCase change the text; any other CharCase leaves it as given. Case
// mapping follows the table's language and sort order.
void ApplyCharCase(const TFieldDefinition& definition, std::uint16_t languageID, std::uint16_t sortID,
                   std::string& text) {
    if (definition.CharCase == fcUpperCase) OSUpperString(languageID, sortID, text.data(), text.size());
    if (definition.CharCase == fcLowerCase) OSLowerString(languageID, sortID, text.data(), text.size());
}

}  // namespace

bool GetFieldHasValue(std::span<const std::uint8_t> record, const TFieldDefinition& definition) {
    // The record ID is always present, so the auto-increment field always counts as having a
    // value.
    if (IsAutoIncrementField(definition)) return true;
    return FieldBytes(record, definition)[0] != 0;
}

// Returns the value bytes without the has-value byte, or the header's record ID bytes for the
// auto-increment field. Callers must check the has-value byte themselves.
std::span<const std::uint8_t> GetFieldValueBytes(std::span<const std::uint8_t> record,
                                                 const TFieldDefinition& definition) {
    return AnyFieldValueBytes(record, definition);
}

std::span<std::uint8_t> GetWritableFieldValueBytes(std::span<std::uint8_t> record, const TFieldDefinition& definition) {
    return AnyFieldValueBytes(record, definition);
}

void SetFieldHasValue(std::span<std::uint8_t> record, const TFieldDefinition& definition, bool hasValue) {
    // The value of the auto-increment field lives in the header, so a has-value byte written
    // through its Offset would land in a slot it does not use.
    if (IsAutoIncrementField(definition)) throw std::invalid_argument("the auto-increment field has no has-value byte");
    FieldBytes(record, definition)[0] = hasValue ? 1 : 0;
}

void SetFieldNull(std::span<std::uint8_t> record, const TFieldDefinition& definition) {
    if (IsAutoIncrementField(definition)) throw std::invalid_argument("the auto-increment field is never null");
    // For example, a BLOB slot of 1 + 8 bytes clears its first 5 bytes, the flag and the first
    // block number. The min stops a BLOB slot narrower than 5 bytes from being overrun.
    const std::span<std::uint8_t> bytes = FieldBytes(record, definition);
    // A BLOB keeps its signature: only the first block number goes.
    const std::size_t cleared = IsBlobField(definition) ? 1 + sizeof(std::int32_t) : bytes.size();
    std::fill_n(bytes.begin(), std::min(cleared, bytes.size()), std::uint8_t{0});
}

void PutStringValue(std::span<std::uint8_t> record, const TFieldDefinition& definition, std::uint16_t languageID,
                    std::uint16_t sortID, std::string_view text) {
    // The steps run in order: cut at Size or at the first zero, then strip trailing spaces, then
    // store null if nothing is left. For example, with Size 5 the text "ab   cd" is cut to "ab   "
    // and stripped to "ab".
    RequireForm(definition, TValueForm::Text);
    // Cut first, so that blanks brought to the end by the cut go too.
    text = text.substr(0, std::min<std::size_t>(definition.Size, text.find('\0')));
    // For all-blank text, find_last_not_of returns npos, and npos + 1 wraps to 0, giving empty
    // text.
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    const std::span<std::uint8_t> value = ValueBytes(record, definition);
    // Empty or blank text is stored as null rather than as an empty string, so GetStringValue
    // returns nothing for it.
    if (text.empty()) {
        SetFieldNull(record, definition);
        return;
    }
    // The terminating zero must fit too.
    if (text.size() >= value.size()) throw std::out_of_range("string field narrower than its size");
    std::string stored(text);
    // Case is applied to a copy after trimming, so the record gets the mapped text while the
    // caller's text is untouched.
    ApplyCharCase(definition, languageID, sortID, stored);
    // The whole slot is zeroed first, so a shorter text leaves no tail of an earlier value and is
    // followed by its terminator.
    std::fill(value.begin(), value.end(), std::uint8_t{0});
    std::memcpy(value.data(), stored.data(), stored.size());
    MarkHasValue(record, definition);
}

std::optional<std::string> GetStringValue(std::span<const std::uint8_t> record, const TFieldDefinition& definition) {
    RequireForm(definition, TValueForm::Text);
    if (!GetFieldHasValue(record, definition)) return std::nullopt;
    const std::span<const std::uint8_t> value = ValueBytes(record, definition);
    // A damaged slot may lack the terminating zero: the value ends with the field.
    const auto end = std::find(value.begin(), value.end(), std::uint8_t{0});
    return std::string(value.begin(), end);
}

void PutIntegerValue(std::span<std::uint8_t> record, const TFieldDefinition& definition, std::int64_t value) {
    // The record ID belongs to the header, so writing it through a field is refused.
    if (IsAutoIncrementField(definition)) throw std::invalid_argument("the auto-increment value is the record ID");
    const std::span<std::uint8_t> bytes = ValueBytes(record, definition);
    switch (FormOf(definition)) {
        case TValueForm::Int16: StoreInteger<std::int16_t>(bytes, value); break;
        case TValueForm::Int32: StoreInteger<std::int32_t>(bytes, value); break;
        case TValueForm::UInt16: StoreInteger<std::uint16_t>(bytes, value); break;
        case TValueForm::Int64: StoreInteger<std::int64_t>(bytes, value); break;
        // Any nonzero value is stored as 1, so a boolean slot holds only 0 or 1 whatever the
        // caller passes.
        case TValueForm::Flag16: StoreInteger<std::uint16_t>(bytes, value != 0 ? 1 : 0); break;
        default: throw std::invalid_argument("field of another type");
    }
    MarkHasValue(record, definition);
}

std::optional<std::int64_t> GetIntegerValue(std::span<const std::uint8_t> record,
                                            const TFieldDefinition& definition) {
    if (IsAutoIncrementField(definition)) {
        if (record.size() < RecordHeaderSize) throw std::out_of_range("record shorter than its header");
        // Reads an int32 at AutoIncrementFieldOffset and never returns nothing.
        return LoadValue<std::int32_t>(record.subspan(AutoIncrementFieldOffset, sizeof(std::int32_t)));
    }
    const std::span<const std::uint8_t> bytes = ValueBytes(record, definition);
    std::int64_t value = 0;
    // The bytes are loaded before the has-value check, so a wrong width throws even when the field
    // is null.
    switch (FormOf(definition)) {
        case TValueForm::Int16: value = LoadValue<std::int16_t>(bytes); break;
        case TValueForm::Int32: value = LoadValue<std::int32_t>(bytes); break;
        case TValueForm::UInt16:
        // Flag16 loads as uint16, so a stored flag other than 0 or 1 comes back as it is.
        case TValueForm::Flag16: value = LoadValue<std::uint16_t>(bytes); break;
        case TValueForm::Int64: value = LoadValue<std::int64_t>(bytes); break;
        default: throw std::invalid_argument("field of another type");
    }
    if (!GetFieldHasValue(record, definition)) return std::nullopt;
    return value;
}

void PutFloatValue(std::span<std::uint8_t> record, const TFieldDefinition& definition, double value) {
    RequireForm(definition, TValueForm::Double);
    // Timestamps share this Double form, their value being the milliseconds that EncodeTimeStamp
    // gives.
    StoreValue<double>(ValueBytes(record, definition), value);
    MarkHasValue(record, definition);
}

std::optional<double> GetFloatValue(std::span<const std::uint8_t> record, const TFieldDefinition& definition) {
    RequireForm(definition, TValueForm::Double);
    const double value = LoadValue<double>(ValueBytes(record, definition));
    if (!GetFieldHasValue(record, definition)) return std::nullopt;
    return value;
}

void PutBytesValue(std::span<std::uint8_t> record, const TFieldDefinition& definition,
                   std::span<const std::uint8_t> value) {
    RequireForm(definition, TValueForm::Bytes);
    const std::span<std::uint8_t> bytes = ValueBytes(record, definition);
    // Bytes fields take exactly their width, with no padding or cut. A BCD record fits only a slot
    // exactly BcdRecordSize wide.
    if (value.size() != bytes.size()) throw std::invalid_argument("value of another width than the field");
    std::copy(value.begin(), value.end(), bytes.begin());
    MarkHasValue(record, definition);
}

std::optional<std::vector<std::uint8_t>> GetBytesValue(std::span<const std::uint8_t> record,
                                                       const TFieldDefinition& definition) {
    RequireForm(definition, TValueForm::Bytes);
    const std::span<const std::uint8_t> bytes = ValueBytes(record, definition);
    if (!GetFieldHasValue(record, definition)) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void PutBlobReference(std::span<std::uint8_t> record, const TFieldDefinition& definition, TBlobReference value) {
    RequireForm(definition, TValueForm::BlobReference);
    const std::span<std::uint8_t> bytes = ValueBytes(record, definition);
    // The slot holds two int32 values: the first block number, then the signature.
    if (bytes.size() != 2 * sizeof(std::int32_t)) throw std::invalid_argument("field of another width");
    StoreValue<std::int32_t>(bytes.first(sizeof(std::int32_t)), value.FirstBlockNumber);
    StoreValue<std::int32_t>(bytes.last(sizeof(std::int32_t)), value.BlobSignature);
    // The has-value byte follows the block number. Block 0 means no BLOB, so the field reads as
    // null even though its signature is still written.
    FieldBytes(record, definition)[0] = value.FirstBlockNumber != 0 ? 1 : 0;
}

// Unlike the other readers, this one ignores the has-value byte. A BLOB cleared by SetFieldNull
// comes back with block number 0 and its signature kept.
TBlobReference GetBlobReference(std::span<const std::uint8_t> record, const TFieldDefinition& definition) {
    RequireForm(definition, TValueForm::BlobReference);
    const std::span<const std::uint8_t> bytes = ValueBytes(record, definition);
    if (bytes.size() != 2 * sizeof(std::int32_t)) throw std::invalid_argument("field of another width");
    return {LoadValue<std::int32_t>(bytes.first(sizeof(std::int32_t))),
            LoadValue<std::int32_t>(bytes.last(sizeof(std::int32_t)))};
}

double EncodeTimeStamp(std::int32_t dayNumber, std::int32_t millisecondsOfDay) {
    // The product is formed in double, so large day numbers do not overflow int32. For example,
    // day 2 at 1000 ms gives 2 × MillisecondsPerDay + 1000.
    return static_cast<double>(dayNumber) * MillisecondsPerDay + millisecondsOfDay;
}

}  // namespace strata
