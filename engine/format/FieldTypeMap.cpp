#include "engine/format/FieldTypeMap.h"

#include "engine/format/FieldSubTypes.h"
#include "support/FieldTypes.h"

#include <array>

namespace strata {

namespace {

constexpr std::uint8_t dtNone = 0;
// A size that does not fit its byte: large enough that the definition checks refuse it.
constexpr std::uint8_t OversizedFieldSize = 255;

struct TFieldTypeEntry {
    TFieldType FieldType;
    TEngineFieldType EngineType;
};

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

// The table is indexed by the enumeration: every type in its place.
constexpr bool FieldTypeTableIsInOrder() {
    for (std::size_t i = 0; i < FieldTypeTable.size(); ++i)
        if (FieldTypeTable[i].FieldType != i) return false;
    return FieldTypeTable.size() == ftFMTBcd + 1;
}
static_assert(FieldTypeTableIsInOrder());

}  // namespace

TEngineFieldType GetEngineFieldType(TFieldType fieldType) {
    return fieldType < FieldTypeTable.size() ? FieldTypeTable[fieldType].EngineType : TEngineFieldType{dtNone, stNone};
}

std::optional<TFieldType> GetFrameworkFieldType(std::uint8_t dataType, std::uint8_t subType) {
    switch (dataType) {
        case dtString: return ftString;
        case dtDate: return ftDate;
        case dtBlob:
            switch (subType) {
                case stMemo: return ftMemo;
                case stFormattedMemo: return ftFmtMemo;
                case stGraphic: return ftGraphic;
                case stTypedBinary: return ftTypedBinary;
                default: return ftBlob;
            }
        case dtBoolean: return ftBoolean;
        case dtSmallInt: return ftSmallint;
        case dtInteger: return subType == stAutoInc ? ftAutoInc : ftInteger;
        case dtFloat: return subType == stMoney ? ftCurrency : ftFloat;
        case dtBcd: return ftBCD;
        case dtBytes: return ftBytes;
        case dtTime: return ftTime;
        case dtTimeStamp: return ftDateTime;
        case dtWord: return ftWord;
        case dtRawInteger: return ftInteger;
        case dtVarBytes: return ftVarBytes;
        case dtLargeInt:
        case dtRawLargeInt: return ftLargeint;
        case dtADT: return ftADT;
        case dtArray: return ftArray;
        case dtReference: return ftReference;
        case dtDataSet: return ftDataSet;
        default: return std::nullopt;
    }
}

TFieldDefinition EncodeFieldDefinition(std::string_view fieldName, TFieldType fieldType, int size) {
    TFieldDefinition definition{};
    definition.FieldName.Set(fieldName);
    const TEngineFieldType engineType = GetEngineFieldType(fieldType);
    definition.DataType = engineType.DataType;
    definition.SubType = engineType.SubType;
    const std::uint8_t sizeByte =
        size < 0 || size > OversizedFieldSize ? OversizedFieldSize : static_cast<std::uint8_t>(size);
    if (fieldType == ftString || fieldType == ftBytes || fieldType == ftVarBytes)
        definition.Size = sizeByte;
    else if (fieldType == ftBCD)
        definition.Decimals = sizeByte;
    return definition;
}

}  // namespace strata
