/*
 * Checks a new table's definition in three steps: the table as a whole, then each field, then the
 * indexes. The first fault found is raised through RaiseError, naming the table's directory and
 * name and the field or index at fault. Each step also writes back what the files will store. The
 * field pass trims names and lays out sizes and offsets. The index pass looks fields up by the
 * numbers the field pass has checked, sets key field counts and key sizes, and empties every tree,
 * so CheckNewTableDefinition must run the steps in that order.
 */
#include "engine/format/TableDefinitionChecks.h"

#include "engine/format/BlobFileLayout.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/format/TableDefinition.h"
#include "support/EngineText.h"
#include "support/FieldTypes.h"
#include "support/errors/StrataErrors.h"

#include <string>
#include <unordered_map>

namespace strata {

namespace {

// An encrypted table's password: not empty once trimmed, at most this long.
constexpr std::size_t MaxTablePasswordLength = 15;

// The directory goes in as the database context; the field and index contexts stay empty unless
// given.
[[noreturn]] void Raise(TErrorCode code, const TTableNames& names, std::string field = {}, std::string index = {}) {
    RaiseError(code, {.Database = names.DirectoryPath,
                      .Table = names.TableName,
                      .Field = std::move(field),
                      .Index = std::move(index)});
}

// A new field's name as the table will store it: trimmed and cut to the longest name.
std::string NewFieldName(const TFieldDefinition& field) {
    // Both passes of CheckNewFieldDefinitions use this, so duplicates are judged on the name as
    // stored: "Qty " and "qty" collide once trimmed and upper-cased.
    std::string name(TrimBlanks(field.FieldName.Get()));
    name.resize(std::min(name.size(), MaxFieldNameLength));
    return name;
}

// Linear search by FieldNumber that returns the first match, or nullptr when no field has that
// number.
const TFieldDefinition* FindField(std::span<const TFieldDefinition> fields, std::uint16_t fieldNumber) {
    for (const TFieldDefinition& field : fields)
        if (field.FieldNumber == fieldNumber) return &field;
    return nullptr;
}

// A new index starts with no pages: root, next free page, data root and work flag are all zeroed,
// whatever the caller filled in.
void ClearTreeState(TIndexDefinition& index) {
    index.RootPageNumber = 0;
    index.NextFreePageNumber = 0;
    index.DataRootPageNumber = 0;
    index.WorkFlag = 0;
}

// The key fields of the index, checked, and the bytes their keys take; count := how many.
std::uint16_t CheckKeyFields(std::span<const TFieldDefinition> fields, TIndexDefinition& index,
                             const std::string& indexName, bool unknownEndsList, const TTableNames& names,
                             std::uint8_t& count) {
    count = 0;
    std::uint16_t keyBytes = 0;
    bool ended = false;
    for (std::uint8_t i = 0; i < MaxKeyFields; ++i) {
        const std::uint16_t fieldNumber = index.KeyFields[i];
        // Once a 0 has ended the list, every later slot must also be 0: a list such as 3, 0, 5
        // raises STRATA_INVALIDIDXDESC naming field 5.
        if (ended || fieldNumber == 0) {
            if (fieldNumber != 0) Raise(STRATA_INVALIDIDXDESC, names, std::to_string(fieldNumber), indexName);
            ended = true;
            continue;
        }
        const TFieldDefinition* field = FindField(fields, fieldNumber);
        if (field == nullptr) {
            // An unknown field number raises, except in a primary index the table declares it has
            // none of; there this slot and all later ones are zeroed and the scan stops.
            if (!unknownEndsList) Raise(STRATA_INVALIDIDXDESC, names, std::to_string(fieldNumber), indexName);
            // What follows is not looked at: the table has no primary index to keep.
            for (std::uint8_t j = i; j < MaxKeyFields; ++j) index.KeyFields[j] = 0;
            break;
        }
        // BLOB fields cannot be key fields; STRATA_SEARCHCOLREQD names the field.
        if (IsBlobField(*field)) Raise(STRATA_SEARCHCOLREQD, names, field->FieldName.Get(), indexName);
        // Each key field takes its indexed size plus one byte: fields of indexed sizes 4 and 10
        // give 5 + 11 = 16 key bytes and a count of 2.
        keyBytes = static_cast<std::uint16_t>(keyBytes + GetIndexedSize(*field) + 1);
        ++count;
    }
    return keyBytes;
}

void CheckIndex(std::span<const TFieldDefinition> fields, TIndexDefinition& index, bool primary, bool noPrimaryIndex,
                const TTableNames& names) {
    // The primary index is named in errors by a fixed name, so clearing its stored name below does
    // not change what errors show.
    const std::string indexName = primary ? PrimaryIndexErrorName : index.IndexName.Get();
    if (primary) {
        index.IndexName.Set("");
        index.Unique = 1;
    }
    std::uint8_t count = 0;
    // Unknown fields may end the list only for a primary index when the table has none.
    const std::uint16_t keyBytes = CheckKeyFields(fields, index, indexName, primary && noPrimaryIndex, names, count);
    if (keyBytes > MaxKeyFieldBytes) Raise(STRATA_INVALIDKEY, names, {}, indexName);
    // An index with no key bytes is refused, except the absent primary index, whose key size then
    // stays 0.
    if (keyBytes == 0 && !(primary && noPrimaryIndex)) Raise(STRATA_INVALIDKEY, names, {}, indexName);
    index.KeyFieldCount = count;
    // A non-unique index with key fields adds RecordIDKeySize: 16 key bytes give 16 +
    // RecordIDKeySize. A unique or empty index keeps its key bytes as they are.
    index.KeySize = static_cast<std::uint16_t>(keyBytes + (index.Unique != 0 || keyBytes == 0 ? 0 : RecordIDKeySize));
    ClearTreeState(index);
}

void CheckTextIndex(std::span<const TFieldDefinition> fields, TIndexDefinition& index, const TTableNames& names) {
    const std::string indexName = index.IndexName.Get();
    std::uint8_t count = 0;
    // Unlike CheckKeyFields, the scan stops at the first 0 and does not look at the slots after
    // it; an empty list is allowed and gives a count of 0.
    for (std::uint8_t i = 0; i < MaxKeyFields && index.KeyFields[i] != 0; ++i, ++count) {
        const TFieldDefinition* field = FindField(fields, index.KeyFields[i]);
        if (field == nullptr) Raise(STRATA_INVALIDIDXDESC, names, std::to_string(index.KeyFields[i]), indexName);
        // Each field must be one the text index accepts, else STRATA_SEARCHCOLREQD names it.
        if (!IsTextIndexField(*field)) Raise(STRATA_SEARCHCOLREQD, names, field->FieldName.Get(), indexName);
    }
    index.KeyFieldCount = count;
    // The text index's key size is fixed, whatever its fields are.
    index.KeySize = TextIndexKeySize;
    ClearTreeState(index);
}

}  // namespace

void CheckTableStructure(const TTableDefinition& definition, const TTableNames& names) {
    if (definition.Encrypted) {
        // Blanks do not count: a password of only blanks, or one longer than 15 characters once
        // trimmed, raises STRATA_INVALIDPASSWORD.
        const std::string_view password = TrimBlanks(definition.Password);
        if (password.empty() || password.size() > MaxTablePasswordLength) Raise(STRATA_INVALIDPASSWORD, names);
    }
    // The language and sort IDs must name a locale that can be loaded.
    if (!IsTableLocaleAvailable(definition.LanguageID, definition.SortID)) Raise(STRATA_CANNOTLOADLDDRV, names);
    if (definition.FieldDefinitions.size() > MaxFieldCount) Raise(STRATA_FLDLIMIT, names);
    // Slots past the secondary indexes are the engine's own: a count reaching into them would
    // only be refused once the files were half made.
    if (definition.IndexCount > MaxSecondaryIndexes) Raise(STRATA_INDEXLIMIT, names);
    // The BLOB block size must be at least MinBlobBlockSize.
    if (definition.BlobBlockSize < MinBlobBlockSize) Raise(STRATA_BLOBLIMIT, names);
}

void CheckNewFieldDefinitions(std::span<TFieldDefinition> fields, const TTableNames& names) {
    // The first pass counts each upper-cased stored name and each field number over all fields.
    // This lets the second pass refuse a duplicate at the first position that has one.
    std::unordered_map<std::string, int> nameCounts;
    std::unordered_map<std::uint16_t, int> numberCounts;
    for (const TFieldDefinition& field : fields) {
        ++nameCounts[UpperCaseFieldName(NewFieldName(field))];
        ++numberCounts[field.FieldNumber];
    }

    // Field values are laid out starting right after the record header.
    std::uint16_t offset = RecordHeaderSize;
    for (std::size_t position = 0; position < fields.size(); ++position) {
        TFieldDefinition& field = fields[position];
        const std::string name = NewFieldName(field);
        // The trimmed, cut name is written back before the checks below run.
        field.FieldName.Set(name);
        const std::string upperName = UpperCaseFieldName(name);
        // A name that is malformed, or shared with any other field without regard to case, raises
        // STRATA_INVALIDFIELDNAME.
        if (!IsWellFormedFieldName(upperName) || nameCounts[upperName] > 1)
            Raise(STRATA_INVALIDFIELDNAME, names, name);
        // Stored tables number their fields by position; any other numbering could not be
        // opened again.
        if (numberCounts[field.FieldNumber] > 1 || field.FieldNumber != position + 1)
            Raise(STRATA_INVALIDFLDTYPE, names, name);
        // A DataType of 0 is refused.
        if (field.DataType == 0) Raise(STRATA_INVALIDFLDTYPE, names, name);
        // Only types that declare a size may give one, up to MaxDeclaredFieldSize; for every other
        // type the size is cleared to 0.
        if (DeclaresSize(field.DataType)) {
            if (field.Size > MaxDeclaredFieldSize) Raise(STRATA_INVALIDFLDTYPE, names, name);
        } else {
            field.Size = 0;
        }
        // The default, minimum and maximum must each be a literal valid for the field's type.
        if (!IsValidFieldLiteral(field.DataType, field.DefaultValue.Get()) ||
            !IsValidFieldLiteral(field.DataType, field.MinValue.Get()) ||
            !IsValidFieldLiteral(field.DataType, field.MaxValue.Get()))
            Raise(STRATA_INVALIDVCHKSTRUCT, names, name);
        // Decimals are cleared for fields that may not carry them before the derived size and
        // decimals are computed.
        if (!MayHaveDecimals(field)) field.Decimals = 0;
        UpdateFieldSize(field);
        UpdateFieldDecimals(field);
        field.NotStored = 0;
        // The auto-increment field is the header's record ID and takes no bytes of its own. Every
        // other field gets the next free offset and uses a has-value byte plus PhysicalSize bytes:
        // physical sizes 4 then 10 give offsets 9 and 14, and the next field starts at 25.
        if (IsAutoIncrementField(field)) {
            field.Offset = AutoIncrementFieldOffset;
        } else {
            field.Offset = offset;
            offset = static_cast<std::uint16_t>(offset + field.PhysicalSize + 1);
        }
    }
}

void VerifyIndexInformation(std::span<const TFieldDefinition> fields,
                            std::span<TIndexDefinition, IndexSlotCount> indexes, std::uint8_t indexCount,
                            bool noPrimaryIndex, const TTableNames& names) {
    // The primary index is checked first, then slots 1 to indexCount, then the text index,
    // whatever indexCount is.
    CheckIndex(fields, indexes[PrimaryIndexSlot], true, noPrimaryIndex, names);
    for (std::uint8_t slot = 1; slot <= indexCount; ++slot) {
        TIndexDefinition& index = indexes[slot];
        const std::string name = index.IndexName.Get();
        const std::string_view trimmed = TrimBlanks(name);
        // An index name must be non-empty once trimmed and must begin with a name-start character,
        // else STRATA_INVALIDINDEXNAME.
        if (trimmed.empty() || !IsNameStartCharacter(trimmed.front())) Raise(STRATA_INVALIDINDEXNAME, names, {}, name);
        // Every pair of secondary indexes is compared by NameCompareKey; the first of two matching
        // slots that is reached raises STRATA_INDEXEXISTS with its own name.
        for (std::uint8_t other = 1; other <= indexCount; ++other)
            if (other != slot && NameCompareKey(indexes[other].IndexName.Get()) == NameCompareKey(name))
                Raise(STRATA_INDEXEXISTS, names, {}, name);
        CheckIndex(fields, index, false, noPrimaryIndex, names);
    }
    CheckTextIndex(fields, indexes[TextIndexSlot], names);
}

void CheckNewTableDefinition(TTableDefinition& definition, const TTableNames& names) {
    CheckTableStructure(definition, names);
    CheckNewFieldDefinitions(definition.FieldDefinitions, names);
    // This is read before the index checks, which may zero the primary key list: no first key
    // field means the table has no primary index.
    const bool noPrimaryIndex = definition.IndexDefinitions[PrimaryIndexSlot].KeyFields[0] == 0;
    VerifyIndexInformation(definition.FieldDefinitions, definition.IndexDefinitions, definition.IndexCount,
                           noPrimaryIndex, names);
}

}  // namespace strata
