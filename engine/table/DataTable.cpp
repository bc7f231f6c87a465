#include "engine/table/DataTable.h"

#include "engine/files/RandomLockSlots.h"
#include "engine/format/TableFileNames.h"
#include "support/errors/StrataErrors.h"

#include <stdexcept>

namespace strata {

TDataTable::TDataTable(const TSessionSettings& settings, std::string directoryPath, std::string tableName)
    : Settings(settings),
      DirectoryPath(std::move(directoryPath)),
      TableName(std::move(tableName)),
      DataFile(*this),
      IndexFile(*this),
      BlobFile(*this) {}

TDataTable::~TDataTable() { CloseFiles(); }

std::uint16_t TDataTable::GetRandomLockSlot() { return DrawRandomLockSlot(); }

bool TDataTable::GetHasPrimaryIndex() const { return IndexFile.GetIsOpen() && !IndexFile.GetNoPrimaryIndex(); }

void TDataTable::AssignTableParams() {
    const auto assign = [this](TFileHandler& file, std::string_view extension) {
        file.SetFileName(GetTableFilePath(DirectoryPath, TableName, extension));
        file.SetExclusive(Exclusive);
        file.SetInMemory(InMemory);
        file.SetTemporary(IsTemporary);
    };
    assign(DataFile, DataFileExtension);
    assign(IndexFile, IndexFileExtension);
    assign(BlobFile, BlobFileExtension);
}

// --- Creating, opening and closing ---

void TDataTable::CreateTable(const TTableDefinition& definition) {
    ++UseCount;
    IsOpen = true;
    WrittenSinceOpen = false;
    IndexMissing = false;
    ReadOnly = false;
    ReadOnlyAttribute = false;
    try {
        AssignTableParams();
        DataFile.CreateDataFile(definition.LanguageID, definition.SortID, definition.UserMajorVersion,
                                definition.UserMinorVersion, definition.Encrypted, definition.Password,
                                definition.Description, definition.BlobBlockSize, definition.FieldDefinitions);
        IndexFile.CreateFile();
        IndexFile.AddPrimaryIndex(definition.IndexDefinitions[PrimaryIndexSlot]);
        for (std::uint8_t slot = 1; slot <= definition.IndexCount; ++slot)
            IndexFile.AddSecondaryIndex(definition.IndexDefinitions.at(slot));
        // The text index keeps the name, key size and compression a new file gives it; only
        // its fields are the table's.
        TIndexDefinition text = IndexFile.GetIndexDefinition(TextIndexSlot);
        text.KeyFieldCount = definition.IndexDefinitions[TextIndexSlot].KeyFieldCount;
        text.KeyFields = definition.IndexDefinitions[TextIndexSlot].KeyFields;
        IndexFile.SetIndexDefinition(TextIndexSlot, text);
        if (GetHasBlobFile()) {
            BlobFile.SetBlobBlockSize(definition.BlobBlockSize);
            BlobFile.CreateFile();
        }
    } catch (...) {
        // The files made so far stay on disk as they are; nothing cached is written.
        CloseFiles();
        UseCount = 0;
        IsOpen = false;
        throw;
    }
}

void TDataTable::OpenTable() {
    ++UseCount;
    if (IsOpen) return;
    IndexMissing = false;
    IsOpen = true;
    WrittenSinceOpen = false;
    AssignTableParams();
    try {
        OpenFiles();
    } catch (...) {
        CloseTable(true);
        throw;
    }
    ReadOnlyAttribute = DataFile.GetReadOnlyAttribute() || IndexFile.GetReadOnlyAttribute() ||
                        (BlobFile.GetIsOpen() && BlobFile.GetReadOnlyAttribute());
    ReadOnly = ReadOnlyRequested || ReadOnlyAttribute || DataFile.GetReadOnly() || IndexFile.GetReadOnly() ||
               (BlobFile.GetIsOpen() && BlobFile.GetReadOnly());
}

void TDataTable::OpenFiles() {
    DataFile.OpenFile();
    OpenIndexFile();
    if (GetHasBlobFile()) {
        BlobFile.SetBlobBlockSize(DataFile.GetBlobBlockSize());
        BlobFile.OpenFile();
    }
}

void TDataTable::OpenIndexFile() {
    try {
        IndexFile.OpenFile();
        return;
    } catch (const EStrataEngineError& error) {
        if (error.ErrorCode() != STRATA_OSENOENT) throw;
    }
    IndexMissing = true;
    IndexFile.CreateFile();
    IndexFile.WriteHeader(true);
    IndexFile.CloseFile();
    IndexFile.OpenFile();
}

void TDataTable::CheckHeaders() {
    DataFile.CheckHeader();
    // A recreated index file is empty and checked when it is rebuilt.
    if (!IndexMissing) IndexFile.CheckHeader();
    if (GetHasBlobFile()) BlobFile.CheckHeader();
}

void TDataTable::CheckHeaderVersions() {
    DataFile.CheckHeaderVersion();
    IndexFile.CheckHeaderVersion();
    if (GetHasBlobFile()) BlobFile.CheckHeaderVersion();
}

void TDataTable::CloseTable(bool discardTemporary) {
    if (!IsOpen) return;
    if (UseCount > 0) --UseCount;
    if (UseCount > 0 || InTransaction) return;
    try {
        if (Exclusive && !ReadOnly) {
            if (discardTemporary && IsTemporary)
                FreeBuffers(false, false);
            else
                FlushBuffers(true, false, false, false, false);
        }
    } catch (...) {
        // The table cannot stay half open: it is closed, and the failed write reported.
        CloseFiles();
        throw;
    }
    CloseFiles();
}

void TDataTable::CloseFiles() {
    // Other openers in this process keep the files, and with them any lock left behind.
    ReleaseAllLocks();
    IndexFile.CloseFile();
    BlobFile.CloseFile();
    DataFile.CloseFile();
    IndexMissing = false;
    WrittenSinceOpen = false;
    IsOpen = false;
    UseCount = 0;
}

// --- Writing and dropping the caches ---

namespace {

// A file that was written is flushed to disk when asked to.
void FinishFlush(TFileHandler& file, bool wrote, bool flushToDisk) {
    if (wrote && flushToDisk) file.Flush();
}

}  // namespace

void TDataTable::FlushBuffers(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader, bool forceBlobHeader,
                              bool flushToDisk) {
    if (ReadOnly) return;
    if (InTransaction) {
        UpdateHeaderStamps(forceDataHeader, forceIndexHeader, forceBlobHeader);
        return;
    }
    WriteBuffers(adjustBuffers, forceDataHeader, forceIndexHeader, forceBlobHeader, flushToDisk);
}

void TDataTable::WriteBuffers(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader, bool forceBlobHeader,
                              bool flushToDisk) {
    flushToDisk = flushToDisk || Settings.ForceBufferFlush;
    // Units before headers: a header never counts slots, pages or blocks the file lacks. The
    // data header goes last, after a mark of the flush in progress that it clears: a flush
    // that fails half-way leaves files that may disagree, and the mark makes every later
    // open and lock refuse them instead of reading a mix of old and new.
    const bool dataOpen = DataFile.GetIsOpen();
    if (dataOpen && (forceDataHeader || DataFile.GetHeaderModified())) DataFile.MarkWriteInProgress(flushToDisk);
    if (dataOpen) {
        bool wrote = DataFile.FlushRecordBuffers();
        wrote = DataFile.WriteFields() || wrote;
        FinishFlush(DataFile, wrote, flushToDisk);
    }
    if (IndexFile.GetIsOpen()) {
        bool wrote = IndexFile.FlushPageBuffers();
        wrote = IndexFile.WriteHeader(forceIndexHeader) || wrote;
        FinishFlush(IndexFile, wrote, flushToDisk);
        if (adjustBuffers) IndexFile.AdjustPageBuffers();
    }
    if (BlobFile.GetIsOpen()) {
        bool wrote = BlobFile.FlushBlockBuffers();
        wrote = BlobFile.WriteHeader(forceBlobHeader) || wrote;
        FinishFlush(BlobFile, wrote, flushToDisk);
        if (adjustBuffers) BlobFile.AdjustBlockBuffers();
    }
    if (dataOpen) {
        const bool wrote = DataFile.WriteHeader(forceDataHeader);
        try {
            FinishFlush(DataFile, wrote, flushToDisk);
        } catch (...) {
            // The header that cleared the mark may not be on the disk, nor what it counts.
            try {
                DataFile.MarkWriteInProgress(false, true);
            } catch (...) {  // the sync's failure is the one to report
            }
            throw;
        }
        if (adjustBuffers) DataFile.AdjustRecordBuffers();
    }
}

bool TDataTable::PrepareFlushToMakeRoom() {
    if (InTransaction) return false;
    if (!Exclusive && DataFile.GetIsOpen()) DataFile.MarkWriteInProgress(Settings.ForceBufferFlush);
    return true;
}

void TDataTable::FreeBuffers(bool adjustBuffers, bool reReadHeaders) {
    if (DataFile.GetIsOpen()) {
        DataFile.FreeRecordBuffers();
        if (adjustBuffers) DataFile.AdjustRecordBuffers();
        if (reReadHeaders) DataFile.ReadHeader();
    }
    if (IndexFile.GetIsOpen()) {
        IndexFile.FreePageBuffers();
        if (adjustBuffers) IndexFile.AdjustPageBuffers();
        if (reReadHeaders) IndexFile.ReadHeader();
    }
    if (BlobFile.GetIsOpen()) {
        BlobFile.FreeBlockBuffers();
        if (adjustBuffers) BlobFile.AdjustBlockBuffers();
        if (reReadHeaders) BlobFile.ReadHeader();
    }
}

void TDataTable::FlushOSBuffers() {
    if (ReadOnly || Settings.ForceBufferFlush) return;
    for (TFileHandler* file : {static_cast<TFileHandler*>(&DataFile), static_cast<TFileHandler*>(&IndexFile),
                               static_cast<TFileHandler*>(&BlobFile)}) {
        if (file->GetIsOpen()) file->Flush();
    }
}

void TDataTable::UpdateHeaderStamps(bool data, bool index, bool blob) {
    if (data && DataFile.GetIsOpen()) DataFile.UpdateHeaderStamp();
    if (index && IndexFile.GetIsOpen()) IndexFile.UpdateHeaderStamp();
    if (blob && BlobFile.GetIsOpen()) BlobFile.UpdateHeaderStamp();
    MarkWritten();
}

void TDataTable::FlushAfterWrite(bool blobsChanged) {
    if (Exclusive && !InTransaction)
        UpdateHeaderStamps(true, true, blobsChanged);
    else
        FlushBuffers(true, true, true, blobsChanged, false);
}

TTableStatistics TDataTable::GetStatistics() const {
    const TRecordCacheStatistics& records = DataFile.GetRecordCacheStatistics();
    return {.DataRecordCacheHits = records.Hits,
            .DataRecordCacheMisses = records.Misses,
            .DataRecordReads = records.Reads,
            .DataRecordWrites = records.Writes};
}

void TDataTable::CheckInvariants() const {
    const auto broken = [](const std::string& what) { throw std::logic_error("TDataTable: " + what); };
    if (!IsOpen && UseCount > 0) broken("used while closed");
    // A transaction keeps a table open after its last user closed it, until its end.
    if (IsOpen && UseCount == 0 && !InTransaction) broken("open while unused outside a transaction");
    if (IsOpen != DataFile.GetIsOpen() || IsOpen != IndexFile.GetIsOpen()) broken("data and index files open with it");
    if (BlobFile.GetIsOpen() && !(IsOpen && DataFile.GetBlobFieldCount() > 0))
        broken("BLOB file open only for a table with BLOB fields");
    if (IsOpen && DataFile.GetBlobFieldCount() > 0 && !BlobFile.GetIsOpen()) broken("BLOB file open with the table");
    if (DataFile.GetIsOpen()) DataFile.CheckInvariants();
    if (IndexFile.GetIsOpen()) IndexFile.CheckInvariants();
    if (BlobFile.GetIsOpen()) BlobFile.CheckInvariants();
    CheckLockInvariants();
}

}  // namespace strata
