// The ground of the index tests and the index benchmark: a table's stand-in for the index
// file (names, settings, field definitions, write state), index definitions over its fields,
// and keys built from field values the way the cursor builds them.
#pragma once

#include "engine/format/DataFileLayout.h"
#include "engine/format/IndexFileLayout.h"
#include "engine/index/IndexFileOwner.h"

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace strata::index_testing {

class TTestTable : public TIndexFileOwner {
public:
    explicit TTestTable(std::string directory) : Directory(std::move(directory)) {}

    // A string field of `size` characters; its field number.
    std::uint16_t AddStringField(const std::string& name, int size);
    // A BLOB field of the given subtype (memo, graphic ...); its field number.
    std::uint16_t AddBlobField(const std::string& name, std::uint8_t subType);
    std::uint16_t AddIntegerField(const std::string& name);
    const TFieldDefinition& Field(std::uint16_t number) const { return Fields.at(number - 1u); }

    std::string GetTableName() const override { return Name; }
    std::string GetDirectoryPath() const override { return Directory; }
    bool GetEncrypted() const override { return Encrypted; }
    std::uint16_t GetLanguageID() const override { return LanguageID; }
    std::uint16_t GetSortID() const override { return SortID; }
    bool GetFieldDefinitionByNumber(std::uint16_t fieldNumber, TFieldDefinition& definition) const override;
    bool GetInTransaction() const override { return InTransaction; }
    bool GetWrittenSinceOpen() const override { return WrittenSinceOpen; }
    void MarkWritten() override { WrittenSinceOpen = true; }
    bool GetForceBufferFlush() const override { return false; }
    std::uint16_t GetRandomLockSlot() override { return static_cast<std::uint16_t>(Random() & 0xFFFF); }

    std::string Name = "people";
    std::string Directory;
    bool Encrypted = false;
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    bool InTransaction = false;
    bool WrittenSinceOpen = false;
    std::vector<TFieldDefinition> Fields;
    std::minstd_rand Random{7};
};

struct TIndexOptions {
    bool Unique = false;
    bool Descending = false;
    std::uint8_t Compression = icNone;
    bool CaseInsensitive = false;
};

// A definition over the fields with the key size they make.
TIndexDefinition MakeIndexDefinition(const TTestTable& table, const std::string& name,
                                     std::initializer_list<std::uint16_t> fields, TIndexOptions options);

// The key of a record whose key fields hold these strings (in key order), and its record ID
// when the index is not unique: flag byte 1 and the prepared value of each field.
std::vector<std::uint8_t> MakeStringKey(const TTestTable& table, const TIndexDefinition& definition,
                                        std::initializer_list<std::string_view> values, std::int32_t recordID);

// Where page n lies in the file.
std::int64_t PageOffset(std::int32_t pageNumber);

}  // namespace strata::index_testing
