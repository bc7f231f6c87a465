/*
 * Select copies an index definition, its key fields and the language into the object, builds the
 * TKeyOrder that CompareKeys uses and marks which key bytes are collated. Every other method reads
 * only that state: GetKeyValues lays a record out in the key layout, and the bound helpers use the
 * Collated marks to choose plain byte arithmetic or steps through the character map.
 */
#include "engine/format/IndexKeys.h"

#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeTraits.h"
#include "engine/format/FieldValues.h"
#include "engine/format/RecordLayout.h"
#include "support/Collation.h"
#include "support/KeyEncodings.h"

#include <algorithm>
#include <stdexcept>

namespace strata {

namespace {

std::int32_t RecordIDOf(std::span<const std::uint8_t> record) { return ReadRecordHeader(record).RecordID; }

}  // namespace

void TIndexKeys::Select(std::uint8_t slot, const TIndexDefinition& definition,
                        std::span<const TFieldDefinition> keyFields, std::uint16_t languageID, std::uint16_t sortID) {
    // Capped at 16 so the loops over the fixed-size DescendingFields and FieldDescending arrays
    // stay inside them.
    const std::size_t fieldCount = std::min<std::size_t>(definition.KeyFieldCount, MaxKeyFields);
    // The record-status and text slots take any field list and then drop it, since their keys hold
    // no record fields.
    if (slot < RecordStatusIndexSlot && keyFields.size() != fieldCount)
        throw std::invalid_argument("key field definitions do not match the index");
    Slot = slot;
    IndexName = definition.IndexName.Get();
    KeySize = std::min<std::uint16_t>(definition.KeySize, MaxKeySize);
    Descending = definition.Descending != 0;
    CaseInsensitive = definition.CaseInsensitive != 0;
    Unique = definition.Unique != 0;
    FieldDescending.fill(false);
    for (std::size_t i = 0; i < fieldCount; ++i) FieldDescending[i] = definition.DescendingFields[i] != 0;
    KeyFields.assign(keyFields.begin(), keyFields.end());
    if (slot >= RecordStatusIndexSlot) KeyFields.clear();
    LanguageID = languageID;
    SortID = sortID;
    Order = TKeyOrder::ForIndex(slot, definition, languageID, sortID, KeyFields);
    GetLanguageCharMap(languageID, sortID, CharMap);
    // Inverse of CharMap: each character's place in collation order, where StepByte starts.
    for (int place = 0; place < 256; ++place) CharPlace[CharMap[place]] = static_cast<std::uint8_t>(place);

    // Reset before the early return so no collated bytes of a previous selection survive; without
    // a language every byte orders by value.
    Collated.assign(KeySize, false);
    if (languageID == 0) return;
    if (slot == TextIndexSlot) {
        // Only the word bytes 3 to 63 collate; the end is clamped for a key size shorter than
        // that.
        std::fill(Collated.begin() + TextWordOffset,
                  Collated.begin() + std::min<std::size_t>(TextRecordIDOffset, Collated.size()), true);
        return;
    }
    std::size_t offset = 0;
    for (const TFieldDefinition& field : KeyFields) {
        const std::size_t size = GetIndexedSize(field);
        // Value bytes only, never the indicator, and a field reaching past KeySize stays unmarked.
        // E.g. a 4-byte integer then a 20-byte string: bytes 6 to 25 collate.
        if (FieldTypeTraits(field.DataType).ComparesAsText && offset + 1 + size <= Collated.size())
            std::fill(Collated.begin() + static_cast<std::ptrdiff_t>(offset + 1),
                      Collated.begin() + static_cast<std::ptrdiff_t>(offset + 1 + size), true);
        offset += 1 + size;
    }
}

void TIndexKeys::Clear() { *this = TIndexKeys(); }

std::uint16_t TIndexKeys::GetFieldsLength(std::uint8_t fieldCount) const {
    std::uint16_t length = 0;
    // Capped at the key fields there are: with indexed sizes 10 and 4, GetFieldsLength(2) and
    // GetFieldsLength(5) both give 11 + 5 = 16.
    for (std::size_t i = 0; i < std::min<std::size_t>(fieldCount, KeyFields.size()); ++i)
        length = static_cast<std::uint16_t>(length + 1 + GetIndexedSize(KeyFields[i]));
    return length;
}

void TIndexKeys::GetKeyValues(std::span<const std::uint8_t> record, TKeyBuffer& key) const {
    key.fill(0);
    // The record's first byte leads the key; the record ID follows it at bytes 1 to 4.
    if (Slot == RecordStatusIndexSlot) {
        FlipIntegerBits(RecordIDOf(record), &key[1]);
        key[0] = record[0];
        return;
    }
    std::size_t offset = 0;
    for (std::size_t i = 0; i < KeyFields.size(); ++i) {
        const TFieldDefinition& field = KeyFields[i];
        const TKeyField info = KeyFieldOf(field);
        // A descending index is reversed whole by the comparison, so only a descending field
        // inside an ascending index has its bytes complemented here.
        const bool descendingBytes = FieldDescending[i] && !Descending;
        if (GetFieldHasValue(record, field)) {
            key[offset] = 1;
            PrepareDataForIndex(info, GetFieldValueBytes(record, field).data(), &key[offset], CaseInsensitive,
                                descendingBytes, LanguageID, SortID);
        } else if (LanguageID == 0 && descendingBytes) {
            // A null sorts like the values it stands among: complemented with them.
            FlipBuffer(&key[offset], GetDescendingComplementLength(info));
        }
        offset += 1 + GetIndexedSize(info);
    }
    // Checked against the buffer's size, not KeySize.
    if (!Unique && offset + RecordIDKeySize <= key.size()) FlipIntegerBits(RecordIDOf(record), &key[offset]);
}

std::uint8_t TIndexKeys::Lowest(std::size_t position) const { return IsCollated(position) ? CharMap.front() : 0x00; }

std::uint8_t TIndexKeys::Highest(std::size_t position) const { return IsCollated(position) ? CharMap.back() : 0xFF; }

void TIndexKeys::SetLowBytes(TKeyBuffer& key, std::size_t length) const {
    for (std::size_t i = length; i < key.size(); ++i) key[i] = Lowest(i);
}

void TIndexKeys::SetHighBytes(TKeyBuffer& key, std::size_t length) const {
    for (std::size_t i = length; i < key.size(); ++i) key[i] = Highest(i);
}

bool TIndexKeys::StepByte(std::uint8_t& byte, bool collated, bool up) const {
    if (!collated) {
        const bool wraps = up ? byte == 0xFF : byte == 0x00;
        byte = static_cast<std::uint8_t>(up ? byte + 1 : byte - 1);
        return wraps;
    }
    // Characters that compare equal stand together in the map; step past all of them.
    int place = CharPlace[byte];
    const int step = up ? 1 : -1;
    do {
        place += step;
    } while (place >= 0 && place < 256 &&
             CompareChar(LanguageID, SortID, static_cast<char>(CharMap[place]), static_cast<char>(byte)) == 0);
    // Stepping off either end of the map wraps to the other end and reports a carry.
    if (place < 0 || place > 255) {
        byte = up ? CharMap.front() : CharMap.back();
        return true;
    }
    byte = CharMap[place];
    return false;
}

void TIndexKeys::IncLastByte(TKeyBuffer& key, std::size_t length) const {
    length = std::min(length, key.size());
    // From the last byte towards the first until a step does not wrap: 01 FF with length 2 becomes
    // 02 00. Bytes past length are left as they are.
    for (std::size_t i = length; i-- > 0;)
        if (!StepByte(key[i], IsCollated(i), true)) return;
    // Reached on a carry out of the first byte, and also at once when length is 0.
    SetHighBytes(key, 0);
}

void TIndexKeys::DecLastByte(TKeyBuffer& key, std::size_t length) const {
    length = std::min(length, key.size());
    for (std::size_t i = length; i-- > 0;)
        if (!StepByte(key[i], IsCollated(i), false)) return;
    SetLowBytes(key, 0);
}

}  // namespace strata
