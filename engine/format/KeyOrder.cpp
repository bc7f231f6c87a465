/*
 * ForIndex picks one of three comparison kinds from the slot and the language and records what
 * each needs: the index direction and, per key field, its indexed size, whether it compares as
 * text and whether it descends. Compare dispatches on the kind, and every path stops at the given
 * length, so a partial key compares as a prefix.
 */
#include "engine/format/KeyOrder.h"

#include "engine/format/DataFileLayout.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeTraits.h"
#include "support/Collation.h"
#include "support/KeyEncodings.h"

#include <algorithm>

namespace strata {

namespace {

int CompareCharacters(std::uint16_t languageID, std::uint16_t sortID, const std::uint8_t* a, const std::uint8_t* b,
                      std::size_t length) {
    return OSCompareStrings(languageID, sortID, reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b),
                            static_cast<int>(length), false);
}

}  // namespace

TKeyOrder TKeyOrder::ForIndex(std::uint8_t slot, const TIndexDefinition& definition, std::uint16_t languageID,
                              std::uint16_t sortID, std::span<const TFieldDefinition> keyFields) {
    TKeyOrder order;
    order.LanguageID = languageID;
    order.SortID = sortID;
    // The record-status order stays ascending bytes whatever the definition says.
    if (slot == RecordStatusIndexSlot) return order;
    if (slot == TextIndexSlot) {
        order.Kind = koText;
        return order;
    }
    order.Descending = definition.Descending != 0;
    // Without a language, descending fields were complemented when the key was built, so plain
    // bytes, reversed for a descending index, order the keys.
    if (languageID == 0) return order;
    order.Kind = koFields;
    order.FieldCount = static_cast<std::uint8_t>(std::min<std::size_t>(keyFields.size(), MaxKeyFields));
    for (std::uint8_t i = 0; i < order.FieldCount; ++i) {
        // A field descends when it or the whole index does; nothing was complemented when the key
        // was built, so the reversal happens here.
        order.Fields[i] = TFieldPart{
            .IndexedSize = GetIndexedSize(keyFields[i]),
            .IsString = FieldTypeTraits(keyFields[i].DataType).ComparesAsText,
            .Descending = order.Descending || definition.DescendingFields[i] != 0,
        };
    }
    return order;
}

int TKeyOrder::Compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) const {
    switch (Kind) {
        case koBytes: return CompareBytes(a, b, length, Descending);
        case koText: return CompareText(a, b, length);
        case koFields: return CompareFields(a, b, length);
    }
    return 0;
}

int TKeyOrder::CompareText(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) const {
    // E.g. length 10: bytes 0-2 by value, then 7 word bytes under the language, and the record ID
    // is not reached.
    int result = CompareBytes(a, b, std::min<std::size_t>(length, TextWordOffset), false);
    if (result != 0 || length <= TextWordOffset) return result;
    result = CompareCharacters(LanguageID, SortID, a + TextWordOffset, b + TextWordOffset,
                               std::min<std::size_t>(length - TextWordOffset, TextWordLength));
    if (result != 0 || length <= TextRecordIDOffset) return result;
    return CompareBytes(a + TextRecordIDOffset, b + TextRecordIDOffset, length - TextRecordIDOffset, false);
}

int TKeyOrder::CompareFields(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) const {
    std::size_t offset = 0;
    for (std::uint8_t i = 0; i < FieldCount && offset < length; ++i) {
        const TFieldPart& field = Fields[i];
        const std::size_t left = length - offset;
        int result;
        if (field.IsString) {
            // The indicator byte first, so in ascending order a null (0) sorts before a value (1);
            // the characters compare only when the indicators match.
            result = CompareBytes(a + offset, b + offset, 1, field.Descending);
            const std::size_t characters = std::min<std::size_t>(field.IndexedSize, left - 1);
            if (result == 0 && characters > 0) {
                result = CompareCharacters(LanguageID, SortID, a + offset + 1, b + offset + 1, characters);
                if (field.Descending) result = -result;
            }
        } else {
            result = CompareBytes(a + offset, b + offset, std::min<std::size_t>(field.IndexedSize + 1u, left),
                                  field.Descending);
        }
        if (result != 0) return result;
        offset += field.IndexedSize + 1u;
    }
    // E.g. a 20-byte string then a 4-byte integer, length 30: bytes 0-20, then 21-25, then the
    // record ID bytes 26-29, reversed only for a descending index.
    return offset < length ? CompareBytes(a + offset, b + offset, length - offset, Descending) : 0;
}

}  // namespace strata
