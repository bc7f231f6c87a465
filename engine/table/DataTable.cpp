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
    Journal.SetPath(GetTableFilePath(DirectoryPath, TableName, JournalFileExtension), DirectoryPath);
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
    try {
        SettleJournal();
    } catch (...) {
        CloseTable(true);
        throw;
    }
}

void TDataTable::SettleJournal() {
    // Only over open files: a journal is checked against them.
    if (!Journaled() || ReadOnly || !DataFile.GetIsOpen() || !Journal.ExistsOnDisk()) return;
    if (LocksNotNeeded()) {
        RecoverJournal();
        Journal.RemoveIfSpent();
        return;
    }
    // The write lock rolls it back, once a writer that may still be at work is done.
    WriteLockTable();
    Journal.RemoveIfSpent();
    WriteUnlockTable();
}

bool TDataTable::RecoverJournal() {
    if (!Journaled() || ReadOnly || Journal.GetActive()) return false;
    // A shared table's next write starts from the files, not from what the failed
    // operation's undo left in the caches.
    const bool dropped = FlushFailed && !RollBackLeftOnDisk;
    if (dropped) {
        FlushFailed = false;
        FreeBuffers(true, true);
    }
    if (Journal.Recover(JournaledFiles(), JournalIdentity()) != TJournalRecovery::RolledBack) return dropped;
    FlushFailed = RollBackLeftOnDisk = false;
    FreeBuffers(true, true);
    return true;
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
    // Whatever a flush left half done goes back before the files close.
    if (Journal.GetActive()) Journal.RollBack();
    try {
        SettleJournal();
    } catch (...) {  // a journal left is the next open's to settle
    }
    // Other openers in this process keep the files, and with them any lock left behind.
    ReleaseAllLocks();
    IndexFile.CloseFile();
    BlobFile.CloseFile();
    DataFile.CloseFile();
    FlushFailed = RollBackLeftOnDisk = false;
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
    // Units before headers: a table written without a journal then never has a header that
    // counts slots, pages or blocks the file lacks. The data header goes last.
    const auto write = [&] {
        if (DataFile.GetIsOpen()) {
            bool wrote = DataFile.FlushRecordBuffers();
            wrote = DataFile.WriteFields() || wrote;
            FinishFlush(DataFile, wrote, flushToDisk);
        }
        if (IndexFile.GetIsOpen()) {
            bool wrote = IndexFile.FlushPageBuffers();
            // A change that left the index alone leaves its stamp too: the data stamp tells other
            // openers of it, and the index file need not be journaled and synced.
            wrote = IndexFile.WriteHeader(forceIndexHeader && wrote) || wrote;
            FinishFlush(IndexFile, wrote, flushToDisk);
            if (adjustBuffers) IndexFile.AdjustPageBuffers();
        }
        if (BlobFile.GetIsOpen()) {
            bool wrote = BlobFile.FlushBlockBuffers();
            wrote = BlobFile.WriteHeader(forceBlobHeader) || wrote;
            FinishFlush(BlobFile, wrote, flushToDisk);
            if (adjustBuffers) BlobFile.AdjustBlockBuffers();
        }
        if (DataFile.GetIsOpen()) {
            FinishFlush(DataFile, DataFile.WriteHeader(forceDataHeader), flushToDisk);
            if (adjustBuffers) DataFile.AdjustRecordBuffers();
        }
    };
    if (!Journaled()) {
        write();
        return;
    }
    RefuseAfterFailedFlush();
    try {
        Journal.Stage(JournaledFiles(), JournalIdentity(), write);
        Journal.Commit();
    } catch (...) {
        RestoreAfterFailedFlush(FlushingForOperation);
        throw;
    }
}

bool TDataTable::FlushToMakeRoom(const std::function<bool()>& flush) {
    if (InTransaction) return false;
    if (!Journaled()) return flush();
    RefuseAfterFailedFlush();
    try {
        const bool wrote = Journal.Stage(JournaledFiles(), JournalIdentity(), flush);
        Journal.Checkpoint();
        return wrote;
    } catch (...) {
        RestoreAfterFailedFlush(true);
        throw;
    }
}

TJournaledFiles TDataTable::JournaledFiles() {
    return {DataFile.GetIsOpen() ? &DataFile : nullptr, IndexFile.GetIsOpen() ? &IndexFile : nullptr,
            BlobFile.GetIsOpen() ? &BlobFile : nullptr};
}

TJournalIdentity TDataTable::JournalIdentity() const {
    return {.TableName = TableName,
            .RecordSize = static_cast<std::uint16_t>(DataFile.GetHeader().RecordSize),
            .FieldCount = static_cast<std::uint16_t>(DataFile.GetHeader().FieldCount)};
}

void TDataTable::RefuseAfterFailedFlush() {
    if (!FlushFailed) return;
    try {
        RecoverJournal();
    } catch (...) {  // the journal stays for the next open
    }
    FreeBuffers(true, true);
    FlushFailed = RollBackLeftOnDisk;
    RaiseError(STRATA_WRITEERR, {.Database = DirectoryPath, .Table = TableName});
}

void TDataTable::RestoreAfterFailedFlush(bool undoFollows) noexcept {
    if (!Journal.RollBack()) RollBackLeftOnDisk = true;
    FlushFailed = undoFollows || RollBackLeftOnDisk;
    try {
        FreeBuffers(true, true);
    } catch (...) {  // the flush's failure is the one to report
    }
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
    // A journaled flush synced every file it wrote before its commit.
    if (ReadOnly || Settings.ForceBufferFlush || Journaled()) return;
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
    if (Exclusive && !InTransaction) {
        UpdateHeaderStamps(true, true, blobsChanged);
        return;
    }
    // The operation undoes its changes in the caches when this fails (see RestoreAfterFailedFlush).
    FlushingForOperation = true;
    try {
        FlushBuffers(true, true, true, blobsChanged, false);
    } catch (...) {
        FlushingForOperation = false;
        throw;
    }
    FlushingForOperation = false;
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
