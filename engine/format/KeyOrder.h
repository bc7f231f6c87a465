// TKeyOrder: the order of one index's keys, the comparison every page scan and the cursor use.
//
// Keys are compared over a given length (a partial key compares only as far as it reaches):
//   - record-status index: bytes, ascending;
//   - text index: bytes 0-2, then the 61-byte word under the table's language (case
//     significant), then the record ID bytes;
//   - any other index of a table without a language: bytes, reversed for a descending index
//     (descending fields were complemented when the key was built);
//   - any other index of a table with a language: field by field, a string field by its flag
//     byte and then its characters under the language, any other field by its bytes, each
//     reversed when the index or the field is descending; the bytes after the fields (the
//     record ID) by bytes, reversed for a descending index. The first difference decides.
// Results are -1, 0 or 1.
#pragma once

#include "engine/format/IndexFileLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace strata {

struct TFieldDefinition;

class TKeyOrder {
public:
    // Ascending bytes: the order of an unused slot.
    TKeyOrder() = default;

    // The order of the index in `slot`. `keyFields` are the definitions of its key fields in
    // key order; only an index of a table with a language needs them (pass them all then).
    static TKeyOrder ForIndex(std::uint8_t slot, const TIndexDefinition& definition, std::uint16_t languageID,
                              std::uint16_t sortID, std::span<const TFieldDefinition> keyFields);

    int Compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) const;

private:
    enum TKind : std::uint8_t { koBytes, koText, koFields };
    struct TFieldPart {
        std::uint16_t IndexedSize;
        bool IsString;
        bool Descending;
    };

    int CompareFields(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) const;
    int CompareText(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) const;

    TKind Kind = koBytes;
    bool Descending = false;
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    std::uint8_t FieldCount = 0;
    std::array<TFieldPart, MaxKeyFields> Fields{};
};

}  // namespace strata
