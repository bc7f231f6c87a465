/*
 * Builds the test table's field list, index definitions over it, and index keys from string
 * values. Fields get numbers one past the current count, so field n sits at Fields[n-1], which the
 * lookups by number rely on. MakeIndexDefinition gives each key field its indexed size plus one
 * flag byte, plus a record-ID tail for non-unique indexes. MakeStringKey walks that same layout,
 * so its keys are exactly KeySize bytes.
 */
#include "tests/engine/index/IndexTestTable.h"

#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeMap.h"
#include "engine/format/FieldTypeTraits.h"
#include "support/KeyEncodings.h"

#include <algorithm>
#include <cstring>

namespace strata::index_testing {

namespace {

std::uint16_t Append(std::vector<TFieldDefinition>& fields, TFieldDefinition definition) {
    // Numbering is 1-based: the first field appended gets 1, the third gets 3.
    definition.FieldNumber = static_cast<std::uint16_t>(fields.size() + 1);
    // The size is filled in before the push, so the stored copy carries it.
    UpdateFieldSize(definition);
    fields.push_back(definition);
    return definition.FieldNumber;
}

}  // namespace

std::uint16_t TTestTable::AddStringField(const std::string& name, int size) {
    return Append(Fields, EncodeFieldDefinition(name, ftString, size));
}

std::uint16_t TTestTable::AddBlobField(const std::string& name, std::uint8_t subType) {
    TFieldDefinition definition = EncodeFieldDefinition(name, ftBlob, 0);
    definition.SubType = subType;
    return Append(Fields, definition);
}

std::uint16_t TTestTable::AddIntegerField(const std::string& name) {
    return Append(Fields, EncodeFieldDefinition(name, ftInteger, 0));
}

bool TTestTable::GetFieldDefinitionByNumber(std::uint16_t fieldNumber, TFieldDefinition& definition) const {
    // Zero and numbers past the count return false and leave `definition` untouched.
    if (fieldNumber == 0 || fieldNumber > Fields.size()) return false;
    definition = Fields[fieldNumber - 1u];
    return true;
}

TIndexDefinition MakeIndexDefinition(const TTestTable& table, const std::string& name,
                                     std::initializer_list<std::uint16_t> fields, TIndexOptions options) {
    TIndexDefinition definition;
    definition.IndexName.Set(name);
    definition.Unique = options.Unique ? 1 : 0;
    definition.Descending = options.Descending ? 1 : 0;
    definition.CaseInsensitive = options.CaseInsensitive ? 1 : 0;
    definition.Compression = options.Compression;
    int keySize = 0;
    for (std::uint16_t field : fields) {
        definition.KeyFields[definition.KeyFieldCount++] = field;
        // The extra byte is the flag that precedes each field: two fields of indexed size 24 give
        // 50.
        keySize += GetIndexedSize(table.Field(field)) + 1;
    }
    definition.KeySize = static_cast<std::uint16_t>(keySize + (options.Unique ? 0 : RecordIDKeySize));
    return definition;
}

std::vector<std::uint8_t> MakeStringKey(const TTestTable& table, const TIndexDefinition& definition,
                                        std::initializer_list<std::string_view> values, std::int32_t recordID) {
    std::vector<std::uint8_t> key(definition.KeySize, 0);
    std::size_t offset = 0;
    int field = 0;
    for (std::string_view value : values) {
        const TFieldDefinition& fieldDefinition = table.Field(definition.KeyFields[field]);
        const TKeyField info = KeyFieldOf(fieldDefinition);
        std::vector<std::uint8_t> stored(fieldDefinition.PhysicalSize, 0);
        // At most PhysicalSize-1 bytes are copied, so the stored value always ends in a zero byte
        // and longer strings are cut.
        std::memcpy(stored.data(), value.data(), std::min<std::size_t>(value.size(), stored.size() - 1));
        key[offset] = 1;
        PrepareDataForIndex(info, stored.data(), key.data() + offset, definition.CaseInsensitive != 0,
                            definition.DescendingFields[field] != 0 && definition.Descending == 0,
                            table.LanguageID, table.SortID);
        offset += GetIndexedSize(info) + 1u;
        ++field;
    }
    // The record ID fills the tail that non-unique definitions add to KeySize.
    if (definition.Unique == 0) FlipIntegerBits(recordID, key.data() + offset);
    return key;
}

// The 64-bit multiply keeps large page numbers from overflowing.
std::int64_t PageOffset(std::int32_t pageNumber) { return static_cast<std::int64_t>(pageNumber) * IndexPageSize; }

}  // namespace strata::index_testing
