// TDataFile: a table's data file object. It keeps the file's header and field definitions in
// memory, creates, opens, reads, writes and checks them, and hands out the header's values,
// counters and copies of the definitions.
//
// States: closed -> open (OpenFile, or CreateDataFile) -> closed (CloseFile). While open it
// holds the 127-byte header image and one definition per field, position 1 first; closed, it
// holds no definitions. A failed OpenFile leaves it closed.
//
// Flags:
//   - the header's HeaderModified byte: set by every change of a header value made here,
//     cleared by ReadHeader and WriteHeader (it travels in the written block: 1 when a
//     modified header is written, 0 when a write is forced on an unmodified one);
//   - FieldsModified: set by CreateDataFile and UpdateFieldDefinitionByPos, cleared by
//     ReadFields and WriteFields;
//   - WrittenSinceOpen: set by WriteHeader, cleared when the file is opened or created; the
//     table's own written-since-open state takes it in.
//
// Invariants (CheckInvariants checks them): closed, it holds no definitions; open, it holds
// exactly FieldCount, at most 1024; HeaderModified is 0 or 1.
//
// Nothing read from the file is trusted until CheckHeader has passed: until then the
// definitions' derived sizes and offsets may be anything, and CheckHeader recomputes the
// derived sizes in place. Lookups hand out copies, never the stored definitions.
//
// Encrypted tables: the definitions are scrambled as one block with the data key, and the
// description and password characters in the header with the header key (support/
// Scrambler.h). In memory the definitions are in clear and the header image is kept as the
// file holds it, its strings scrambled; GetPassword and GetDescription unscramble copies.
// The password is never logged or put into an error.
//
// Errors about the file's contents name the table (SetTableContext) and its data directory;
// errors of the file layer name the file's full path.
#pragma once

#include "engine/table/DataFileLayout.h"
#include "support/FileHandler.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace strata {

class TDataFile : public TFileHandler {
public:
    TDataFile() = default;
    ~TDataFile() override;

    // The table's name and data directory path, the contexts of errors about the contents.
    void SetTableContext(std::string directoryPath, std::string tableName);
    // Whether every write of the definitions and every cut of the file is flushed to disk
    // (the session's setting, passed on by the table).
    void SetForceBufferFlush(bool value) { ForceBufferFlush = value; }

    // Builds the header and the definitions (copies of the given ones, whose derived sizes
    // and offsets the caller has filled in) and creates the file empty; nothing is written
    // until the first WriteHeader and WriteFields. Raises 9492 for more than 1024 fields,
    // 9498 for more than 128 BLOB fields, 9477 for a record size above 65535.
    void CreateDataFile(std::uint16_t languageID, std::uint16_t sortID, std::uint16_t userMajorVersion,
                        std::uint16_t userMinorVersion, bool encrypted, const std::string& password,
                        const std::string& description, std::uint16_t blobBlockSize,
                        std::span<const TFieldDefinition> fieldDefinitions);
    // Opens the file and reads the header and the definitions; nothing when open. Raises
    // 8961 for more than 1024 definitions.
    void OpenFile() override;
    // Frees the definitions and closes the file; nothing when closed.
    void CloseFile() override;

    // The whole check of the header and the definitions against each other and the file:
    // 12035 for another format version, 15878 for a locale this system lacks, 8961 for any
    // other fault. Recomputes every definition's derived sizes.
    void CheckHeader();
    // 12035 unless the header is of format version 5.
    void CheckHeaderVersion() const;

    void ReadHeader();
    // Writes the header when forced or modified, with the next update stamp, the engine
    // version and the time now; whether it wrote.
    bool WriteHeader(bool force);
    void UpdateHeaderStamp();
    void ReadFields();
    // Writes the definitions when modified; whether it wrote.
    bool WriteFields();
    // Empties the table: cuts the file after the definitions and resets the record counters.
    void ClearHeader();
    void GetHeader(TDataHeader& header) const { header = Header; }
    // The password and description cut to 15 and 50 characters; the password is kept only
    // for an encrypted table.
    void UpdateHeader(const std::string& password, const std::string& description, std::int32_t lastRecordID,
                      std::uint16_t userMajorVersion, std::uint16_t userMinorVersion);

    std::uint16_t GetFieldCount() const { return Header.FieldCount; }
    std::uint16_t GetBlobFieldCount() const { return Header.BlobFieldCount; }
    std::uint16_t GetRecordSize() const { return Header.RecordSize; }
    std::uint32_t GetBlobBlockSize() const;
    std::uint16_t GetLanguageID() const { return Header.LanguageID; }
    std::uint16_t GetSortID() const { return Header.SortID; }
    std::uint16_t GetUserMajorVersion() const { return Header.UserMajorVersion; }
    std::uint16_t GetUserMinorVersion() const { return Header.UserMinorVersion; }
    std::uint8_t GetVersionNum() const { return Header.VersionNum; }
    bool GetEncrypted() const { return Header.Encrypted != 0; }
    std::string GetDescription() const;
    // Empty for a table that is not encrypted.
    std::string GetPassword() const;
    // The local time of the last header write as a day-count date-time value.
    double GetLastUpdated() const { return Header.LastUpdated + LastUpdatedDateDelta; }
    std::int32_t GetLastRecordID() const { return Header.LastRecordID; }
    std::int32_t GetLastUpdateStamp() const { return Header.LastUpdateStamp; }
    std::int32_t GetPhysicalRecordsUsed() const { return Header.NextPhysicalRecordNumber - 1; }
    // The length of a well-formed file with this header: definitions and slots included.
    std::int64_t GetFileSize() const;

    // Record IDs and BLOB signatures run 1 ... 2147483647 and then start again at 1.
    std::int32_t GetNextFreeRecordID();
    void SetNextFreeRecordID(std::int32_t value);
    std::int32_t GetNextFreeBlobSignature();

    // Copies of a definition; each returns false, leaving `definition` untouched, when there
    // is none. By number and by name the copy's Position is filled in. Names compare without
    // regard to case.
    bool GetFieldDefinitionByPos(std::uint16_t position, TFieldDefinition& definition) const;
    bool GetFieldDefinitionByNumber(std::uint16_t fieldNumber, TFieldDefinition& definition) const;
    bool GetFieldDefinitionByName(const std::string& name, TFieldDefinition& definition) const;
    // The position of the field of that name; 0 when there is none.
    std::uint16_t GetFieldNumber(const std::string& name) const;
    // Takes the number, name, subtype, description, required flag and literals of
    // `definition` into the stored one; type, sizes and offset stay. False for no such position.
    bool UpdateFieldDefinitionByPos(std::uint16_t position, const TFieldDefinition& definition);

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

    bool GetHeaderModified() const { return Header.HeaderModified != 0; }
    bool GetFieldsModified() const { return FieldsModified; }
    bool GetWrittenSinceOpen() const { return WrittenSinceOpen; }

private:
    [[noreturn]] void RaiseTableError(std::uint16_t code) const;
    void MarkHeaderModified() { Header.HeaderModified = 1; }
    // The header string's characters scrambled for an encrypted table, in clear otherwise.
    template <typename TString>
    void StoreHeaderString(TString& stored, const std::string& text) const;
    template <typename TString>
    std::string LoadHeaderString(const TString& stored) const;
    // Where the definitions end and the record slots begin.
    std::int64_t DefinitionsEnd() const { return DataHeaderSize + FieldDefinitionSize * Header.FieldCount; }
    void FlushWhenForced();

    TDataHeader Header{};
    std::vector<TFieldDefinition> Definitions;
    bool FieldsModified = false;
    bool WrittenSinceOpen = false;
    bool ForceBufferFlush = false;
    std::string DirectoryPath;
    std::string TableName;
};

}  // namespace strata
