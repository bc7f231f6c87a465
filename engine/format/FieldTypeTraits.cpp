/*
 * Holds the per-type rule table for codes 0 to 23, each row at the index of its own code, plus the
 * helpers that read it. FieldTypeTraits, inline in the header, picks a row and sends codes past
 * the table to row 0. The ParseLiteral pointers in the rows are the readers from FieldLiterals, so
 * ParseFieldLiteral reaches them through this table. A compile-time check walks all 256 codes. It
 * confirms that each row sits at its code and that each code's key encoding agrees with what
 * support's KeyEncodingOfType gives.
 */
#include "engine/format/FieldTypeTraits.h"

#include "support/Bcd.h"
#include "support/FieldTypes.h"

#include <array>
#include <cstddef>

namespace strata {

using enum TValueForm;

// One row a type code, in code order; a code past the last row has no rules of its own.
constexpr std::array<TFieldTypeTraits, FieldTypeRowCount> FieldTypeRows{
    TFieldTypeTraits{.DataType = dtNone},
    TFieldTypeTraits{.DataType = dtString, .Keyword = "CHAR", .StoresTerminator = true, .DeclaresSize = true,
                     .Form = Text, .KeyEncoding = TKeyEncoding::Characters, .ComparesAsText = true,
                     .HasOrderedLimits = true, .FrameworkType = ftString},
    TFieldTypeTraits{.DataType = dtDate, .Keyword = "DATE", .FixedSize = 4, .ParseLiteral = ParseDateFieldLiteral,
                     .Form = Int32, .KeyEncoding = TKeyEncoding::Integer, .HasOrderedLimits = true,
                     .IsCalendar = true, .FrameworkType = ftDate},
    TFieldTypeTraits{.DataType = dtBlob, .Keyword = "BLOB", .FixedSize = 8, .Form = BlobReference, .IsBlob = true,
                     .FrameworkType = ftBlob},
    // Booleans keep no order for their limits.
    TFieldTypeTraits{.DataType = dtBoolean, .Keyword = "BOOLEAN", .FixedSize = 2,
                     .ParseLiteral = ParseBooleanFieldLiteral, .Form = Flag16, .KeyEncoding = TKeyEncoding::Word,
                     .FrameworkType = ftBoolean},
    TFieldTypeTraits{.DataType = dtSmallInt, .Keyword = "SMALLINT", .FixedSize = 2,
                     .ParseLiteral = ParseIntegerFieldLiteral<std::int16_t>, .Form = Int16,
                     .KeyEncoding = TKeyEncoding::SmallInt, .HasOrderedLimits = true, .FrameworkType = ftSmallint},
    TFieldTypeTraits{.DataType = dtInteger, .Keyword = "INTEGER", .FixedSize = 4,
                     .ParseLiteral = ParseIntegerFieldLiteral<std::int32_t>, .Form = Int32,
                     .KeyEncoding = TKeyEncoding::Integer, .HasOrderedLimits = true, .MayBeAutoIncrement = true,
                     .FrameworkType = ftInteger},
    TFieldTypeTraits{.DataType = dtFloat, .Keyword = "FLOAT", .FixedSize = 8, .ParseLiteral = ParseFloatFieldLiteral,
                     .Form = Double, .KeyEncoding = TKeyEncoding::Float, .HasOrderedLimits = true,
                     .FrameworkType = ftFloat},
    TFieldTypeTraits{.DataType = dtBcd, .Keyword = "DECIMAL", .FixedSize = BcdRecordSize, .MayHaveDecimals = true,
                     .ParseLiteral = ParseBcdFieldLiteral, .Form = Bytes, .KeyEncoding = TKeyEncoding::Currency,
                     .HasOrderedLimits = true, .FrameworkType = ftBCD},
    TFieldTypeTraits{.DataType = dtBytes, .Keyword = "BYTES", .DeclaresSize = true, .Form = Bytes,
                     .FrameworkType = ftBytes},
    TFieldTypeTraits{.DataType = dtTime, .Keyword = "TIME", .FixedSize = 4, .ParseLiteral = ParseTimeFieldLiteral,
                     .Form = Int32, .KeyEncoding = TKeyEncoding::Integer, .HasOrderedLimits = true,
                     .IsCalendar = true, .FrameworkType = ftTime},
    TFieldTypeTraits{.DataType = dtTimeStamp, .Keyword = "TIMESTAMP", .FixedSize = 8,
                     .ParseLiteral = ParseTimeStampFieldLiteral, .Form = Double, .KeyEncoding = TKeyEncoding::Float,
                     .HasOrderedLimits = true, .IsCalendar = true, .FrameworkType = ftDateTime},
    TFieldTypeTraits{.DataType = dtWord, .Keyword = "WORD", .FixedSize = 2,
                     .ParseLiteral = ParseIntegerFieldLiteral<std::uint16_t>, .Form = UInt16,
                     .KeyEncoding = TKeyEncoding::Word, .HasOrderedLimits = true, .FrameworkType = ftWord},
    TFieldTypeTraits{.DataType = dtRawInteger, .FixedSize = 4, .FrameworkType = ftInteger},
    TFieldTypeTraits{.DataType = dtRawTenBytes, .FixedSize = 10},
    TFieldTypeTraits{.DataType = dtVarBytes, .DeclaresSize = true, .Form = Bytes, .FrameworkType = ftVarBytes},
    TFieldTypeTraits{.DataType = dtUnstored},
    TFieldTypeTraits{.DataType = dtCursor},
    TFieldTypeTraits{.DataType = dtLargeInt, .Keyword = "LARGEINT", .FixedSize = 8,
                     .ParseLiteral = ParseIntegerFieldLiteral<std::int64_t>, .Form = Int64,
                     .KeyEncoding = TKeyEncoding::LargeInt, .HasOrderedLimits = true, .FrameworkType = ftLargeint},
    TFieldTypeTraits{.DataType = dtRawLargeInt, .FrameworkType = ftLargeint},
    TFieldTypeTraits{.DataType = dtADT, .FrameworkType = ftADT},
    TFieldTypeTraits{.DataType = dtArray, .FrameworkType = ftArray},
    TFieldTypeTraits{.DataType = dtReference, .FrameworkType = ftReference},
    TFieldTypeTraits{.DataType = dtDataSet, .FrameworkType = ftDataSet},
};

namespace {

// The rows are indexed by their code, and support keys every code as its row says.
constexpr bool RowsAgreeWithTheirCodes() {
    // All 256 byte values are checked, not only the rows. A code that support encodes as anything
    // but Raw, yet has no row here, therefore fails compilation.
    for (std::size_t code = 0; code < 256; ++code) {
        const bool hasRow = code < FieldTypeRows.size();
        // A row out of place would make FieldTypeTraits return another type's rules for that code.
        if (hasRow && FieldTypeRows[code].DataType != code) return false;
        // Codes past the table are read through row 0 at run time, and row 0's encoding is the
        // default Raw. Support must therefore give Raw for them too.
        const TKeyEncoding encoding = hasRow ? FieldTypeRows[code].KeyEncoding : TKeyEncoding::Raw;
        if (KeyEncodingOfType(static_cast<std::uint8_t>(code)) != encoding) return false;
    }
    return true;
}
static_assert(RowsAgreeWithTheirCodes());

}  // namespace

// The span covers the 24 rows only. Codes from 24 up are absent, even though FieldTypeTraits
// answers for them with row 0.
std::span<const TFieldTypeTraits> AllFieldTypeTraits() { return FieldTypeRows; }

// Fixed-size types ignore the declared size. The others take it, and strings add one byte for
// their terminating zero. For example, CHAR declared 20 stores 21 bytes, DATE stores 4 whatever is
// declared, BYTES declared 16 stores 16, and row 0 stores the declared size.
std::uint8_t StoredFieldSize(const TFieldTypeTraits& traits, std::uint8_t declaredSize) {
    if (traits.FixedSize != 0) return traits.FixedSize;
    return static_cast<std::uint8_t>(traits.StoresTerminator ? declaredSize + 1 : declaredSize);
}

// The key side sees only the encoding from the type row and the definition's PhysicalSize, so
// codes without a row key as Raw.
TKeyField KeyFieldOf(const TFieldDefinition& definition) {
    return TKeyField{.Encoding = FieldTypeTraits(definition.DataType).KeyEncoding,
                     .PhysicalSize = definition.PhysicalSize};
}

}  // namespace strata
