// The rules one field definition must keep, shared by the header check of an existing table
// and the checks of a new one: derived sizes, declared sizes, names, literals, storage.
#pragma once

#include "engine/format/DataFileLayout.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace strata {

// Strings and the two byte types declare their size, at most this; every other type declares 0.
inline constexpr std::uint8_t MaxDeclaredFieldSize = 250;

// PhysicalSize from DataType and Size: the bytes the value takes in a record.
void UpdateFieldSize(TFieldDefinition& definition);
// PhysicalDecimals := Decimals.
void UpdateFieldDecimals(TFieldDefinition& definition);
// The bytes the value takes in an index key.
std::uint8_t GetIndexedSize(const TFieldDefinition& definition);

bool IsBlobField(const TFieldDefinition& definition);
// Strings and memos are the fields the text index takes words from.
bool IsTextIndexField(const TFieldDefinition& definition);
// The auto-increment field shows the record ID and has no bytes of its own.
bool IsAutoIncrementField(const TFieldDefinition& definition);
// Whether the field has its own bytes in a record slot.
bool HasRecordStorage(const TFieldDefinition& definition);
// Strings and the two byte types declare their size; the other types have a size of their own.
bool DeclaresSize(std::uint8_t dataType);
// Size within the bound for the types that declare one, 0 for the others.
bool IsValidDeclaredSize(const TFieldDefinition& definition);
// Only BCD fields carry decimals.
bool MayHaveDecimals(const TFieldDefinition& definition);

// Whether the text may stand as a default, minimum or maximum of a field of this type: empty
// texts always, any text for strings and bytes, otherwise a value of the type
// (engine/table/ValueLiterals.h) or, for dates, times and timestamps, the keywords
// CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP in any case (blanks around ignored).
bool IsValidFieldLiteral(std::uint8_t dataType, std::string_view text);

// ASCII letters, the underscore and the bytes 128 to 254.
bool IsNameStartCharacter(char c);
// The upper-case form of a field name, compared byte for byte wherever names are compared
// without regard to case.
std::string UpperCaseFieldName(std::string_view name);
// The form in which names of fields and indexes are compared: trimmed of blanks and upper-case.
std::string NameCompareKey(std::string_view name);
// An upper-case field name that is not empty, starts with a name-start character and has at
// most 30 characters.
bool IsWellFormedFieldName(std::string_view upperCaseName);

// Whether a table may have this language and sort: language 0 always, others when the
// system has their locale.
bool IsTableLocaleAvailable(std::uint16_t languageID, std::uint16_t sortID);

}  // namespace strata
