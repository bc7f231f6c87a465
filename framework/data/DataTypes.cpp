#include "framework/data/DataTypes.h"

#include <array>

namespace framework {

namespace {

// In the order of the types.
constexpr std::array<std::string_view, strata::LastFieldType + 1> FieldTypeNames = {
    "Unknown",  "String",    "Smallint", "Integer",   "Word",      "Boolean",   "Float",      "Currency",
    "BCD",      "Date",      "Time",     "DateTime",  "Bytes",     "VarBytes",  "AutoInc",    "Blob",
    "Memo",     "Graphic",   "FmtMemo",  "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor",   "FixedChar",
    "WideString", "Largeint", "ADT",     "Array",     "Reference", "DataSet",   "OraBlob",    "OraClob",
    "Variant",  "Interface", "IDispatch", "Guid",     "TimeStamp", "FMTBcd",
};

}  // namespace

std::string_view FieldTypeName(TFieldType type) {
    // A value outside the list, read from somewhere it should not be, is no type.
    return type <= strata::LastFieldType ? FieldTypeNames[type] : FieldTypeNames[ftUnknown];
}

}  // namespace framework
