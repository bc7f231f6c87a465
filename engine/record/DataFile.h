// TDataFile: a table's data file object. It keeps the file's header and field definitions in
// memory, creates, opens, reads, writes and checks them, and hands out the header's values,
// counters and copies of the definitions.
//
// States: closed -> open (OpenFile, or CreateDataFile) -> closed (CloseFile). While open it
// holds the 127-byte header image and one definition per field, position 1 first; closed, it
// holds no definitions. A failed OpenFile leaves it closed.
//
// Flags:
//   - the header's HeaderModified byte and update stamp: engine/files/FileHeader.h;
//   - FieldsModified: set by CreateDataFile and UpdateFieldDefinitionByPos, cleared by
//     ReadFields and WriteFields;
//   - every write (header, definitions, record runs) marks the owning table written since
//     open (TDataFileOwner::MarkWritten).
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
// Record cache (engine/record/RecordCache.cpp over engine/files/UnitCache.h, with its
// invariants, eviction and failure rules): the record buffers sorted by RecordNumber
// (TSortedUnitIndex), numbered 1 ... NextPhysicalRecordNumber - 1. Its capacity follows the
// record size, grows by RecordCacheGrowth only when every buffer is modified or held, and
// shrinks back on AdjustRecordBuffers and FreeRecordBuffers. A read brings the records next to
// the one asked for with it (read-ahead, forward or backward).
// A scan (engine/record/RecordScan.cpp) reads many records past the cache, taking from it only
// the records it holds.
//
// Errors about the file's contents name the owning table and its data directory; errors of the
// file layer name the file's full path.
#pragma once

#include "engine/files/FileHeader.h"
#include "engine/files/Pinned.h"
#include "engine/files/SortedUnitIndex.h"
#include "engine/files/UnitCache.h"
#include "engine/format/DataFileLayout.h"
#include "engine/record/DataFileOwner.h"
#include "engine/record/RecordCursor.h"
#include "engine/record/RecordStack.h"
#include "support/GrowableBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strata {

class TDataFile;
class TRecordsBitmap;

using TPinnedRecord = TPinned<TDataFile, TRecord>;

using TRecordCacheStatistics = TUnitCacheStatistics;

class TDataFile : public TFileWithHeader<TDataHeader> {
public:
    // The cache holds about this many bytes of records before it reuses a buffer: a small
    // table stays whole in memory while a large one does not hold much per table.
    static constexpr std::int64_t RecordCacheBytes = 16384;
    // However small the records, no more buffers than this are kept.
    static constexpr std::size_t MaxRecordCacheCapacity = 8192;
    // How much a cache whose buffers are all modified or held grows at once.
    static constexpr std::size_t RecordCacheGrowth = 64;
    // A read-ahead transfer covers about this many bytes of records: one transfer per
    // cursor's run of reads rather than one per record.
    static constexpr std::int64_t RecordReadAheadBytes = 8192;
    // A scan's transfer covers up to this many bytes of records: few system calls per table,
    // while the slots just read are still in the processor's cache when they are looked at.
    static constexpr std::int64_t ScanReadBytes = 65536;
    // A table whose records take up to this many bytes is read whole by its first scan and kept
    // in memory until the caches are dropped: the searches of one bout of typing, a scan each,
    // then read an address book of up to a hundred thousand friends or so once. A larger table
    // is scanned from the file every time.
    static constexpr std::int64_t ScanImageBytes = 64 * 1024 * 1024;

    explicit TDataFile(TDataFileOwner& owner);
    ~TDataFile() override;

    // Builds the header and the definitions (copies of the given ones, whose derived sizes
    // and offsets the caller has filled in) and creates the file empty; nothing is written
    // until the first WriteHeader and WriteFields. Raises 9492 for more than 1024 fields,
    // 9498 for more than 128 BLOB fields, 9477 for a record size above 65535.
    void CreateDataFile(std::uint16_t languageID, std::uint16_t sortID, std::uint16_t userMajorVersion,
                        std::uint16_t userMinorVersion, bool encrypted, const std::string& password,
                        const std::string& description, std::uint16_t blobBlockSize,
                        std::span<const TFieldDefinition> fieldDefinitions);
    // OpenFile reads the definitions after the header; 8961 for more than 1024.
    // CloseFile drops the record buffers (unsaved changes are lost) and the definitions.

    // The whole check of the header and the definitions against each other and the file:
    // 12035 for another format version, 15878 for a locale this system lacks, 8962 for a
    // file left half written, 8961 for any other fault. Recomputes every definition's
    // derived sizes.
    void CheckHeader();
    // The part of CheckHeader that does not depend on the file's length or on the counters:
    // the version, the locale, the definitions and the record size they make (12035, 15878,
    // 8961). What a repair needs to hold before it can trust any slot.
    void CheckHeaderDefinitions();
    // 12035 unless the header is of format version 5.
    void CheckHeaderVersion() const;

    // 8962 when the header image carries the mark of a flush left half done. Flushes are
    // journaled now and write no mark: only a table written before, and left so, carries it.
    void CheckNoWriteInProgress() const { CheckNoWriteInProgress(Header); }
    // WriteHeader also writes the engine version and the time now, and a clear mark.
    // CheckForChanges raises 8962 for a file left half written.
    void ReadFields();
    // Writes the definitions when modified; whether it wrote.
    bool WriteFields();
    // Empties the table: cuts the file after the definitions and resets the record counters.
    void ClearHeader();
    using TFileWithHeader::GetHeader;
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

    // --- Record cache ---
    // Holds record `recordNumber` in `record` with its UseCount raised. The number
    // NextPhysicalRecordNumber appends a new zeroed slot (9479 past the file's limits); any
    // other is taken from the cache or read, with read-ahead `forward` when asked (the
    // cursor's own count with cursorReadAhead). False, with no record, when the cursor's read
    // lock before a read found the table changed. 8962 for 0 or a number beyond the last slot.
    bool GetRecord(TRecordCursor& cursor, std::int32_t recordNumber, TPinnedRecord& record, bool forward,
                   bool cursorReadAhead, bool readAhead);
    // The holder is done with the buffer: its UseCount falls by one (not below 0).
    void PutRecord(TRecord& record) { RecordStack.Unpin(record); }
    // TPinnedRecord lets go of its record here.
    void Unpin(TRecord& record) { PutRecord(record); }
    // The chain of deleted slots (engine/record/RecordFreeChain.cpp). Where the next record
    // goes: the chain's head when the table has a primary index and the chain is not empty,
    // otherwise NextPhysicalRecordNumber.
    std::int32_t GetNextFreeRecordNumber() const;
    // Sets the chain's head; the header is marked modified only on change.
    void SetNextFreeRecordNumber(std::int32_t value);
    // Holds the slot a new record goes to (as GetRecord, forward, no read-ahead; false like
    // it) and takes it off the chain. 8962 when the chain names a live record or a slot that
    // does not exist.
    bool GetNextFreeRecord(TRecordCursor& cursor, TPinnedRecord& record);
    // Marks the record deleted and puts its slot at the head of the chain.
    void SetNextFreeRecord(TRecord& record);

    // --- Scans (engine/record/RecordScan.cpp) ---
    // Looks at a record; true to end the scan there.
    using TScanVisit = std::function<bool(std::int32_t recordNumber, std::span<const std::uint8_t> image)>;
    // Hands the slots set in `wanted` (every slot when null) to `visit` in ascending order,
    // each as its image in clear: the cache's buffer when it holds the record (it may be
    // newer than the file), else the slot as the file holds it. A table within ScanImageBytes
    // is taken from its image in memory (read whole the first time); a larger one is read in
    // transfers of up to ScanReadBytes. Neither passes through the cache, so a scan neither
    // fills it with records looked at once nor drops the ones in use. Deleted slots are
    // handed over too. False, with the scan ended, when the cursor's read lock before a
    // transfer found the table changed; 8962 for a slot the file lacks.
    bool ScanRecords(TRecordCursor& cursor, const TRecordsBitmap* wanted, const TScanVisit& visit);

    // Writes every modified buffer that nobody holds, consecutive slots with one write;
    // false when there was none.
    bool FlushRecordBuffers();
    // Drops every buffer, unsaved changes included.
    void FreeRecordBuffers();
    // Trims the cache back to its normal capacity from the least recently used end,
    // writing it out once when only modified buffers are left.
    void AdjustRecordBuffers();
    std::size_t GetRecordCacheCapacity() const { return Cache.GetCapacity(); }
    std::size_t GetCachedRecordCount() const { return Cache.GetCount(); }
    std::int32_t GetRecordReadAheadUnit() const;
    const TRecordCacheStatistics& GetRecordCacheStatistics() const { return Statistics; }

    // --- Locks (regions in engine/files/FileLockRegions.h, engine/table/DataFileLocks.cpp) ---
    // The table's write byte, retried like every internal lock.
    bool WriteLock();
    bool WriteUnlock();
    // One attempt each. False for a record number outside 1 ... 200000000 or a semaphore
    // outside 1 ... 1024, whose bytes would belong to another region.
    bool UserWriteLockRecord(std::int32_t recordNumber);
    bool UserWriteUnlockRecord(std::int32_t recordNumber);
    bool UserWriteLockTable();
    bool UserWriteUnlockTable();
    bool UserLockSemaphore(std::int32_t semaphore);
    bool UserUnlockSemaphore(std::int32_t semaphore);

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

    bool GetFieldsModified() const { return FieldsModified; }
    TDataFileOwner& GetOwner() const { return Owner; }

private:
    void CheckNoWriteInProgress(const TDataHeader& header) const;
    [[noreturn]] void RaiseTableError(std::uint16_t code) const;
    // Raises data file damage naming this file, the slot and what was wrong with it.
    [[noreturn]] void RaiseSlotDamage(std::int32_t recordNumber, std::string_view problem) const;
    void CheckHeaderOnDisk(const TDataHeader& onDisk) const override { CheckNoWriteInProgress(onDisk); }
    void HeaderOpened() override;
    void FileClosing() override;
    void PrepareHeaderWrite() override;
    // The header string's characters scrambled for an encrypted table, in clear otherwise.
    template <typename TString>
    void StoreHeaderString(TString& stored, const std::string& text) const;
    template <typename TString>
    std::string LoadHeaderString(const TString& stored) const;
    // Where the definitions end and the record slots begin.
    std::int64_t DefinitionsEnd() const { return DataHeaderSize + FieldDefinitionSize * Header.FieldCount; }

    // Record cache.
    struct TCachePolicy {
        using TFile = TDataFile;
        using TPool = TRecordStack;
        using TIndex = TSortedUnitIndex<TRecord>;
        static constexpr const char* Name = "TDataFile record cache";
        // Cursors mostly come back to a record they just used.
        static constexpr int MruProbes = 4;
        static constexpr std::size_t Growth = RecordCacheGrowth;
        // A cursor moves on to the record next to the one it read, either way: see AddRead.
        static constexpr bool ReadInFileOrder = false;
        static std::int32_t NumberOf(const TRecord& record) { return record.GetRecordNumber(); }
        static bool KeepWhileOthersCanGo(const TRecord&) { return false; }
        static std::size_t NormalCapacity(const TDataFile& file);
        static bool FlushToMakeRoom(TDataFile& file) { return file.FlushRecordBuffers(); }
    };
    using TRecordCache = TUnitCache<TRecord, TCachePolicy>;

    // Reads `count` records from `recordNumber` on (forward) or back to it with one read; the
    // one asked for comes back pinned.
    TRecord& ReadRecordBuffers(std::int32_t recordNumber, std::int32_t count, bool forward);
    // Whether a read of slots may end at the file's end before them: records this table
    // appended but has not written yet lie past it (in the cache).
    bool MayEndShort() const { return (GetExclusive() || Owner.GetInTransaction()) && Owner.GetWrittenSinceOpen(); }
    void WriteRecordRun(const std::vector<TRecord*>& run);
    // The scan image (RecordScan.cpp): read whole when the table is small enough and it is
    // not held yet; a written record copied in; dropped.
    void LoadScanImage();
    void UpdateScanImage(const TRecord& record);
    void DropScanImage();
    void CheckRecordCache() const;

    TDataFileOwner& Owner;
    std::vector<TFieldDefinition> Definitions;
    bool FieldsModified = false;
    TRecordStack RecordStack;
    TGrowableBuffer ReadBuffer;
    // The first ScanImageSlots slots decoded, as the file holds them (RecordScan.cpp); written
    // records are copied in, and it goes with the cache's buffers.
    std::vector<std::uint8_t> ScanImage;
    std::int32_t ScanImageSlots = 0;
    TGrowableBuffer WriteBuffer;
    TRecordCacheStatistics Statistics;
    TRecordCache Cache{*this, RecordStack, Statistics};
};

}  // namespace strata
