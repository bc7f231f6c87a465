/*
 * Answers each question about a field definition by looking up its data type's traits, so that
 * type-dependent rules live in one table. Names are checked byte by byte after being upper-cased
 * by the system's string routine, and locale checks ask the system whether the table's language
 * and sort exist.
 */
#include "engine/format/FieldDefinitionRules.h"

#include "engine/format/FieldLiterals.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/format/FieldTypeTraits.h"
#include "support/Collation.h"
#include "support/EngineText.h"
#include "support/KeyEncodings.h"
#include "support/Locales.h"

#include <cstdint>

namespace strata {

void UpdateFieldSize(TFieldDefinition& definition) {
    // Uses the current DataType and Size, so it must run again whenever either of them changes.
    definition.PhysicalSize = StoredFieldSize(FieldTypeTraits(definition.DataType), definition.Size);
}

void UpdateFieldDecimals(TFieldDefinition& definition) { definition.PhysicalDecimals = definition.Decimals; }

std::uint8_t GetIndexedSize(const TFieldDefinition& definition) {
    return GetIndexedSize(KeyFieldOf(definition));
}

bool IsBlobField(const TFieldDefinition& definition) { return FieldTypeTraits(definition.DataType).IsBlob; }

bool IsTextIndexField(const TFieldDefinition& definition) {
    const TFieldTypeTraits& traits = FieldTypeTraits(definition.DataType);
    // A BLOB field counts only when its subtype is memo.
    return traits.ComparesAsText || (traits.IsBlob && definition.SubType == stMemo);
}

bool IsAutoIncrementField(const TFieldDefinition& definition) {
    return FieldTypeTraits(definition.DataType).MayBeAutoIncrement && definition.SubType == stAutoInc;
}

bool HasRecordStorage(const TFieldDefinition& definition) {
    // An auto-increment field reads its value from the record ID in the slot header, so it has no
    // bytes even when NotStored is 0.
    return !IsAutoIncrementField(definition) && definition.NotStored == 0;
}

bool DeclaresSize(std::uint8_t dataType) { return FieldTypeTraits(dataType).DeclaresSize; }

bool IsValidDeclaredSize(const TFieldDefinition& definition) {
    // A string of Size 250 passes and one of 251 fails; a type that has a size of its own passes
    // only with Size 0.
    return DeclaresSize(definition.DataType) ? definition.Size <= MaxDeclaredFieldSize : definition.Size == 0;
}

bool MayHaveDecimals(const TFieldDefinition& definition) { return FieldTypeTraits(definition.DataType).MayHaveDecimals; }

bool IsValidFieldLiteral(std::uint8_t dataType, std::string_view text) {
    // Whether the text is a value does not depend on the moment the keywords stand for.
    return text.empty() || ParseFieldLiteral(dataType, text, TLiteralNow{}).has_value();
}

bool IsNameStartCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Any byte from 128 up may start a name, except 255.
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_' || (byte >= 128 && byte <= 254);
}

std::string UpperCaseFieldName(std::string_view name) {
    std::string upper(name);
    // The name is upper-cased in place in the copy, so the caller's text is left unchanged.
    OSUpperString(0, 0, upper.data(), upper.size());
    return upper;
}

std::string NameCompareKey(std::string_view name) { return UpperCaseFieldName(TrimBlanks(name)); }

bool IsWellFormedFieldName(std::string_view upperCaseName) {
    // The length is counted in bytes, which matches the 30-byte room of FieldName.
    return !upperCaseName.empty() && IsNameStartCharacter(upperCaseName.front()) &&
           upperCaseName.size() <= MaxFieldNameLength;
}

bool IsTableLocaleAvailable(std::uint16_t languageID, std::uint16_t sortID) {
    // Language 0 is accepted without asking the system.
    return languageID == 0 || OSValidLocale(OSLocaleID(languageID, sortID));
}

}  // namespace strata
