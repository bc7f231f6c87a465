// TCursorRecordFormat: a cursor's copy of its table's record format (the field definitions,
// record size and language) and everything done to record images with it: field access by
// number or name, new records with their default values, and validation before a write.
//
// States: empty (closed cursor: no definitions, sizes 0, no data file) -> loaded (Load, at
// the open) -> empty (Clear, at the close).
// Invariants, loaded: one definition copy per field, position n at index n - 1, each with its
// table-qualified SourceName and its physical field number; the Has... flags say whether any
// field has an auto-increment type, a validity check or a default value. A write touches only
// its own field's bytes; an image shorter than RecordSize, or a source or destination shorter
// than the value it carries, is refused (std::invalid_argument) before any byte is written.
#pragma once

#include "engine/cursor/CursorErrorNames.h"
#include "engine/format/DataFileLayout.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace strata {

class TDataFile;

class TCursorRecordFormat {
public:
    explicit TCursorRecordFormat(const TCursorErrorNames& names) : Names(names) {}
    TCursorRecordFormat(const TCursorRecordFormat&) = delete;
    TCursorRecordFormat& operator=(const TCursorRecordFormat&) = delete;

    // Copies the data file's format; the definitions' SourceName are qualified by `tableName`.
    void Load(const TDataFile& dataFile, const std::string& tableName);
    void Clear();

    std::uint16_t GetFieldCount() const { return FieldCount; }
    std::uint16_t GetRecordSize() const { return RecordSize; }
    std::uint16_t GetLanguageID() const { return LanguageID; }
    std::uint16_t GetSortID() const { return SortID; }
    const std::vector<TFieldDefinition>& GetFieldDefinitions() const { return FieldDefinitions; }
    bool GetHasAutoIncField() const { return HasAutoIncField; }
    bool GetHasValidityChecks() const { return HasValidityChecks; }
    bool GetHasDefaultValues() const { return HasDefaultValues; }

    // Field numbering: positions from 1; 9985 for anything else.
    // Inline: reading a record's fields looks each one up here.
    const TFieldDefinition& GetFieldDefinitionByPos(std::uint16_t position) const {
        if (position < 1 || position > FieldDefinitions.size()) RaisePositionOutOfRange(position);
        return FieldDefinitions[position - 1u];
    }
    const TFieldDefinition& GetFieldDefinitionByNumber(std::uint16_t fieldNumber) const;
    const TFieldDefinition& GetFieldDefinitionByName(const std::string& name) const;
    TFieldDefinition GetPhysicalFieldDefinition(std::uint16_t fieldNumber) const;
    bool GetPhysicalFieldDefinitionForFieldName(const std::string& name, TFieldDefinition& definition) const;

    void GetField(const TFieldDefinition& definition, std::span<const std::uint8_t> record, bool& isNull,
                  std::span<std::uint8_t> destination) const;
    void PutField(const TFieldDefinition& definition, std::span<std::uint8_t> record, bool blobEmpty,
                  std::span<const std::uint8_t> source) const;

    // std::invalid_argument for an image shorter than a record.
    void CheckRecordImage(std::span<const std::uint8_t> record) const;
    void ClearRecord(std::span<std::uint8_t> record) const;
    void InitRecord(std::span<std::uint8_t> record) const;
    void CheckRecordValidity(std::span<const std::uint8_t> record) const;
    std::int32_t GetRecordID(std::span<const std::uint8_t> record) const;
    void PutRecordID(std::span<std::uint8_t> record, std::int32_t recordID) const;
    std::int32_t GetRecordNo(std::span<const std::uint8_t> record) const;

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants(bool loaded) const;

private:
    [[noreturn]] void RaiseFieldError(TErrorCode code, const std::string& field) const { Names.Raise(code, field); }
    // 9985 naming the position.
    [[noreturn]] void RaisePositionOutOfRange(std::uint16_t position) const;
    // Whether the field's value in the record keeps the limit `text` (a minimum when
    // `minimum`, else a maximum); limits of types without an order always hold.
    bool CheckField(const std::string& text, bool minimum, const TFieldDefinition& definition,
                    std::span<const std::uint8_t> record) const;

    const TCursorErrorNames& Names;
    const TDataFile* DataFile = nullptr;
    std::uint16_t FieldCount = 0;
    std::uint16_t RecordSize = 0;
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    std::vector<TFieldDefinition> FieldDefinitions;
    bool HasAutoIncField = false;
    bool HasValidityChecks = false;
    bool HasDefaultValues = false;
};

}  // namespace strata
