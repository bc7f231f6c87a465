// TDataTable: one table of a data directory, the owner of its three files: the data file
// (header, field definitions, record slots and their cache), the index file and, when the
// table has BLOB fields, the BLOB file. It creates, opens and closes them together, decides
// when their cached changes are written, and answers what each file needs of its table.
//
// States: closed -> open (OpenTable or CreateTable; UseCount counts the opens) -> closed (the
// CloseTable that brings UseCount back to 0). While open the data and index files are open,
// and the BLOB file is open exactly when the table has BLOB fields.
//
// When changes reach the files (FlushAfterWrite, which every append, change and delete ends
// with):
//   - shared: at once, every modified record, page and block, the data header with an
//     advanced update stamp, and the index and BLOB headers when their files changed;
//   - exclusive: only the update stamps move; the changes stay in the caches until a cache
//     needs room, the table is flushed or it is closed;
//   - in a transaction: only the stamps move; nothing is written before the commit.
//
// The write protocol (TableJournal.h has the journal's layout). A flush is FlushBuffers
// (a shared write's end, an exclusive flush, a close) or CommitBuffers; a cache making room
// writes a checkpoint of the flush still to come. Tables in memory and temporary tables
// write their files directly, without steps 1-6.
//   1. Staging: every write of the three files goes to memory (TableJournal) instead.
//   2. Journal: the first time, TABLE.JNL is opened (made when missing) and given a new
//      header naming the table, with a new salt. For each file written for the first time,
//      its length; for every range the staged writes overwrite below that length and not
//      journaled yet, the bytes on disk; each record with a CRC. The journal is synced, and
//      the directory when the journal file was made.
//      Failure here: the table files are untouched (the journal, torn, is ignored later).
//   3. The staged writes go to the files, in place and past their ends (no sync yet).
//      Failure here: the files may be half written; step 7 puts them back.
//   4. A cache making room stops here: the journal stays, and the flush that follows adds
//      to it (1-3) and commits it. A shared table's operation always ends with that flush
//      under the table write lock; when it fails before it, the write unlock rolls back (7).
//   5. Every file written is synced.
//   6. The journal's magic is overwritten with zeros and synced: the commit point. The file
//      stays, spent, for the next flush (no file made or removed, no directory sync).
//   7. A failure in 2-6 in a live process: the originals are written back, each file is cut
//      to its length before the flush, the files are synced, the journal invalidated and
//      deleted; the caches are dropped and the headers read again; the original error (9218
//      for a full disk) goes on. The table is then as before the failing flush (an exclusive table loses what
//      it had cached since its last flush). If the rollback itself fails, the journal stays
//      for step 8. When the flush was part of an append, change or delete, the next flush of
//      the table object writes nothing: it drops the caches (what the failed operation undid
//      in them was undone against the files' old state) and raises 9218; a shared table's next
//      write lock drops them instead, and goes on. After a flush asked for on its own (a
//      commit, a close, FlushBuffers) the next flush writes as usual.
//   8. The next open (exclusive; shared, under the table write lock, as every shared write
//      lock also does) that finds a journal applies it: a valid one of this table (its name,
//      record size and field count; the files at least as long as it says) is rolled back
//      as in 7, up to its first record whose CRC fails (the records after it were never
//      synced, so no write they cover began); an invalid, torn, foreign or mismatching one
//      is noted on standard error, never applied, and removed; a spent one is left to the
//      next flush. A read-only opener leaves it. The open and the close (under the table
//      write lock, or exclusive) also remove a spent journal, so it outlives no session.
// What other processes see: a shared writer holds the table write lock from before step 1
// to after step 6 or 7, so no reader sees a flush half done unless the writer died; then
// the next writer or opener rolls it back, and until then a reader may see the half-written
// files (the rollback moves the stamps back, so its caches are dropped at its next lock).
// Every writer opens the journal file afresh for each flush and closes it at the commit, so
// a journal another process removes under the write lock is never written through a stale
// descriptor. An exclusive table keeps every other process out. The flush-in-progress mark
// of the data header is no longer written; a table that an earlier version left with it is
// still refused (8962).
//
// Written since open: set by any write to any of the three files and by every stamp update,
// cleared when the table is opened and closed. While set, and the table is exclusive or in a
// transaction, a read may run past a file's end (the rest is still in the caches).
//
// Locks and change detection (engine/table/TableLocks.cpp, ChangeDetection.cpp, and the lock
// state in TableLockState.h): every lock the table object takes is released at the latest
// when its files are closed. Transactions (TableTransactions.cpp): from StartTransaction to
// EndTransaction or RollbackTransaction the table holds its transaction lock and writes
// nothing before the commit.
//
// Ownership and threads: the table owns its file objects; its cursors borrow it. One session
// (so one thread) uses a table object at a time; other sessions and processes share the files
// through the process's file list and byte-range locks.
#pragma once

#include "engine/blob/BlobFile.h"
#include "engine/format/TableDefinition.h"
#include "engine/index/IndexFile.h"
#include "engine/record/DataFile.h"
#include "engine/record/DataFileOwner.h"
#include "engine/table/SessionSettings.h"
#include "engine/table/TableJournal.h"
#include "engine/table/TableLockState.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace strata {

struct TTableStatistics {
    std::int64_t DataRecordCacheHits = 0;
    std::int64_t DataRecordCacheMisses = 0;
    std::int64_t DataRecordReads = 0;
    std::int64_t DataRecordWrites = 0;
};

class TDataTable : public TDataFileOwner, public TIndexFileOwner, public TBlobFileOwner {
public:
    // The settings are the session's, read at every operation; they outlive the table.
    TDataTable(const TSessionSettings& settings, std::string directoryPath, std::string tableName);
    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;
    // Closes the files without writing anything still cached.
    ~TDataTable() override;

    // --- Settings, given before OpenTable or CreateTable ---
    bool GetExclusive() const { return Exclusive; }
    void SetExclusive(bool value) { Exclusive = value; }
    // Asked for: the table is not written even when its files could be.
    void SetReadOnly(bool value) { ReadOnlyRequested = value; }
    bool GetInMemory() const { return InMemory; }
    void SetInMemory(bool value) { InMemory = value; }
    bool GetIsTemporary() const { return IsTemporary; }
    void SetIsTemporary(bool value) { IsTemporary = value; }
    const TSessionSettings& GetSettings() const { return Settings; }

    // --- Files ---
    // Each file handler's full path and the table's settings.
    void AssignTableParams();
    // Creates the files and opens the table exclusively (UseCount 1). Nothing is written
    // before the first flush; a failure leaves the files already made on disk.
    void CreateTable(const TTableDefinition& definition);
    // Opens the files at the first open and counts the open. A missing index file is made
    // anew (IndexMissing; its record-status index has to be rebuilt by the opener); a
    // missing data or BLOB file raises 11010 naming it. On any error the table is closed
    // again, without writing, before the error goes on.
    void OpenTable();
    // Counts the close; the last one writes what is cached when the table is exclusive
    // (or drops it, for a temporary table with discardTemporary) and closes the files.
    void CloseTable(bool discardTemporary);
    // The whole check of the open files' headers: the data file's with its definitions, the
    // index file's (unless it was just made anew) and the BLOB file's. 12035 for another
    // format version, 15878 for a locale this system lacks, 8961 for any other fault.
    void CheckHeaders();
    // Only the format versions of the three files: 12035.
    void CheckHeaderVersions();
    bool GetIsOpen() const { return IsOpen; }
    int GetUseCount() const { return UseCount; }
    bool GetIndexMissing() const { return IndexMissing; }
    // After opening: the table may not be written (asked so, or a file could only be opened
    // for reading), and whether a file carries the read-only attribute.
    bool GetReadOnly() const { return ReadOnly; }
    bool GetReadOnlyAttribute() const { return ReadOnlyAttribute; }
    bool GetHasBlobFile() const { return DataFile.GetBlobFieldCount() > 0; }

    // --- Whole-table file operations (TableFileOperations.cpp) ---
    // On a closed table (open files are refused with 11013): deletes the data and index
    // files, and the BLOB file when there is one. A missing data file raises 11010.
    void DeleteTable();
    // On a closed table: renames each existing file to newName with its own extension, or
    // with its backup extension (replacing an earlier backup). A name without a directory
    // stays in this table's directory. When one rename fails, those already done are undone
    // before the error goes on. The object keeps its old name: its owner frees it afterwards.
    void RenameTable(const std::string& newName, bool backup);
    // On an open table: cuts every file back to its header, resets the headers' counters and
    // drops everything cached.
    void EmptyTable();

    TDataFile& GetDataFile() { return DataFile; }
    TIndexFile& GetIndexFile() { return IndexFile; }
    TBlobFile& GetBlobFile() { return BlobFile; }

    // --- Writing and dropping the caches ---
    // Writes every modified record, page and block and each header that is modified or
    // forced; flushes a file that was written to disk when flushToDisk or ForceBufferFlush;
    // with adjustBuffers the caches shrink back to their normal sizes. Read-only: nothing;
    // in a transaction only the named headers' stamps move.
    void FlushBuffers(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader, bool forceBlobHeader,
                      bool flushToDisk);
    // Drops every cached record, page and block unwritten; with reReadHeaders the headers
    // are read from the files again.
    void FreeBuffers(bool adjustBuffers, bool reReadHeaders);
    // Flushes the open files to disk, unless read-only or every write was flushed already (by
    // the session's setting, or by the journal's commit).
    void FlushOSBuffers();
    // The named open files' update stamps advance and their headers become modified; the
    // table counts as written since open.
    void UpdateHeaderStamps(bool data, bool index, bool blob);
    // What every append, change or delete ends with (see the note at the top); the BLOB
    // file's header takes part when BLOBs changed.
    void FlushAfterWrite(bool blobsChanged);
    std::int64_t GetDataFileSize() { return DataFile.GetSize(); }
    TTableStatistics GetStatistics() const;

    // --- Records (the data file's, under the same names) ---
    bool GetRecord(TRecordCursor& cursor, std::int32_t recordNumber, TPinnedRecord& record, bool forward,
                   bool cursorReadAhead, bool readAhead) {
        return DataFile.GetRecord(cursor, recordNumber, record, forward, cursorReadAhead, readAhead);
    }
    void PutRecord(TRecord& record) { DataFile.PutRecord(record); }
    bool ScanRecords(TRecordCursor& cursor, const TRecordsBitmap* wanted, const TDataFile::TScanVisit& visit) {
        return DataFile.ScanRecords(cursor, wanted, visit);
    }
    std::int32_t GetNextFreeRecordNumber() const { return DataFile.GetNextFreeRecordNumber(); }
    void SetNextFreeRecordNumber(std::int32_t value) { DataFile.SetNextFreeRecordNumber(value); }
    bool GetNextFreeRecord(TRecordCursor& cursor, TPinnedRecord& record) {
        return DataFile.GetNextFreeRecord(cursor, record);
    }
    void SetNextFreeRecord(TRecord& record) { DataFile.SetNextFreeRecord(record); }
    std::int32_t GetPhysicalRecordsUsed() const { return DataFile.GetPhysicalRecordsUsed(); }

    // --- Locks ---
    // Each lock call returns whether change detection found another session's changes (the
    // stale caches are then dropped and the caller refreshes). An exclusive table, or one
    // whose files carry the read-only attribute, takes none of the table and record locks:
    // they return false at once and their unlocks do nothing.
    // The engine's table read lock for the operation in progress; 10249 when it cannot be had.
    bool ReadLockTable();
    void ReadUnlockTable();
    // The table write lock; 10249 when it cannot be had.
    bool WriteLockTable();
    void WriteUnlockTable();
    // The transaction lock: the data file's write byte for a whole transaction.
    bool TransactionWriteLockTable();
    void TransactionWriteUnlockTable();
    // The application's table read lock and table lock (10241 when another holds a record).
    bool UserReadLockTable();
    void UserReadUnlockTable();
    bool UserWriteLockTable();
    void UserWriteUnlockTable();
    // The application's record locks, retried LockRetries times LockWait ms apart: 10258 when
    // it cannot be had, 10242 when an unlock fails or the record's lock is not held. Inside a
    // transaction an unlock waits for the transaction's end.
    bool UserWriteLockRecord(std::int32_t recordNumber);
    void UserWriteUnlockRecord(std::int32_t recordNumber);
    // Releases, in ascending order, every record lock held, or only those whose release was
    // deferred.
    void WriteUnlockAllRecords(bool deferredOnly);
    // Semaphores 1 ... 1024, on the file even for an exclusive table; false when the
    // semaphore cannot be had (retried like a record lock) or released. Never raises.
    bool UserLockSemaphore(std::int32_t semaphore);
    bool UserUnlockSemaphore(std::int32_t semaphore);
    // Whether anyone (this table object included) holds the record's lock or the table lock;
    // asks the file for a record this object does not hold, leaving no lock behind.
    bool RecordIsLocked(std::int32_t recordNumber);
    bool TableIsLocked() const { return Locks.UserTableLocked; }
    // The record locks this table object holds.
    void AddRecordWriteLock(std::int32_t recordNumber);
    void RemoveRecordWriteLock(std::int32_t recordNumber);
    bool CheckForRecordWriteLock(std::int32_t recordNumber) const;
    // The records its cursors locked for editing.
    void AddCursorRecordWriteLock(std::int32_t recordNumber);
    void RemoveCursorRecordWriteLock(std::int32_t recordNumber);
    bool CheckForCursorRecordWriteLock(std::int32_t recordNumber) const;
    const TTableLockState& GetLockState() const { return Locks; }

    // --- Change detection ---
    // Compares the update stamps of the files with the headers held; drops what another
    // session made stale (see ChangeDetection.cpp). Whether anything changed.
    bool PerformChangeDetection();

    // --- Transactions (the data directory's, table by table) ---
    // Nothing for a read-only table or one already in a transaction. An exclusive table first
    // writes what it has cached; then the transaction lock is taken.
    void StartTransaction();
    // The commit's writing, under the table write lock: every cached change and modified
    // header reaches the files; adjustBuffers shrinks the caches, flushToDisk flushes.
    void CommitBuffers(bool adjustBuffers, bool flushToDisk);
    // Releases the table write lock (when held) and the transaction lock: the transaction is
    // over, also when a release fails.
    void EndTransaction();
    // Drops every cached change, re-reads the headers and ends the transaction.
    void RollbackTransaction();

    // --- What the files ask of their table ---
    std::string GetTableName() const override { return TableName; }
    std::string GetDirectoryPath() const override { return DirectoryPath; }
    bool GetEncrypted() const override { return DataFile.GetEncrypted(); }
    bool GetInTransaction() const override { return InTransaction; }
    // A cache's make-room flush writes a journaled checkpoint (see the top).
    bool FlushToMakeRoom(const std::function<bool()>& flush) override;
    bool GetWrittenSinceOpen() const override { return WrittenSinceOpen; }
    void MarkWritten() override { WrittenSinceOpen = true; }
    bool GetForceBufferFlush() const override { return Settings.ForceBufferFlush; }
    std::uint16_t GetRandomLockSlot() override;
    bool GetHasPrimaryIndex() const override;
    std::uint16_t GetLanguageID() const override { return DataFile.GetLanguageID(); }
    std::uint16_t GetSortID() const override { return DataFile.GetSortID(); }
    bool GetFieldDefinitionByNumber(std::uint16_t fieldNumber, TFieldDefinition& definition) const override {
        return DataFile.GetFieldDefinitionByNumber(fieldNumber, definition);
    }

    // Rolls back a journal a writer that died left beside the table (see the top): under the
    // table write lock, or exclusive; drops the caches a failed flush left. Whether the
    // caches were dropped.
    bool RecoverJournal();

    // Throws std::logic_error naming the first broken invariant of the table or its files.
    void CheckInvariants() const;

private:
    void OpenFiles();
    void CloseFiles();
    // Journaled flushes (see the top).
    bool Journaled() const { return !InMemory && !IsTemporary; }
    TJournaledFiles JournaledFiles();
    TJournalIdentity JournalIdentity() const;
    // Step 7: the files back from the journal, the caches dropped. Never raises. undoFollows:
    // the flush was part of an append, change or delete (or a cache making room for one),
    // whose undo then works on the caches.
    void RestoreAfterFailedFlush(bool undoFollows) noexcept;
    // After a failed flush that an undo follows the caches hold what the undo made of the
    // files' state: the next flush of an exclusive table (or of a shared one before its next
    // write lock) writes nothing, drops them and raises 9218, trying a journal left on disk
    // (RollBackLeftOnDisk) again first. A flush asked for on its own (FlushBuffers from
    // outside, a commit, a close) leaves nothing to refuse unless its rollback failed.
    void RefuseAfterFailedFlush();
    // Step 8 at open, and at close: rolls back a journal a dead writer left and removes a
    // spent one, under the table write lock (or exclusive).
    void SettleJournal();
    // The writing part of FlushBuffers.
    void WriteBuffers(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader, bool forceBlobHeader,
                      bool flushToDisk);

    // Locks (TableLocks.cpp).
    bool LocksNotNeeded() const { return Exclusive || ReadOnlyAttribute; }
    bool HasOpenBlobFile() const { return GetHasBlobFile() && BlobFile.GetIsOpen(); }
    void TakeReadLock(TReadLockSlots& slots);
    void ReleaseReadLock(TReadLockSlots& slots);
    bool ReleaseRecordLocks(bool deferredOnly);
    void SizeRecordBitmap(TRecordsBitmap& bitmap, std::int32_t recordNumber) const;
    // Every lock held, in the order the close path releases them; failures are ignored (the
    // files are closed next). The state is cleared.
    void ReleaseAllLocks() noexcept;
    void CheckLockInvariants() const;
    // Opens the index file, making an empty one when it is missing.
    void OpenIndexFile();

    const TSessionSettings& Settings;
    const std::string DirectoryPath;
    const std::string TableName;
    TDataFile DataFile;
    TIndexFile IndexFile;
    TBlobFile BlobFile;
    TTableJournal Journal;
    bool FlushFailed = false;
    bool RollBackLeftOnDisk = false;
    bool FlushingForOperation = false;

    bool Exclusive = false;
    bool ReadOnly = false;
    bool ReadOnlyRequested = false;
    bool ReadOnlyAttribute = false;
    bool InMemory = false;
    bool IsTemporary = false;

    bool IsOpen = false;
    int UseCount = 0;
    bool IndexMissing = false;
    bool WrittenSinceOpen = false;
    bool InTransaction = false;
    TTableLockState Locks;
};

}  // namespace strata
