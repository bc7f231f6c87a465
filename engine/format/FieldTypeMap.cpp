/*
 * Maps between the dataset framework's field types and the engine's (DataType, SubType) pair. The
 * forward direction indexes FieldTypeTable by the framework enumeration, and a compile-time check
 * keeps that table in enumeration order. The reverse direction takes the plain framework type from
 * the row for the type code. It replaces that type only for the engine subtypes listed in
 * SubTypedFieldTypes. EncodeFieldDefinition uses the forward map to build a definition from a
 * framework field.
 */
#include "engine/format/FieldTypeMap.h"

#include "engine/format/FieldSubTypes.h"
#include "engine/format/FieldTypeTraits.h"
#include "support/FieldTypes.h"

#include <array>

namespace strata {

namespace {

// A size that does not fit its byte: large enough that the definition checks refuse it.
constexpr std::uint8_t OversizedFieldSize = 255;

// One row of the forward map; its position in the table must equal its FieldType.
struct TFieldTypeEntry {
    TFieldType FieldType;
    TEngineFieldType EngineType;
};

// Rows mapping to dtNone have no storage. ftParadoxOle, ftDBaseOle and the Oracle BLOBs map to
// (dtBlob, stNone) and so come back as ftBlob. ftGuid comes back as ftString.
constexpr std::array FieldTypeTable{
    TFieldTypeEntry{ftUnknown, {dtNone, stNone}},
    TFieldTypeEntry{ftString, {dtString, stNone}},
    TFieldTypeEntry{ftSmallint, {dtSmallInt, stNone}},
    TFieldTypeEntry{ftInteger, {dtInteger, stNone}},
    TFieldTypeEntry{ftWord, {dtWord, stNone}},
    TFieldTypeEntry{ftBoolean, {dtBoolean, stNone}},
    TFieldTypeEntry{ftFloat, {dtFloat, stNone}},
    TFieldTypeEntry{ftCurrency, {dtFloat, stMoney}},
    TFieldTypeEntry{ftBCD, {dtBcd, stNone}},
    TFieldTypeEntry{ftDate, {dtDate, stNone}},
    TFieldTypeEntry{ftTime, {dtTime, stNone}},
    TFieldTypeEntry{ftDateTime, {dtTimeStamp, stNone}},
    TFieldTypeEntry{ftBytes, {dtBytes, stNone}},
    TFieldTypeEntry{ftVarBytes, {dtVarBytes, stNone}},
    TFieldTypeEntry{ftAutoInc, {dtInteger, stAutoInc}},
    TFieldTypeEntry{ftBlob, {dtBlob, stNone}},
    TFieldTypeEntry{ftMemo, {dtBlob, stMemo}},
    TFieldTypeEntry{ftGraphic, {dtBlob, stGraphic}},
    TFieldTypeEntry{ftFmtMemo, {dtBlob, stFormattedMemo}},
    TFieldTypeEntry{ftParadoxOle, {dtBlob, stNone}},
    TFieldTypeEntry{ftDBaseOle, {dtBlob, stNone}},
    TFieldTypeEntry{ftTypedBinary, {dtBlob, stTypedBinary}},
    TFieldTypeEntry{ftCursor, {dtCursor, stNone}},
    TFieldTypeEntry{ftFixedChar, {dtString, stFixedChar}},
    TFieldTypeEntry{ftWideString, {dtString, stWideString}},
    TFieldTypeEntry{ftLargeint, {dtLargeInt, stNone}},
    TFieldTypeEntry{ftADT, {dtADT, stNone}},
    TFieldTypeEntry{ftArray, {dtArray, stNone}},
    TFieldTypeEntry{ftReference, {dtReference, stNone}},
    TFieldTypeEntry{ftDataSet, {dtDataSet, stNone}},
    TFieldTypeEntry{ftOraBlob, {dtBlob, stNone}},
    TFieldTypeEntry{ftOraClob, {dtBlob, stNone}},
    TFieldTypeEntry{ftVariant, {dtNone, stNone}},
    TFieldTypeEntry{ftInterface, {dtNone, stNone}},
    TFieldTypeEntry{ftIDispatch, {dtNone, stNone}},
    TFieldTypeEntry{ftGuid, {dtString, stNone}},
    TFieldTypeEntry{ftTimeStamp, {dtNone, stNone}},
    TFieldTypeEntry{ftFMTBcd, {dtNone, stNone}},
};

// The engine subtypes a framework type of their own is listed for; the type's plain framework
// type stands for every other subtype.
struct TSubTypedFieldType {
    TEngineFieldType EngineType;
    TFieldType FieldType;
};

// This list is searched linearly. A subtype not listed here, such as stFixedChar or stWideString
// on a string, falls back to the plain type.
constexpr TSubTypedFieldType SubTypedFieldTypes[] = {
    {{dtBlob, stMemo}, ftMemo},
    {{dtBlob, stFormattedMemo}, ftFmtMemo},
    {{dtBlob, stGraphic}, ftGraphic},
    {{dtBlob, stTypedBinary}, ftTypedBinary},
    {{dtInteger, stAutoInc}, ftAutoInc},
    {{dtFloat, stMoney}, ftCurrency},
};

// The table is indexed by the enumeration: every type in its place.
constexpr bool FieldTypeTableIsInOrder() {
    // Each entry's FieldType must equal its index, because GetEngineFieldType reads the entry at
    // the enumeration value directly.
    for (std::size_t i = 0; i < FieldTypeTable.size(); ++i)
        if (FieldTypeTable[i].FieldType != i) return false;
    // The table must end at ftFMTBcd. A framework value above it falls to the bounds check in
    // GetEngineFieldType.
    return FieldTypeTable.size() == ftFMTBcd + 1;
}
static_assert(FieldTypeTableIsInOrder());

}  // namespace

TEngineFieldType GetEngineFieldType(TFieldType fieldType) {
    // Values past the table map to (0, 0) instead of reading beyond it.
    return fieldType < FieldTypeTable.size() ? FieldTypeTable[fieldType].EngineType : TEngineFieldType{dtNone, stNone};
}

// For example, (dtBlob, stMemo) is found in the list and gives ftMemo. (dtBlob, stOleObject) is
// not listed and gives ftBlob. A code whose row has no framework type, such as dtCursor, gives
// nothing whatever its subtype.
std::optional<TFieldType> GetFrameworkFieldType(std::uint8_t dataType, std::uint8_t subType) {
    const std::optional<TFieldType> plain = FieldTypeTraits(dataType).FrameworkType;
    // With no subtype there is nothing to search, so the plain type is the answer.
    if (!plain || subType == stNone) return plain;
    for (const TSubTypedFieldType& entry : SubTypedFieldTypes)
        if (entry.EngineType == TEngineFieldType{dataType, subType}) return entry.FieldType;
    return plain;
}

// The clamp comes before the narrowing cast. For example, 300 or -1 becomes 255, while 20 stays
// 20.
TFieldDefinition EncodeFieldDefinition(std::string_view fieldName, TFieldType fieldType, int size) {
    TFieldDefinition definition{};
    definition.FieldName.Set(fieldName);
    const TEngineFieldType engineType = GetEngineFieldType(fieldType);
    definition.DataType = engineType.DataType;
    definition.SubType = engineType.SubType;
    const std::uint8_t sizeByte =
        size < 0 || size > OversizedFieldSize ? OversizedFieldSize : static_cast<std::uint8_t>(size);
    // Only these three types take the size as Size, and ftBCD takes it as Decimals. ftFixedChar,
    // ftWideString and ftGuid also map to dtString but keep Size at 0.
    if (fieldType == ftString || fieldType == ftBytes || fieldType == ftVarBytes)
        definition.Size = sizeByte;
    else if (fieldType == ftBCD)
        definition.Decimals = sizeByte;
    return definition;
}

}  // namespace strata
