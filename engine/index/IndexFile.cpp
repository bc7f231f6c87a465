// TIndexFile: the file, its header and the header's values, and the file's locks.
#include "engine/index/IndexFile.h"

#include "engine/index/Page.h"
#include "support/errors/StrataErrors.h"


namespace strata {

// The header is unscrambled with the data key. The header image is reset, so a new object holds a
// fresh file's header before any open.
TIndexFile::TIndexFile(TIndexFileOwner& owner)
    : TRegionLockedFile(owner, THeaderScrambling::WithDataKey), Owner(owner), PageStack(*this) {
    ResetHeader();
}

TIndexFile::~TIndexFile() {
    CloseFile();
}

// The table and directory in every error come from the owner.
void TIndexFile::RaiseTableError(std::uint16_t code, const std::string& field, const std::string& index) const {
    RaiseError(code, {.Database = Owner.GetDirectoryPath(), .Table = Owner.GetTableName(), .Field = field, .Index = index});
}

void TIndexFile::RaisePageDamage(std::int32_t pageNumber, std::string_view problem) const {
    RaiseFileCorruption(STRATA_INDEXCORRUPT, "page " + std::to_string(pageNumber), problem);
}

// --- The file ---

void TIndexFile::ResetHeader() {
    // A page counter of 1 means no pages yet. The fixed slots get the names, key sizes and
    // compression that CheckDefinition later demands.
    Header = TIndexHeader{};
    Header.VersionNum = IndexFileVersion;
    Header.NextPhysicalPageNumber = 1;
    TIndexDefinition& recordStatus = Header.IndexDefinitions[RecordStatusIndexSlot];
    recordStatus.IndexName.Set(RecordStatusIndexName);
    recordStatus.KeySize = RecordStatusKeySize;
    recordStatus.Compression = icNone;
    TIndexDefinition& text = Header.IndexDefinitions[TextIndexSlot];
    text.IndexName.Set(TextIndexName);
    text.KeySize = TextIndexKeySize;
    text.Compression = icFull;
    InvalidateKeyOrders();
}

void TIndexFile::CreateFile() {
    // Cached pages are dropped before the file is recreated, so none of the old file's pages can
    // later be written into the new one.
    FreePageBuffers();
    TFileHandler::CreateFile();
    ResetHeader();
    MarkHeaderModified();
}

void TIndexFile::HeaderOpened() {
    // The slots end at 32; a count beyond them cannot be a count of slots.
    if (Header.IndexCount > TextIndexSlot) RaiseFileCorruption(STRATA_HEADERCORRUPT, "header", "index count past the slots");
}

// --- The header ---

void TIndexFile::ClearHeader() {
    // Cached pages are dropped before the cut, so no cut page is flushed back beyond the header.
    FreePageBuffers();
    CutFileAt(IndexHeaderSize);
    Header.VersionNum = IndexFileVersion;
    Header.NextPhysicalPageNumber = 1;
    Header.ActualRecordCount = 0;
    // Every slot, including the fixed ones, forgets its pages but keeps its definition.
    for (TIndexDefinition& definition : Header.IndexDefinitions) {
        definition.RootPageNumber = 0;
        definition.NextFreePageNumber = 0;
        definition.DataRootPageNumber = 0;
    }
    MarkHeaderModified();
}

void TIndexFile::CheckHeaderVersion() const {
    if (Header.VersionNum != IndexFileVersion) RaiseTableError(STRATA_OLDVERSION);
}

bool TIndexFile::CheckPageNumber(std::int32_t pageNumber) const {
    // Example: with NextPhysicalPageNumber 5, pages 1 to 4 pass. With 1, only 0 passes.
    if (pageNumber == 0) return true;
    return Header.NextPhysicalPageNumber != 1 && pageNumber > 0 && pageNumber <= Header.NextPhysicalPageNumber - 1;
}

// --- Header values ---

TIndexDefinition& TIndexFile::Definition(std::uint8_t slot) {
    if (slot >= IndexSlotCount) RaiseTableError(STRATA_INDEXCORRUPT);
    return Header.IndexDefinitions[slot];
}

const TIndexDefinition& TIndexFile::Definition(std::uint8_t slot) const {
    if (slot >= IndexSlotCount) RaiseTableError(STRATA_INDEXCORRUPT);
    return Header.IndexDefinitions[slot];
}

void TIndexFile::SetIndexCount(std::uint8_t value) {
    // The setters mark the header modified only when the value actually changes.
    if (value == Header.IndexCount) return;
    Header.IndexCount = value;
    MarkHeaderModified();
}

void TIndexFile::SetNoPrimaryIndex(bool value) {
    // True clears slot 0 and marks the header modified even when the flag was already set. False
    // leaves slot 0's definition as it is.
    if (value) {
        ClearIndexDefinition(Header.IndexDefinitions[PrimaryIndexSlot]);
        InvalidateKeyOrders();
        MarkHeaderModified();
    }
    if (value == GetNoPrimaryIndex()) return;
    Header.NoPrimaryIndex = value ? 1 : 0;
    MarkHeaderModified();
}

void TIndexFile::SetActualRecordCount(std::int32_t value) {
    if (value == Header.ActualRecordCount) return;
    Header.ActualRecordCount = value;
    MarkHeaderModified();
}

void TIndexFile::IncActualRecordCount() { SetActualRecordCount(Header.ActualRecordCount + 1); }

void TIndexFile::DecActualRecordCount() { SetActualRecordCount(Header.ActualRecordCount - 1); }

std::int32_t TIndexFile::GetRootPageNumber(std::uint8_t slot) const { return Definition(slot).RootPageNumber; }

void TIndexFile::SetRootPageNumber(std::uint8_t slot, std::int32_t value) {
    TIndexDefinition& definition = Definition(slot);
    if (value == definition.RootPageNumber) return;
    definition.RootPageNumber = value;
    MarkHeaderModified();
}

std::int32_t TIndexFile::GetDataRootPageNumber(std::uint8_t slot) const { return Definition(slot).DataRootPageNumber; }

void TIndexFile::SetDataRootPageNumber(std::uint8_t slot, std::int32_t value) {
    TIndexDefinition& definition = Definition(slot);
    if (value == definition.DataRootPageNumber) return;
    definition.DataRootPageNumber = value;
    MarkHeaderModified();
}

std::uint8_t TIndexFile::GetKeyFieldCount(std::uint8_t slot) const { return Definition(slot).KeyFieldCount; }

bool TIndexFile::GetKeyUnique(std::uint8_t slot) const { return Definition(slot).Unique != 0; }

bool TIndexFile::GetKeyDescending(std::uint8_t slot) const { return Definition(slot).Descending != 0; }

std::array<std::uint16_t, MaxKeyFields> TIndexFile::GetKeyFields(std::uint8_t slot) const {
    std::array<std::uint16_t, MaxKeyFields> fields{};
    const TIndexDefinition& definition = Definition(slot);
    for (std::size_t i = 0; i < MaxKeyFields; ++i) fields[i] = definition.KeyFields[i];
    return fields;
}

TIndexDefinition TIndexFile::GetIndexDefinition(std::uint8_t slot) const { return Definition(slot); }

std::int32_t TIndexFile::GetNextFreePageNumber(std::uint8_t slot) const {
    const std::int32_t head = Definition(slot).NextFreePageNumber;
    // Example: with an empty chain and NextPhysicalPageNumber 7, the answer is 7, a page appended
    // at the end.
    return head != 0 ? head : Header.NextPhysicalPageNumber.Load();
}

std::int64_t TIndexFile::GetFileSize() const {
    // Example: with NextPhysicalPageNumber 5, the file is 4 pages of IndexPageSize plus the
    // header.
    return static_cast<std::int64_t>(GetPhysicalPagesUsed()) * IndexPageSize + IndexHeaderSize;
}

}  // namespace strata
