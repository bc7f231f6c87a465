#include "framework/data/DataTypes.h"

namespace framework {

std::string_view FieldTypeName(TFieldType type) {
    switch (type) {
        case ftString: return "String";
        case ftSmallint: return "Smallint";
        case ftInteger: return "Integer";
        case ftWord: return "Word";
        case ftBoolean: return "Boolean";
        case ftFloat: return "Float";
        case ftCurrency: return "Currency";
        case ftBCD: return "BCD";
        case ftDate: return "Date";
        case ftTime: return "Time";
        case ftDateTime: return "DateTime";
        case ftBytes: return "Bytes";
        case ftVarBytes: return "VarBytes";
        case ftAutoInc: return "AutoInc";
        case ftBlob: return "Blob";
        case ftMemo: return "Memo";
        case ftGraphic: return "Graphic";
        case ftFmtMemo: return "FmtMemo";
        case ftTypedBinary: return "TypedBinary";
        case ftLargeint: return "Largeint";
        case ftUnknown: break;
    }
    // ftUnknown, and a value outside the enumeration read from somewhere it should not be.
    return "Unknown";
}

}  // namespace framework
