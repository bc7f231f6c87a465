/*
 * Keeps a table's data-file header and field definitions: it builds them for a new table, checks
 * an opened header against its definitions and the file's length, and reads and writes the
 * definition block, scrambled with the data key when the table is encrypted. Header strings stay
 * scrambled in the header image and are unscrambled only into copies. HeaderOpened, FileClosing,
 * PrepareHeaderWrite and CheckHeaderOnDisk override TFileWithHeader's hooks to load and drop the
 * definitions, stamp each header write and refuse a half-written header. The record ID and BLOB
 * signature counters wrap back to 1 after the largest int32, and every change to them marks the
 * header modified.
 */
#include "engine/record/DataFile.h"

#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldDefinitionRules.h"
#include "platform/OS.h"
#include "support/EngineText.h"
#include "support/Scrambler.h"
#include "support/SupportSettings.h"
#include "support/errors/StrataErrors.h"

#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace strata {

namespace {

// The counter's next value: 1 ... 2147483647, then 1 again.
std::int32_t NextWrappingCounter(TLEInt32& counter) {
    const std::int32_t last = counter;
    const std::int32_t next = last == std::numeric_limits<std::int32_t>::max() ? 1 : last + 1;
    // Written back before it is returned, so the header holds the value handed out: 41 becomes 42,
    // and 2147483647 becomes 1.
    counter = next;
    return next;
}

}  // namespace

TDataFile::TDataFile(TDataFileOwner& owner)
    : TFileWithHeader(owner, THeaderScrambling::None), Owner(owner), RecordStack(*this) {}

TDataFile::~TDataFile() {
    CloseFile();
}

void TDataFile::RaiseTableError(std::uint16_t code) const {
    RaiseError(code, {.Database = Owner.GetDirectoryPath(), .Table = Owner.GetTableName()});
}

void TDataFile::RaiseSlotDamage(std::int32_t recordNumber, std::string_view problem) const {
    RaiseFileCorruption(STRATA_FILECORRUPT, "slot " + std::to_string(recordNumber), problem);
}

template <typename TString>
void TDataFile::StoreHeaderString(TString& stored, const std::string& text) const {
    stored.Set(text);
    if (GetEncrypted())
        EncryptBuffer(stored.Characters(), static_cast<std::int64_t>(stored.Length()), SupportSettings().HeaderKey);
}

template <typename TString>
std::string TDataFile::LoadHeaderString(const TString& stored) const {
    // Unscrambles a copy, so the header image stays as the file holds it.
    TString copy = stored;
    if (GetEncrypted())
        DecryptBuffer(copy.Characters(), static_cast<std::int64_t>(copy.Length()), SupportSettings().HeaderKey);
    return copy.Get();
}

void TDataFile::CreateDataFile(std::uint16_t languageID, std::uint16_t sortID, std::uint16_t userMajorVersion,
                               std::uint16_t userMinorVersion, bool encrypted, const std::string& password,
                               const std::string& description, std::uint16_t blobBlockSize,
                               std::span<const TFieldDefinition> fieldDefinitions) {
    // The field count is checked before anything else, so an oversized definition list raises
    // before any header value is built.
    if (fieldDefinitions.size() > MaxFieldCount) RaiseTableError(STRATA_FLDLIMIT);
    TDataHeader header{};
    header.LanguageID = languageID;
    header.SortID = sortID;
    header.UserMajorVersion = userMajorVersion;
    header.UserMinorVersion = userMinorVersion;
    header.Encrypted = encrypted ? 1 : 0;
    header.FieldCount = static_cast<std::uint16_t>(fieldDefinitions.size());
    header.BlobBlockSize = blobBlockSize;

    std::uint16_t blobFieldCount = 0;
    // Each stored field takes its PhysicalSize plus one byte after the record header. Example:
    // fields of 4 and 10 bytes give RecordHeaderSize + 5 + 11. The sum is kept in 64 bits so it
    // cannot wrap before it is compared with MaxRecordSize.
    std::int64_t recordSize = RecordHeaderSize;
    for (const TFieldDefinition& definition : fieldDefinitions) {
        // The `&&` raises the BLOB count only for BLOB fields.
        if (IsBlobField(definition) && ++blobFieldCount > MaxBlobFieldCount) RaiseTableError(STRATA_BLOBLIMIT);
        if (HasRecordStorage(definition)) recordSize += definition.PhysicalSize + 1;
    }
    if (recordSize > MaxRecordSize) RaiseTableError(STRATA_RECTOOBIG);
    header.BlobFieldCount = blobFieldCount;
    header.RecordSize = static_cast<std::uint16_t>(recordSize);
    header.VersionNum = DataFileVersion;
    header.NextFreeRecordNumber = 0;
    header.NextPhysicalRecordNumber = 1;
    header.LastRecordID = 0;
    header.LastUpdateStamp = 0;
    header.HeaderModified = 1;

    // The header is assigned before the strings are stored, because StoreHeaderString decides on
    // scrambling through GetEncrypted, which reads this header.
    Header = header;
    StoreHeaderString(Header.Password, encrypted ? password : std::string());
    StoreHeaderString(Header.Description, description);
    Definitions.assign(fieldDefinitions.begin(), fieldDefinitions.end());
    FieldsModified = true;
    CreateFile();
}

void TDataFile::HeaderOpened() {
    // Checked before ReadFields allocates and reads FieldCount definitions.
    if (Header.FieldCount > MaxFieldCount) RaiseFileCorruption(STRATA_HEADERCORRUPT, "header", "too many fields");
    ReadFields();
}

void TDataFile::FileClosing() {
    FreeRecordBuffers();
    // Swapping with an empty vector gives the image's memory back, which clear would keep.
    std::vector<std::uint8_t>().swap(ScanImage);
    // Spares are of this file's record size.
    RecordStack.Clear();
    Definitions.clear();
    Definitions.shrink_to_fit();
    FieldsModified = false;
}

void TDataFile::CheckHeaderVersion() const {
    if (Header.VersionNum != DataFileVersion) RaiseTableError(STRATA_OLDVERSION);
}

void TDataFile::CheckHeader() {
    CheckHeaderDefinitions();
    CheckNoWriteInProgress();
    const auto corrupt = [this](std::string_view problem) { RaiseFileCorruption(STRATA_HEADERCORRUPT, "header", problem); };

    const std::int64_t fileSize = TFileHandler::GetSize();
    // Example: definitions ending at 1000, a RecordSize of 50 and a file of 1250 bytes give 5
    // slots, so NextPhysicalRecordNumber must be 6 and NextFreeRecordNumber must lie in 0 ... 5.
    const std::int64_t slotBytes = fileSize - DefinitionsEnd();
    // A file shorter than its own definitions cannot be a table, whatever the counters say.
    if (slotBytes < 0 || slotBytes % Header.RecordSize != 0) corrupt("file size not a whole number of slots");
    const std::int64_t slotCount = slotBytes / Header.RecordSize;
    if (Header.NextPhysicalRecordNumber != slotCount + 1) corrupt("record count does not match the file size");
    if (Header.NextFreeRecordNumber < 0 || Header.NextFreeRecordNumber > slotCount)
        corrupt("first free slot out of range");
}

void TDataFile::CheckHeaderDefinitions() {
    CheckHeaderVersion();
    if (!IsTableLocaleAvailable(Header.LanguageID, Header.SortID)) RaiseTableError(STRATA_CANNOTLOADLDDRV);
    const auto corrupt = [this](std::string_view problem) { RaiseFileCorruption(STRATA_HEADERCORRUPT, "header", problem); };

    // Each name and number is compared with every other position's: count them all first.
    // A name is checked as it is stored and compared with the others' names trimmed.
    std::vector<std::string> upperNames;
    std::vector<std::string> trimmedUpperNames;
    std::unordered_map<std::string, int> trimmedNameCounts;
    std::unordered_map<std::uint16_t, int> fieldNumberCounts;
    for (const TFieldDefinition& definition : Definitions) {
        const std::string name = definition.FieldName.Get();
        upperNames.push_back(UpperCaseFieldName(name));
        trimmedUpperNames.push_back(NameCompareKey(name));
        ++trimmedNameCounts[trimmedUpperNames.back()];
        ++fieldNumberCounts[definition.FieldNumber];
    }

    std::int64_t expectedOffset = RecordHeaderSize;
    for (std::size_t index = 0; index < Definitions.size(); ++index) {
        TFieldDefinition& definition = Definitions[index];
        // The derived size and decimals are recomputed before the checks below rely on them.
        UpdateFieldSize(definition);
        UpdateFieldDecimals(definition);
        const std::string& upperName = upperNames[index];
        const std::string field = "field " + std::to_string(index + 1);
        const auto fieldCorrupt = [this, &field](std::string_view problem) {
            RaiseFileCorruption(STRATA_HEADERCORRUPT, field, problem);
        };
        if (definition.FieldName.StoredLength() > MaxFieldNameLength || !IsWellFormedFieldName(upperName))
            fieldCorrupt("bad name");
        const auto sameName = trimmedNameCounts.find(upperName);
        // The lookup uses the name as stored. When that name equals its own compare key, its own
        // count is 1 and only a second holder makes it repeated; when it differs, any match
        // belongs to another field. Example: two fields both named A give a count of 2 against an
        // own count of 1.
        const int ownCount = trimmedUpperNames[index] == upperName ? 1 : 0;
        if (sameName != trimmedNameCounts.end() && sameName->second > ownCount) fieldCorrupt("repeated name");
        if (fieldNumberCounts[definition.FieldNumber] > 1) fieldCorrupt("repeated field number");
        if (definition.DataType == 0 || !IsValidDeclaredSize(definition)) fieldCorrupt("bad type or size");
        if (!IsValidFieldLiteral(definition.DataType, definition.DefaultValue.Get()) ||
            !IsValidFieldLiteral(definition.DataType, definition.MinValue.Get()) ||
            !IsValidFieldLiteral(definition.DataType, definition.MaxValue.Get()))
            fieldCorrupt("bad default, minimum or maximum");
        if (!MayHaveDecimals(definition) && definition.Decimals != 0) fieldCorrupt("decimals on a type without them");
        // An auto-increment field sits at its fixed offset and takes no place in the run; every
        // other field must follow the previous one at PhysicalSize + 1 bytes, the first at
        // RecordHeaderSize.
        if (IsAutoIncrementField(definition)) {
            if (definition.Offset != AutoIncrementFieldOffset) fieldCorrupt("offset out of place");
        } else {
            if (definition.Offset != expectedOffset) fieldCorrupt("offset out of place");
            expectedOffset += definition.PhysicalSize + 1;
        }
        if (definition.FieldNumber != static_cast<std::uint16_t>(index + 1)) fieldCorrupt("field number out of order");
    }
    // The record size must end exactly where the last packed field ends.
    if (Header.RecordSize != expectedOffset) corrupt("record size does not match the fields");
}

void TDataFile::CheckNoWriteInProgress(const TDataHeader& header) const {
    if (header.WriteInProgress != 0) RaiseFileCorruption(STRATA_FILECORRUPT, "header", "a write was left half done");
}

void TDataFile::PrepareHeaderWrite() {
    Header.EngineVersion = StrataEngineVersion;
    // Stored less LastUpdatedDateDelta; GetLastUpdated adds it back.
    Header.LastUpdated = LocalNowAsDateTime() - LastUpdatedDateDelta;
}

void TDataFile::ReadFields() {
    // The definitions follow the header directly. The block is read and unscrambled in a local
    // vector, so a failed read leaves Definitions as they were.
    std::vector<TFieldDefinition> definitions(Header.FieldCount);
    const std::int64_t length = FieldDefinitionSize * Header.FieldCount;
    ReadAt(DataHeaderSize, definitions.data(), length);
    if (GetEncrypted()) DecryptBuffer(definitions.data(), length, SupportSettings().DataKey);
    Definitions = std::move(definitions);
    FieldsModified = false;
}

bool TDataFile::WriteFields() {
    if (!FieldsModified) return false;
    // A copy is scrambled, so the definitions in memory stay in clear.
    std::vector<TFieldDefinition> image = Definitions;
    const std::int64_t length = FieldDefinitionSize * static_cast<std::int64_t>(image.size());
    if (GetEncrypted()) EncryptBuffer(image.data(), length, SupportSettings().DataKey);
    WriteAt(DataHeaderSize, image.data(), length);
    FlushWhenForced();
    // Cleared only after the write and flush returned; a throwing write leaves it set.
    FieldsModified = false;
    return true;
}

void TDataFile::ClearHeader() {
    // Cutting the file drops every slot, and the cached buffers go with them, so no record of a
    // cut slot is written back.
    CutFileAt(DefinitionsEnd());
    FreeRecordBuffers();
    Header.LastUpdateStamp = 0;
    Header.NextFreeRecordNumber = 0;
    Header.NextPhysicalRecordNumber = 1;
    Header.LastRecordID = 0;
    MarkHeaderModified();
}

void TDataFile::UpdateHeader(const std::string& password, const std::string& description, std::int32_t lastRecordID,
                             std::uint16_t userMajorVersion, std::uint16_t userMinorVersion) {
    // The password is kept only while the table is encrypted; otherwise an empty string is stored.
    StoreHeaderString(Header.Password, GetEncrypted() ? password : std::string());
    StoreHeaderString(Header.Description, description);
    Header.LastRecordID = lastRecordID;
    Header.UserMajorVersion = userMajorVersion;
    Header.UserMinorVersion = userMinorVersion;
    MarkHeaderModified();
}

std::uint32_t TDataFile::GetBlobBlockSize() const {
    const std::uint32_t stored = Header.BlobBlockSize;
    // A stored 0 means DefaultBlobBlockSize.
    return stored == 0 ? DefaultBlobBlockSize : stored;
}

std::string TDataFile::GetDescription() const { return LoadHeaderString(Header.Description); }

std::string TDataFile::GetPassword() const { return GetEncrypted() ? LoadHeaderString(Header.Password) : std::string(); }

std::int64_t TDataFile::GetFileSize() const {
    // Example: definitions ending at 1000, a RecordSize of 50 and NextPhysicalRecordNumber 6 give
    // 1250.
    return DefinitionsEnd() + std::int64_t{Header.RecordSize} * (std::int64_t{Header.NextPhysicalRecordNumber} - 1);
}

std::int32_t TDataFile::GetNextFreeRecordID() {
    const std::int32_t id = NextWrappingCounter(Header.LastRecordID);
    MarkHeaderModified();
    return id;
}

void TDataFile::SetNextFreeRecordID(std::int32_t value) {
    // An unchanged value leaves the header unmarked.
    if (Header.LastRecordID == value) return;
    Header.LastRecordID = value;
    MarkHeaderModified();
}

std::int32_t TDataFile::GetNextFreeBlobSignature() {
    const std::int32_t signature = NextWrappingCounter(Header.LastBlobSignature);
    MarkHeaderModified();
    return signature;
}

void TDataFile::CheckInvariants() const {
    STRATA_ASSERT(GetIsOpen() || Definitions.empty(), "a closed data file holds definitions");
    STRATA_ASSERT(!GetIsOpen() || (Definitions.size() == Header.FieldCount && Definitions.size() <= MaxFieldCount),
                  "the definitions do not match the header's field count");
    STRATA_ASSERT(Header.HeaderModified <= 1, "HeaderModified is neither 0 nor 1");
    CheckRecordCache();
}

bool TDataFile::GetFieldDefinitionByPos(std::uint16_t position, TFieldDefinition& definition) const {
    // Positions are 1-based; 0 or one past the last field gives false.
    if (position < 1 || position > Definitions.size()) return false;
    definition = Definitions[position - 1];
    return true;
}

bool TDataFile::GetFieldDefinitionByNumber(std::uint16_t fieldNumber, TFieldDefinition& definition) const {
    for (std::size_t index = 0; index < Definitions.size(); ++index) {
        if (Definitions[index].FieldNumber != fieldNumber) continue;
        definition = Definitions[index];
        definition.Position = static_cast<std::uint16_t>(index + 1);
        return true;
    }
    return false;
}

// Returns a position, not a FieldNumber. The comparison is case-insensitive through
// UpperCaseFieldName, and the first match wins.
std::uint16_t TDataFile::GetFieldNumber(const std::string& name) const {
    const std::string wanted = UpperCaseFieldName(name);
    for (std::size_t index = 0; index < Definitions.size(); ++index)
        if (UpperCaseFieldName(Definitions[index].FieldName.Get()) == wanted) return static_cast<std::uint16_t>(index + 1);
    return 0;
}

bool TDataFile::GetFieldDefinitionByName(const std::string& name, TFieldDefinition& definition) const {
    const std::uint16_t position = GetFieldNumber(name);
    if (position == 0) return false;
    definition = Definitions[position - 1];
    definition.Position = position;
    return true;
}

// Only descriptive attributes are taken; type, sizes, decimals and offset stay, so the record
// layout is unchanged.
bool TDataFile::UpdateFieldDefinitionByPos(std::uint16_t position, const TFieldDefinition& definition) {
    if (position < 1 || position > Definitions.size()) return false;
    TFieldDefinition& stored = Definitions[position - 1];
    stored.FieldNumber = definition.FieldNumber;
    stored.FieldName = definition.FieldName;
    stored.SubType = definition.SubType;
    stored.FieldDescription = definition.FieldDescription;
    stored.Required = definition.Required;
    stored.MinValue = definition.MinValue;
    stored.MaxValue = definition.MaxValue;
    stored.DefaultValue = definition.DefaultValue;
    FieldsModified = true;
    return true;
}

}  // namespace strata
