// The dataset framework's field types, defined beneath both the engine, which maps each to its
// own type codes (engine/format/FieldTypeMap.h), and the framework, which makes field objects
// of them (framework/data/DataTypes.h): one list, so that a type passes between them as it is.
#pragma once

#include <cstdint>

namespace strata {

enum TFieldType : std::uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
};

// The last type of the list, for tables indexed by type.
inline constexpr TFieldType LastFieldType = ftFMTBcd;

}  // namespace strata
