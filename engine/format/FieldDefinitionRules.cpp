#include "engine/format/FieldDefinitionRules.h"

#include "engine/format/FieldLiterals.h"
#include "engine/format/FieldSubTypes.h"
#include "support/Bcd.h"
#include "support/Collation.h"
#include "support/EngineText.h"
#include "support/FieldTypes.h"
#include "support/KeyEncodings.h"
#include "support/Locales.h"

#include <cstdint>

namespace strata {

namespace {

// Bytes a value of the type takes in a record slot (after its has-value byte).
std::uint8_t StoredFieldSize(std::uint8_t dataType, std::uint8_t declaredSize) {
    switch (dataType) {
        case dtString: return static_cast<std::uint8_t>(declaredSize + 1);
        case dtDate:
        case dtInteger:
        case dtTime:
        case dtRawInteger: return 4;
        case dtBlob:
        case dtFloat:
        case dtTimeStamp:
        case dtLargeInt: return 8;
        case dtBoolean:
        case dtSmallInt:
        case dtWord: return 2;
        case dtBcd: return BcdRecordSize;
        case dtRawTenBytes: return 10;
        default: return declaredSize;
    }
}

}  // namespace

void UpdateFieldSize(TFieldDefinition& definition) {
    definition.PhysicalSize = StoredFieldSize(definition.DataType, definition.Size);
}

void UpdateFieldDecimals(TFieldDefinition& definition) { definition.PhysicalDecimals = definition.Decimals; }

std::uint8_t GetIndexedSize(const TFieldDefinition& definition) {
    return GetIndexedSize(TKeyFieldInfo{.DataType = definition.DataType, .PhysicalSize = definition.PhysicalSize});
}

bool IsBlobField(const TFieldDefinition& definition) { return definition.DataType == dtBlob; }

bool IsTextIndexField(const TFieldDefinition& definition) {
    return definition.DataType == dtString || (definition.DataType == dtBlob && definition.SubType == stMemo);
}

bool IsAutoIncrementField(const TFieldDefinition& definition) {
    return definition.DataType == dtInteger && definition.SubType == stAutoInc;
}

bool HasRecordStorage(const TFieldDefinition& definition) {
    return !IsAutoIncrementField(definition) && definition.NotStored == 0;
}

bool DeclaresSize(std::uint8_t dataType) { return dataType == dtString || dataType == dtBytes || dataType == dtVarBytes; }

bool IsValidDeclaredSize(const TFieldDefinition& definition) {
    return DeclaresSize(definition.DataType) ? definition.Size <= MaxDeclaredFieldSize : definition.Size == 0;
}

bool MayHaveDecimals(const TFieldDefinition& definition) { return definition.DataType == dtBcd; }

bool IsValidFieldLiteral(std::uint8_t dataType, std::string_view text) {
    // Whether the text is a value does not depend on the moment the keywords stand for.
    return text.empty() || ParseFieldLiteral(dataType, text, TLiteralNow{}).has_value();
}

bool IsNameStartCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_' || (byte >= 128 && byte <= 254);
}

std::string UpperCaseFieldName(std::string_view name) {
    std::string upper(name);
    OSUpperString(0, 0, upper.data(), upper.size());
    return upper;
}

std::string NameCompareKey(std::string_view name) { return UpperCaseFieldName(TrimBlanks(name)); }

bool IsWellFormedFieldName(std::string_view upperCaseName) {
    return !upperCaseName.empty() && IsNameStartCharacter(upperCaseName.front()) &&
           upperCaseName.size() <= MaxFieldNameLength;
}

bool IsTableLocaleAvailable(std::uint16_t languageID, std::uint16_t sortID) {
    return languageID == 0 || OSValidLocale(OSLocaleID(languageID, sortID));
}

}  // namespace strata
