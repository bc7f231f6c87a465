// What the engine knows of each field type code, one row a type: how its values are sized,
// stored, keyed, compared and written as literals. Every rule that depends on the DataType
// of a field definition reads it here, so that a type is added or changed in one row.
//
// Invariants:
// - Every code 0 to 255 has a row: 0 and the codes past the last type (a damaged or foreign
//   file's) share code 0's, which gives no value form, no key order, no literal but the text
//   and the declared size as the stored one. The other types without rules of their own
//   (unstored, cursor, raw large integer, the structured types) differ from it only in the
//   framework type they are listed as.
// - The key encoding of every row is the one support's KeyEncodingOfType gives its code
//   (checked at compile time in FieldTypeTraits.cpp).
#pragma once

#include "engine/format/FieldLiterals.h"
#include "engine/format/FieldTypeMap.h"
#include "support/KeyEncodings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace strata {

// The code of no type: what the framework's types without an engine type map to.
inline constexpr std::uint8_t dtNone = 0;

// The form of a value in its record bytes, which says which value accessors may touch it
// (FieldValues.h) and, for integers, the width and signedness they are stored in.
enum class TValueForm : std::uint8_t {
    None,           // no accessor of its own: only the raw bytes
    Text,           // zero-terminated characters
    Int16,
    UInt16,
    Int32,
    Int64,
    Flag16,         // uint16 holding 0 or 1
    Double,
    Bytes,          // exactly the field's width
    BlobReference,  // first block number and signature, int32 each
};

// Each member's default is what a type without rules of its own has.
struct TFieldTypeTraits {
    std::uint8_t DataType = 0;
    // The keyword the tools show for the type; empty where it has none.
    std::string_view Keyword = {};
    // The bytes a value takes in a record; 0: the declared size gives them.
    std::uint8_t FixedSize = 0;
    // Strings store a terminating zero after their declared characters.
    bool StoresTerminator = false;
    // The definition gives the size (at most MaxDeclaredFieldSize); every other type declares 0.
    bool DeclaresSize = false;
    bool MayHaveDecimals = false;
    TLiteralParser ParseLiteral = ParseTextFieldLiteral;
    TValueForm Form = TValueForm::None;
    TKeyEncoding KeyEncoding = TKeyEncoding::Raw;
    // Values compare as text in the table's language: in keys with a language and in limits.
    bool ComparesAsText = false;
    // A minimum or maximum of the field is a value the record's value must keep to.
    bool HasOrderedLimits = false;
    // Dates and times: their literals may name the present moment.
    bool IsCalendar = false;
    bool IsBlob = false;
    // The auto-increment subtype may refine the type.
    bool MayBeAutoIncrement = false;
    // The framework type a field of the type is listed as, its subtype aside.
    std::optional<TFieldType> FrameworkType = std::nullopt;
};

// The rows of the codes that have one of their own, indexed by code.
inline constexpr std::size_t FieldTypeRowCount = 24;
extern const std::array<TFieldTypeTraits, FieldTypeRowCount> FieldTypeRows;

// The row of a type code; unknown codes get the row of the types without rules. Inline:
// reading a record's fields looks their types up for every field of every record.
inline const TFieldTypeTraits& FieldTypeTraits(std::uint8_t dataType) {
    return FieldTypeRows[dataType < FieldTypeRowCount ? dataType : dtNone];
}

// The rows of the codes that have one of their own, in code order.
std::span<const TFieldTypeTraits> AllFieldTypeTraits();

// The bytes a value of the type takes in a record slot (after its has-value byte).
std::uint8_t StoredFieldSize(const TFieldTypeTraits& traits, std::uint8_t declaredSize);

// The field as its key encoding sees it.
TKeyField KeyFieldOf(const TFieldDefinition& definition);

}  // namespace strata
