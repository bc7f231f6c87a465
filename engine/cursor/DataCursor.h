// TDataCursor: one client's view of one open table. Every cursor that opens a table in a data
// directory shares the directory's TDataTable (files, caches, locks); what belongs to one
// view lives here: the copy of the field definitions, the order it navigates by, its position,
// the set of records it can see, its current record image and the update stamps it last saw.
//
// Orders. IndexPos names the structure the cursor navigates by (0 the primary index, 1 ... 30
// the secondary ones, 255 none). The cursor navigates in physical order (TPhysicalOrder:
// record slots 1, 2, 3 ...) when IndexPos is 255, or 0 on a table without a primary index;
// otherwise in the key order of that index (TIndexOrder, which also holds the key range).
// Order points to the one selected; every navigation step that depends on the order is one
// of its operations (TCursorOrder), and the public operations are built from them only. A
// cursor opens on the primary index (255 for a source table).
//
// The visible set (TVisibleSet): bit n set <=> slot n is live (read from the record-status
// index), inside the range (0 bits without one) and accepted by every active filter (each
// keeps the records it accepts in its own bitmap, TFilter). Physical order walks it; index
// order without an active filter walks the keys within the range, which are the visible set,
// and with one passes over the keys whose records the set lacks (and counts the set).
//
// Filters (TFilter, at most MaxCursorFilters): created inactive, evaluated when switched on
// and at every rebuild of the visible set (TFilterEvaluator: conditions an index answers from
// key intervals without reading a record, the rest record by record), patched one record at
// a time after the cursor's own writes. Filters that run after the others stay at the end of
// the list.
//
// States: closed -> open (OpenCursor) -> closed (CloseCursor; the destructor closes first).
// Open, the position (TCursorPosition) is: none, before the first visible record, after the
// last one, or on a visible record.
//
// Invariants (CheckInvariants checks them), open and between operations:
//   - CurrentRecord holds RecordSize bytes; one definition copy per field;
//   - the visible set keeps its own invariants (TVisibleSet), ranged exactly while a range
//     is active, sized GetPhysicalRecordsUsed as last refreshed; a range only in index order;
//   - the visible set is filtered, and the index order walks it, exactly while a filter is
//     active; its accepted bitmap is then the AND of every active filter's bitmap, so that the
//     visible set is range AND live AND every active filter's bitmap;
//   - the filters keep their own invariants; no more than MaxCursorFilters; none that runs
//     after the others before one that does not;
//   - Order is the physical order exactly when GetIsPhysicalNavigation, and keeps its own
//     invariants; in physical order the index order stands on no key;
//   - index order: the key information is the selected index's;
//   - the BLOB buffers keep their own invariants (TCursorBlobs).
// Closed: no table, no position, no field definitions, no BLOB buffers, no filters.
//
// Reading operations return the codes 0, 8705 (BOF), 8706 (EOF), 8709 (no current record)
// and 8710 (record not found) and never raise them; a caller's buffer is zero-filled when the
// code is not 0. Each starts with CheckForChangeDetection and ends, also on error, with
// ReadUnlockTable (the outermost operation only, so that one nested in another keeps the
// outer one's lock).
//
// Change detection: the cursor keeps the table's three update stamps as it saw them last. A
// change by another cursor or process (stamps moved, or a lock that found the files changed)
// rebuilds the visible set and re-positions the cursor on the record it stood on, through a
// bookmark saved before; a cursor before the first (after the last) record stays there, on
// the first (last) record of the new set. A record or page fetch that has to read the file
// takes the cursor's read lock first (TCursorFileReads; unless the session's strict change
// detection took it at the start of the operation); when that finds a change the fetch fails
// and the fetching algorithm starts over.
//
// Ownership and threads: the cursor borrows its directory and table; it owns its parts: the
// bitmaps (from the process pool), both orders (the index order's page copy), the field
// definition copies, the record image and the BLOB buffers. One thread at a time.
#pragma once

#include "engine/blob/BlobBuffer.h"
#include "engine/cursor/CursorBlobs.h"
#include "engine/cursor/CursorErrorNames.h"
#include "engine/cursor/CursorFileReads.h"
#include "engine/cursor/CursorPosition.h"
#include "engine/cursor/CursorRecordFormat.h"
#include "engine/cursor/Filter.h"
#include "engine/cursor/IndexOrder.h"
#include "engine/cursor/LocateFields.h"
#include "engine/cursor/PhysicalOrder.h"
#include "engine/cursor/VisibleSet.h"
#include "engine/expressions/Expressions.h"
#include "engine/format/DataFileLayout.h"
#include "engine/format/IndexKeys.h"
#include "support/RecordsBitmapStack.h"
#include "support/errors/StrataErrors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strata {

class TDataCursor;
class TDataDirectory;
class TDataSession;
class TDataTable;
class TCursorWriteUndo;
class TFilterEvaluator;
class TIndexWriter;
class TRecord;

// Asked while the session does not know an encrypted table's password: supplies it (through
// TDataSession::AddPassword) and answers true to try again, or false to give up.
using TPasswordCallback = std::function<bool(TDataSession& session, const std::string& tableName)>;

// A bookmark: a record's identity in the cursor's order (GetBookmarkSize bytes of it).
using TBookmark = TKeyBuffer;

// Index position of physical order.
inline constexpr std::uint8_t NoIndexPos = 255;

class TDataCursor {
public:
    // Registers with the directory and takes its three bitmaps from the process pool.
    explicit TDataCursor(TDataDirectory& directory);
    TDataCursor(const TDataCursor&) = delete;
    TDataCursor& operator=(const TDataCursor&) = delete;
    // Closes (a failure to close is lost here; call CloseCursor first to see it), gives the
    // bitmaps back and unregisters.
    virtual ~TDataCursor();

    // --- Open options (10031 while open; see each) ---
    const std::string& GetTableName() const { return TableName; }
    // Without directory and ".DAT" extension, at most 255 characters.
    void SetTableName(const std::string& name);
    bool GetExclusive() const { return Exclusive; }
    void SetExclusive(bool value);
    bool GetOverrideExclusive() const { return OverrideExclusive; }
    void SetOverrideExclusive(bool value);
    // Asked for, or forced by a table that could only be opened for reading.
    bool GetReadOnly() const { return ReadOnly || TableReadOnly; }
    void SetReadOnly(bool value);
    bool GetInMemory() const { return InMemory; }
    void SetInMemory(bool value);
    bool GetIsTemporary() const { return IsTemporary; }
    // 10031 while open only when the value changes.
    void SetIsTemporary(bool value);
    bool GetIsSourceTable() const { return IsSourceTable; }
    void SetIsSourceTable(bool value);
    bool GetIsResultSet() const { return IsResultSet; }
    // Allowed while open.
    void SetIsResultSet(bool value) { IsResultSet = value; }
    // A table file carries the read-only attribute: no locks, no change detection.
    bool GetReadOnlyFiles() const { return ReadOnlyFiles; }
    void SetPasswordCallback(TPasswordCallback callback) { PasswordCallback = std::move(callback); }

    // --- Opening and closing ---
    // Opens the table through the directory and stands before the first record; nothing when
    // open. Raises the directory's refusals and the table's open, header and password
    // failures (10498 when the callback gives up) with the table and directory names; the
    // cursor is closed again on any failure.
    void OpenCursor();
    // Releases what the open took and closes the table through the directory (which drops a
    // temporary table's cached changes with discardTemporary). Nothing when closed.
    void CloseCursor(bool discardTemporary);
    // A second open cursor on the same table with the same options, on the same record.
    std::unique_ptr<TDataCursor> CloneCursor();
    bool GetIsOpen() const { return IsOpen; }
    TDataDirectory& GetDirectory() const { return Directory; }
    // The shared table while open, else null.
    TDataTable* GetTable() const { return Table; }

    // --- What the open copied ---
    std::uint16_t GetFieldCount() const { return Format.GetFieldCount(); }
    std::uint16_t GetRecordSize() const { return Format.GetRecordSize(); }
    std::uint16_t GetLanguageID() const { return Format.GetLanguageID(); }
    std::uint16_t GetSortID() const { return Format.GetSortID(); }
    // The field definitions, position 1 first, each with its table-qualified SourceName and
    // its physical field number.
    const std::vector<TFieldDefinition>& GetFieldDefinitions() const { return Format.GetFieldDefinitions(); }
    bool GetHasAutoIncField() const { return Format.GetHasAutoIncField(); }
    bool GetHasValidityChecks() const { return Format.GetHasValidityChecks(); }
    bool GetHasDefaultValues() const { return Format.GetHasDefaultValues(); }
    // The record format these come from.
    const TCursorRecordFormat& GetRecordFormat() const { return Format; }

    // --- Fields of record images, new records and validation (TCursorRecordFormat) ---
    // A record image is at least RecordSize bytes (std::invalid_argument otherwise). Field
    // numbers are the cursor's (logical) positions from 1 unless the name says physical;
    // position 0, one beyond the field count and an unknown number or name raise 9985.
    const TFieldDefinition& GetFieldDefinition(std::uint16_t fieldNumber) const {
        return Format.GetFieldDefinitionByPos(fieldNumber);
    }
    const TFieldDefinition& GetFieldDefinitionByPos(std::uint16_t position) const {
        return Format.GetFieldDefinitionByPos(position);
    }
    const TFieldDefinition& GetFieldDefinitionByNumber(std::uint16_t fieldNumber) const {
        return Format.GetFieldDefinitionByNumber(fieldNumber);
    }
    // Without regard to case.
    const TFieldDefinition& GetFieldDefinitionByName(const std::string& name) const {
        return Format.GetFieldDefinitionByName(name);
    }
    // The table's own definition.
    TFieldDefinition GetPhysicalFieldDefinition(std::uint16_t fieldNumber) const {
        return Format.GetPhysicalFieldDefinition(fieldNumber);
    }
    // The table's definition of the named field; false instead of a raise when the field
    // stands for no field of the table (physical number 0).
    bool GetPhysicalFieldDefinitionForFieldName(const std::string& name, TFieldDefinition& definition) const {
        return Format.GetPhysicalFieldDefinitionForFieldName(name, definition);
    }
    // Whether the field is null (the auto-increment field never is) and, into `destination`
    // when given (zero-filled first), its stored bytes: the PhysicalSize value bytes, the
    // record ID for the auto-increment field, the 4-byte reference for a BLOB field.
    void GetField(std::uint16_t fieldNumber, std::span<const std::uint8_t> record, bool& isNull,
                  std::span<std::uint8_t> destination = {}) const {
        Format.GetField(GetFieldDefinition(fieldNumber), record, isNull, destination);
    }
    void GetPhysicalField(std::uint16_t fieldNumber, std::span<const std::uint8_t> record, bool& isNull,
                          std::span<std::uint8_t> destination = {}) const {
        Format.GetField(GetPhysicalFieldDefinition(fieldNumber), record, isNull, destination);
    }
    // Writes the source, in the form GetField delivers it, or null for an empty source.
    // Strings: cut at the first zero and to the field's size, trailing blanks removed, the
    // field's character case applied in the table's language; empty, the field is null. BLOB
    // references: a stored one (> 0) has a value, 0 is null, an open handle (< 0) has a value
    // unless blobEmpty. Booleans are stored as 0 or 1. The auto-increment field takes the
    // record ID and is never null. `engine` marks the engine's own writes (it lets the engine
    // write calculated fields, which stored tables lack).
    void PutField(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool blobEmpty, bool /*engine*/,
                  std::span<const std::uint8_t> source) const {
        Format.PutField(GetFieldDefinition(fieldNumber), record, blobEmpty, source);
    }
    void PutPhysicalField(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool blobEmpty,
                          std::span<const std::uint8_t> source) const {
        Format.PutField(GetPhysicalFieldDefinition(fieldNumber), record, blobEmpty, source);
    }
    // RecordSize zero bytes.
    void ClearRecord(std::span<std::uint8_t> record) const { Format.ClearRecord(record); }
    // RecordSize zero bytes, then every field's default value (CURRENT_DATE, CURRENT_TIME and
    // CURRENT_TIMESTAMP taken now); 10006 naming the field for a default that is no value.
    void InitRecord(std::span<std::uint8_t> record) const { Format.InitRecord(record); }
    // Each field in order that is required or has a minimum or maximum, stopping at the first
    // failure: 9732 required and null, 9730 below its minimum, 9731 above its maximum, naming
    // the field. Limits hold for null fields too (a null number counts as 0); equal passes.
    void CheckRecordValidity(std::span<const std::uint8_t> record) const { Format.CheckRecordValidity(record); }
    // The record header: record ID (bytes 5-8), record number (bytes 1-4).
    std::int32_t GetRecordID(std::span<const std::uint8_t> record) const { return Format.GetRecordID(record); }
    void PutRecordID(std::span<std::uint8_t> record, std::int32_t recordID) const {
        Format.PutRecordID(record, recordID);
    }
    std::int32_t GetRecordNo(std::span<const std::uint8_t> record) const { return Format.GetRecordNo(record); }

    // --- Order and position ---
    std::uint8_t GetIndexPos() const { return IndexPos; }
    bool GetIsPhysicalNavigation() const;
    // Secondary indexes of the table.
    std::uint8_t GetIndexCount() const;
    // The selected index's name (empty for the primary index) and key information; the last
    // index selected while in physical order on 255.
    const std::string& GetIndexName() const { return Keys.GetIndexName(); }
    const TIndexKeys& GetIndexKeys() const { return Keys; }
    // Selects the index with this name (primary index 0 has the empty name) without regard to
    // case, keeping the current record; nothing when it is selected already. 10022 for an
    // unknown name: the index stays, its range is cancelled.
    void SetIndexName(const std::string& name);
    // Selects index position 0 ... GetIndexCount, or 255 for physical order (10022 for any
    // other), keeping the current record; nothing when it is selected already.
    void SetIndexPos(std::uint8_t indexPos);
    bool GetAtBOF() const { return Position.AtBOF; }
    bool GetAtEOF() const { return Position.AtEOF; }

    // --- Reading (codes as at the top; buffers of RecordSize bytes, empty for none) ---
    // Before the first / after the last visible record.
    void SetToBegin();
    void SetToEnd();
    TErrorCode GetNextRecord(std::span<std::uint8_t> buffer = {});
    TErrorCode GetPriorRecord(std::span<std::uint8_t> buffer = {});
    TErrorCode GetCurrentRecord(std::span<std::uint8_t> buffer = {});
    // Up to `count` next records into consecutive RecordSize-byte slots; at the end `count`
    // becomes the number read and the code 8706 (the slots not read are zeroed).
    TErrorCode ReadRecordBlock(std::int32_t& count, std::span<std::uint8_t> buffer);
    // On the n-th visible record (the first for n <= 0; the last, at EOF, beyond the count).
    void SetToRecordNumber(std::int32_t logicalNumber);
    // The current record image (RecordSize bytes).
    std::span<const std::uint8_t> GetCurrentRecordBuffer() const;

    // --- Record numbers and counts ---
    std::int32_t GetRecordNumber() const;
    std::int32_t GetPhysicalRecordNumber() const;
    // Visible records.
    std::int32_t GetRecordCount() const;
    // Live records of the table (the index header's count).
    std::int32_t GetActualRecordCount() const;

    // --- Bookmarks ---
    std::uint16_t GetBookmarkSize() const;
    // Into at least GetBookmarkSize bytes.
    void GetBookmark(std::span<std::uint8_t> bookmark) const;
    // On the bookmarked record, or the next visible one (else the previous one) when it is
    // gone. keepCrack keeps the cursor before the first / after the last record when it was
    // there; noChangeDetection skips the check for changes first. Whether the cursor now
    // stands on the bookmarked record (always true with keepCrack).
    bool SetToBookmark(std::span<const std::uint8_t> bookmark, bool keepCrack = false, bool noChangeDetection = false);
    // -1, 0 or 1 as a is before, equal to or after b in the cursor's order.
    int CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const;
    // On the record `other` (on the same table) stands on; 8710 when it is not visible here.
    TErrorCode SetToRecordBuffer(TDataCursor& other);

    // --- Keys of the selected index ---
    // The key of a record image (RecordSize bytes).
    void GetKeyValues(std::span<const std::uint8_t> record, TKeyBuffer& key) const;
    // -1, 0 or 1 over the first `length` bytes in the index's order.
    int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) const {
        return Keys.CompareKeys(a, b, length);
    }

    // --- Search (index order; in physical order Find is false) ---
    // Searches a key (`isKey`: `data` is the key) or a record's key (`data` is a record image).
    // fieldCount > 0: only the first fieldCount key fields count; partialLength > 0: then also
    // that many leading bytes of the next (string) field. Such a prefix search, and any search
    // on a non-unique index, lands on the first key with the prefix, or the next one. Whether
    // the key was found; the record reached (the last one when none follows) goes into
    // `recordBuffer` when given.
    bool Find(bool isKey, std::span<const std::uint8_t> data, std::uint8_t fieldCount, bool nearest,
              std::uint16_t partialLength, std::span<std::uint8_t> recordBuffer = {});

    // --- Key ranges (index order; the range goes with an index switch) ---
    // Limits the cursor to the keys from low to high, both included, each a key or a record
    // image; a field count 0 < n < KeyFieldCount takes the first n key fields as a prefix, the
    // rest running over every value. Keeps the current record when it is inside. Nothing in
    // physical order.
    void SetRange(bool isKey, std::span<const std::uint8_t> low, std::uint8_t lowFieldCount,
                  std::span<const std::uint8_t> high, std::uint8_t highFieldCount);
    // Back to the whole index, keeping the current record.
    void ResetRange();
    bool GetRangeActive() const { return IndexOrder.GetRangeActive(); }
    // Keys of the selected index from low to high, both included; `changed`: a page read found
    // the table changed and the count is to be made again.
    std::int32_t CountIndexedRecords(const TKeyBuffer& low, const TKeyBuffer& high, bool& changed) {
        return IndexOrder.CountKeys(low, high, changed);
    }

    // --- Absorbing changes ---
    // Re-reads the table's state and re-positions.
    void Refresh();
    // Back on the current record after the visible set changed (else the next visible, else
    // the previous one, else no position).
    void RepositionCurrentRecord();
    // Whether the table's update stamps moved since this cursor saw them (taking them).
    bool PerformChangeDetection();
    void SynchLastUpdateStamps();
    // On a change: rebuilds the visible set and re-positions. Takes no lock.
    void CheckForCursorChanges();
    // What every reading operation starts with: the read lock under strict change detection,
    // else CheckForCursorChanges.
    void CheckForChangeDetection();

    // --- Table locks, absorbing the changes they reveal (nothing when Exclusive or
    // ReadOnlyFiles); each returns whether it found a change ---
    bool ReadLockTable();
    void ReadUnlockTable();
    bool WriteLockTable();
    void WriteUnlockTable();
    bool UserReadLockTable();
    void UserReadUnlockTable();
    bool UserWriteLockTable();
    void UserWriteUnlockTable();
    bool UserWriteLockRecord(std::int32_t recordNumber);
    void UserWriteUnlockRecord(std::int32_t recordNumber);

    // --- The visible set ---
    // Rebuilds the visible set from the table.
    void RefreshRangeAndFilters();
    const TRecordsBitmap& GetFilterBitmap() const { return Visible.GetVisible(); }
    const TRecordsBitmap& GetDeletedBitmap() const { return Visible.GetLive(); }
    const TRecordsBitmap& GetRangeBitmap() const { return Visible.GetRange(); }
    std::int32_t GetVisibleCount() const { return Visible.GetCount(); }

    // --- Filters (Filter.h; CursorFilters.cpp, FilterText.cpp) ---
    // Each AddFilter creates an inactive filter and returns its handle: 9482 when the cursor
    // has MaxCursorFilters already, 10051 with the reason for a filter that is none. It goes
    // before the first filter that runs after the others, or, running after them itself, to
    // the end. How much of an expression the indexes answer is found now (GetOptimizeLevel).
    //
    // A filter text: parsed, its fields looked up (a boolean expression over the table's
    // fields), comparisons turned field first (5 > N is N < 5), and prepared with the case and
    // partial-comparison options.
    TFilterHandle AddFilter(std::string_view text, const TFilterOptions& options);
    // A tree the filter keeps.
    TFilterHandle AddFilter(TExpTokenPtr tree, const TFilterOptions& options);
    // The caller's tree, which must outlive the filter (its nodes get their levels, and an
    // AND may have its sides exchanged).
    TFilterHandle AddFilter(TExpToken& tree, const TFilterOptions& options);
    TFilterHandle AddFilter(TFilterCallback callback, const TFilterOptions& options);
    // Switch a filter (null: every filter) on or off, or destroy it. The visible set follows
    // (a filter switched on is evaluated: a change of the table meanwhile starts the
    // evaluation over) and the cursor stays on its record, or on the next visible one (else
    // the previous one). 10050 for a handle that is not one of this cursor's filters.
    void ActivateFilter(TFilterHandle filter);
    void DeactivateFilter(TFilterHandle filter);
    void DropFilter(TFilterHandle filter);
    void ActivateAllFilters() { ActivateFilter(nullptr); }
    void DeactivateAllFilters() { DeactivateFilter(nullptr); }
    void DropAllFilters() { DropFilter(nullptr); }
    // An active filter's new tree, kept by the filter, evaluated at once; nothing for no tree;
    // 10050 unless the handle is an active filter of this cursor.
    void ResetFilter(TExpTokenPtr tree, TFilterHandle filter);
    // Whether a filter is active; the index order walks the visible set exactly then.
    bool GetFiltersActive() const;
    void CheckForActiveFilters();
    // The filters' levels together: olNone without filters or when none is answered from an
    // index, olFull when all are in full, olPartial otherwise.
    TOptimizeLevel GetFilterOptimizeLevel() const;
    std::size_t GetFilterCount() const { return Filters.size(); }
    // Records read to evaluate filters since the cursor was made; conditions answered from an
    // index read none.
    std::int64_t GetFilterRecordReads() const { return FilterRecordReads; }

    // --- Locate (CursorLocate.cpp) ---
    // Stands on the first visible record in the cursor's order whose fields hold the values
    // (null for a missing or empty one; a value that is not one of its field's type raises
    // 10051); false, the cursor where it was, when there is none. Strings compare by the
    // table's language, without regard to case with CaseInsensitive, and as prefixes with
    // PartialKey. Through the selected index when CanLocateThroughIndex, else through a
    // temporary filter.
    bool Locate(std::span<const TLocateField> fields, const TLocateOptions& options);
    // The selected index's first key fields are the located fields in order, comparing
    // strings by the locate's case rule, and a prefix is asked of the last string field only.
    bool CanLocateThroughIndex(std::span<const TLocateField> fields, const TLocateOptions& options) const;

    // --- BLOB access (TCursorBlobs; CursorBlobAccess.cpp) ---
    // Each takes the field number (the table's physical numbering with `physical`) and the
    // record buffer whose field slot holds the BLOB's reference: 0 none, > 0 the stored BLOB,
    // < 0 the negated handle of a buffer this cursor holds open. A buffer keeps the whole
    // BLOB in memory; the BLOB file changes only when the record is written. Results: 0, or
    // 10753 (not a BLOB field), 10030 (no open handle in the slot), 9998 (a handle that is
    // not open), 9494 (too many buffers open), 8711 (a read past the end), 10029 (a size
    // past what a BLOB may hold); a field number that names no field raises 9985, and a
    // failure to read the BLOB file raises its error naming the table.
    //
    // Opens the slot's BLOB into a new buffer (read whole) and puts its handle into the slot;
    // a slot already holding an open handle keeps it. engineOwned: the engine's own paths,
    // freed after every record write; once set on a buffer it stays set.
    TErrorCode OpenBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                        TBlobOpenMode mode, bool engineOwned);
    // Frees the slot's buffer when its engine-owned flag equals `engineOwned` (putting the
    // stored reference back into the slot); otherwise the handle stays.
    TErrorCode FreeBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical, bool engineOwned);
    // Copies destination.size() bytes from `offset`; at the end fewer (bytesRead) and 8711.
    TErrorCode GetBlob(std::uint16_t fieldNumber, std::span<const std::uint8_t> record, bool physical,
                       std::uint32_t& bytesRead, std::span<std::uint8_t> destination, std::uint32_t offset);
    // Writes the bytes at `offset`, growing the BLOB (zeros in any gap) to hold them.
    TErrorCode PutBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                       std::span<const std::uint8_t> source, std::uint32_t offset);
    TErrorCode TruncateBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                            std::uint32_t size);
    TErrorCode GetBlobSize(std::uint16_t fieldNumber, std::span<const std::uint8_t> record, bool physical,
                           std::uint32_t& size);
    // Whether the slot holds the handle of a buffer this cursor has open for that field.
    bool ValidBlobHandle(std::uint16_t fieldNumber, std::span<const std::uint8_t> record, bool physical) const;
    // Frees every buffer (all) or the engine-owned ones; slots of record buffers are left.
    void FreeAllBlobs(bool all);

    // Used by the record writes, under the table write lock, on the record image being
    // stored (RecordSize bytes):
    // Stores the changed BLOBs whose handles the image holds in the BLOB file (an emptied one
    // frees its chain), puts each such buffer's stored reference into the image and frees
    // those buffers and the engine-owned ones; the image is left with no handle in it. Whether
    // a BLOB was stored or freed (the BLOB file changed). Raises 10030 for a
    // handle in the image that is not open, 8963 when changed buffers belong to different
    // records; either before anything is changed.
    bool WriteRecordBlobs(std::span<std::uint8_t> record);
    // The caller's image of a written record takes the stored BLOB references, so that it
    // holds no handle of the buffers the write freed.
    void TakeStoredBlobReferences(std::span<std::uint8_t> record, std::span<const std::uint8_t> stored) const;
    // Opens every BLOB field of the image engine-owned for writing and empties it, so that
    // WriteRecordBlobs frees the chains.
    void DeleteAllBlobs(std::span<std::uint8_t> record);

    // --- Editing records (CursorEditing.cpp, CursorRecordLocks.cpp, CursorIndexMaintenance.cpp) ---
    // Buffers are record images of at least RecordSize bytes. Every write raises 11013 on a
    // read-only cursor, validates the image before taking any lock, holds the table write lock
    // from its key checks to its flush, checks every key (9729) before it changes anything,
    // and on any failure leaves the table as it was and the cursor on a record it can see.
    // Edit start. With lock under the pessimistic protocol the current record is locked and
    // must still equal `buffer` (else 8708, the record unlocked again); then as
    // GetCurrentRecord(buffer). The optimistic protocol locks nothing here.
    TErrorCode GetCurrentRecord(std::span<std::uint8_t> buffer, bool lock);
    // Writes `buffer` as a new record (its record ID is filled in unless the given IDs are
    // kept); with reposition the cursor stands on it afterwards.
    void AppendRecord(std::span<std::uint8_t> buffer, bool reposition);
    // Writes `buffer` over the current record, touching only the indexes whose key changed.
    // The optimistic protocol refuses (8708) a record changed since the edit began, and keeps
    // refusing until CancelRecord. unlock: the pessimistic edit's record lock goes too.
    void ModifyRecord(std::span<std::uint8_t> buffer, bool unlock, bool reposition);
    // Deletes the current record, which must still equal `buffer` (8708) and be free of other
    // cursors' locks (10258); with reposition the cursor moves to the following visible record.
    void DeleteRecord(std::span<const std::uint8_t> buffer, bool reposition);
    // Ends an edit without writing: the pessimistic lock is released, a refused optimistic
    // modification forgotten.
    void CancelRecord();
    // Whether anyone holds a record lock on the current record, or the table lock.
    bool RecordIsLocked();
    // Appends keep the record ID the buffer brings; no effect on a table without an
    // auto-increment field.
    bool GetSuppressAutoIncValues() const { return SuppressAutoIncValues; }
    void SetSuppressAutoIncValues(bool value);
    // The record this cursor holds locked for editing; 0 for none.
    std::int32_t GetLockedRecordNumber() const { return LockedRecordNumber; }
    bool GetModifyFailed() const { return ModifyFailed; }
    // A new record image with the current record's values and copies of its BLOBs (open,
    // engine-owned buffers), its record ID only when the given IDs are kept; 8709 with no
    // position. A BLOB that cannot be read raises its code naming the table.
    TErrorCode CloneCurrentRecord(std::span<std::uint8_t> buffer);

    // The cursor's hooks into the table's record and BLOB fetches.
    TCursorFileReads& GetFileReads() { return FileReads; }

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

private:
    void CheckFilterInvariants() const;
    friend class TCursorFileReads;
    friend class TCursorReadScope;
    friend class TFilterEvaluator;

    // With the table and directory names, and the index's when given.
    [[noreturn]] void RaiseCursorError(TErrorCode code, const std::string& index = {}) const;
    // 10031 while open.
    void CheckNotOpen() const;

    // Opening (CursorOpen.cpp).
    void OpenTableThroughDirectory();
    void CheckTableHeaders();
    void CheckPassword();
    void CopyTableProperties();
    void RebuildMissingIndex();
    void ClearTableProperties();

    // Selecting an index (IndexSelection.cpp).
    // Switches IndexPos without refreshing anything.
    void InternalSetIndexPos(std::uint8_t indexPos);
    void InternalUpdateKeyInformation();
    // The switch of SetIndexPos and SetIndexName, under their read lock, the range cancelled.
    void SelectIndex(std::uint8_t indexPos);
    // The range's ordinals counted again, unless the visible set is being rebuilt.
    void UpdateRange();

    // The visible set (CursorVisibleSet.cpp).
    void UpdateAllFilters();
    // The visible set again from the live, range and active filters' bitmaps as they are.
    void RebuildFilterBitmap();
    // False when a page read found the table changed (the caller starts over).
    bool UpdateDeletedBitmap();
    bool UpdateRangeBitmap();

    // Records (CursorRecords.cpp).
    void RefreshCurrentRecord(bool forward);
    // The code for a cursor that stands on no record: 8709 without position, else 8705 / 8706.
    TErrorCode GetCrackCode() const;
    TErrorCode MoveNext();
    TErrorCode MovePrior();
    // Reads the record a move reached: the crack code when it ran out, or when a change found
    // while reading moved the cursor against the direction of travel.
    TErrorCode ReadMovedTo(bool forward);
    // Copies the current record into the buffer, or zero-fills it for a non-zero code.
    TErrorCode DeliverRecord(TErrorCode code, std::span<std::uint8_t> buffer) const;
    void CheckBuffer(std::span<std::uint8_t> buffer, std::int64_t records) const;

    // Bookmarks and re-positioning (CursorBookmarks.cpp).
    TBookmark GetCurrentBookmark() const;
    bool InternalSetToBookmark(std::span<const std::uint8_t> bookmark, bool keepCrack);
    // Back on the current record in the selected order (TCursorOrder::Reposition).
    void InternalReposition();

    // Change detection (CursorChangeDetection.cpp).
    bool LocksNotTaken() const { return Exclusive || ReadOnlyFiles; }
    bool GetStrictChangeDetection() const;
    // Takes a table lock through `lock` and absorbs the changes it or the stamps reveal.
    template <typename TLock>
    bool LockAndAbsorb(TLock lock);
    // After a change: the visible set again and the cursor back on `bookmark`, unless a
    // rebuild of the visible set is running (it starts over by itself).
    void AbsorbChanges(const TBookmark& bookmark);
    bool ReadLockForFileRead();

    // BLOB buffers (CursorBlobAccess.cpp): the definition a BLOB operation names (9985 for
    // none).
    TFieldDefinition GetBlobAccessField(std::uint16_t fieldNumber, bool physical) const;
    // --- Record writes (CursorEditing.cpp, CursorRecordLocks.cpp, CursorIndexMaintenance.cpp,
    // CursorWriteBitmaps.cpp) ---
    // 11013 for a cursor that may not write.
    void CheckNotReadOnly() const;
    // Whether appends and modifications keep the buffer's record ID.
    bool KeepsGivenRecordIDs() const { return SuppressAutoIncValues && Format.GetHasAutoIncField(); }
    // The next ID the table's counter hands out.
    std::int32_t PredictNextRecordID() const;
    // With the given IDs kept: the table's counter raised to the buffer's ID when it is larger.
    void RaiseRecordIDCounter(std::span<const std::uint8_t> buffer);
    // The slots whose keys the writes keep: the primary index (when the table has one) and
    // the secondary ones; none for a result set that is not a source table.
    std::vector<std::uint8_t> GetMaintainedIndexes() const;
    // 9729 unless every maintained index (and, keeping given IDs, the record-status index)
    // takes the keys of `record`; `old`, when given, is the image being replaced, whose keys
    // are no violation.
    void CheckKeysBeforeWrite(std::span<const std::uint8_t> record, std::span<const std::uint8_t> old);
    // Stands the cursor on the record it just wrote, out of any crack.
    void RepositionAfterWrite();
    // Runs a write's changes (which answer whether the BLOB file changed) under their undo and
    // ends them with the flush; on a failure the
    // changes are taken back and the cursor returns to `bookmark`. Then the cursor takes over
    // the table's stamps: its own write is no foreign change.
    void ApplyChanges(const TBookmark& bookmark,
                      const std::function<bool(TCursorWriteUndo&)>& changes);
    // The cursor's lock on record n for the duration of a write: taken unless it holds it.
    bool LockRecordForWrite(std::int32_t recordNumber);
    // The record lock of an edit, when this cursor holds one.
    void ReleaseLockedRecord();
    bool PessimisticLocking() const;

    // Index maintenance (CursorIndexMaintenance.cpp): the key information of index `slot`
    // (the record-status index's included), and a writer for that index.
    TIndexKeys LoadIndexKeys(std::uint8_t slot) const;
    TIndexWriter GetIndexWriter(std::uint8_t slot) const;
    // The record-status key: the deleted byte and the record ID.
    void GetDeletedKeyValues(std::span<const std::uint8_t> record, TKeyBuffer& key) const;

    // The visible set after a write (CursorWriteBitmaps.cpp): record n written as `record`,
    // or deleted.
    void RefreshRangeAndFilterUpdate(std::int32_t recordNumber, std::span<const std::uint8_t> record);
    void RefreshRangeAndFilterDelete(std::int32_t recordNumber);

    // Filters (CursorFilters.cpp, FilterText.cpp).
    // Checks the limit, finds the level of `expression` (none for a callback), makes the
    // filter with it and puts it in its place.
    TFilterHandle InsertFilter(const TFilterOptions& options,
                               const std::function<std::unique_ptr<TFilter>(TOptimizeLevel)>& make,
                               TExpToken* expression);
    // The filter a handle names, or every filter for null; none for a foreign handle.
    std::vector<TFilter*> FiltersNamed(TFilterHandle handle);
    // 10050 for a handle that named none.
    void RaiseUnlessNamed(TFilterHandle handle, const std::vector<TFilter*>& named) const;
    static bool AnyActive(const std::vector<TFilter*>& filters);
    // After filters went off or were dropped (`named`, of which some were on when
    // `wasActive`): the index order's filtering, 10050 for a handle that named none, and the
    // visible set and position again when an active one went.
    void FiltersSwitchedOff(TFilterHandle handle, const std::vector<TFilter*>& named, bool wasActive);
    // The filter's candidates (the live records in the range, and for one after the others
    // what they accept) narrowed to what it accepts; false when the table changed meanwhile.
    bool EvaluateFilterBitmap(TFilter& filter);
    bool UpdateActiveFilters();
    // One active filter again over the current bitmaps (all of them again after a change).
    void UpdateFilter(TFilter& filter);
    // Runs the evaluation of filters just switched on (or given a new tree), then the visible
    // set and the position follow; a failed evaluation switches them off again first.
    void EvaluateSwitchedOn(const std::vector<TFilter*>& switchedOn, const std::function<void()>& evaluate);
    // Each active filter's answer for record n written as `record`; whether all accept it.
    bool PatchFiltersWritten(std::int32_t recordNumber, std::int32_t slots, std::span<const std::uint8_t> record);
    void PatchFiltersDeleted(std::int32_t recordNumber);
    // Copies of the filters, the active ones active, for a clone.
    void CopyFiltersTo(TDataCursor& clone) const;
    void ClearFilters();
    TExpressionErrors FilterErrors() const;
    // 10051 naming the table and the reason.
    [[noreturn]] void RaiseFilterError(const std::string& reason) const;
    TExpTokenPtr ParseFilter(std::string_view text) const;
    void VerifyFilter(TExpToken& tree) const;

    // Locate (CursorLocate.cpp).
    // The tree of equality comparisons a locate filters by, joined by AND.
    TExpTokenPtr BuildLocateTree(std::span<const TLocateField> fields, const TLocateOptions& options) const;
    // The text as the field's value into the record image (null for an empty text).
    void PutLocateValue(std::span<std::uint8_t> image, const TFieldDefinition& field, const std::string& text) const;
    // Each stands on the record found, or somewhere, when there is none (Locate then goes back).
    bool LocateThroughIndex(std::span<const TLocateField> fields, const TLocateOptions& options);
    bool LocateThroughFilter(std::span<const TLocateField> fields, const TLocateOptions& options);

    TDataDirectory& Directory;
    TDataTable* Table = nullptr;
    std::string TableName;
    bool IsOpen = false;

    bool Exclusive = false;
    bool OverrideExclusive = false;
    bool ReadOnly = false;
    bool InMemory = false;
    bool IsTemporary = false;
    bool IsSourceTable = false;
    bool IsResultSet = false;
    bool TableReadOnly = false;
    bool ReadOnlyFiles = false;
    TPasswordCallback PasswordCallback;

    // The names every error of the cursor and its parts carries.
    TCursorErrorNames ErrorNames{Directory, TableName};
    TCursorRecordFormat Format{ErrorNames};

    std::unique_ptr<TRecord> CurrentRecord;
    std::uint8_t IndexPos = NoIndexPos;
    // The key information of the selected index.
    TIndexKeys Keys;
    // The record-status index's keys, for the visible set and its rebuild.
    TIndexKeys RecordStatusKeys;

    TVisibleSet Visible;
    std::vector<std::unique_ptr<TFilter>> Filters;
    std::int64_t FilterRecordReads = 0;
    // Set while the visible set is rebuilt: a change found meanwhile restarts the rebuild
    // instead of re-entering it.
    bool UpdatingFilters = false;
    bool UpdatingRange = false;
    // Counts the changes absorbed (each re-positions the cursor): a read that sees it unmoved
    // knows the cursor stayed where the move put it.
    std::uint32_t AbsorbedChanges = 0;

    std::int32_t LastDataUpdateStamp = 0;
    std::int32_t LastIndexUpdateStamp = 0;
    std::int32_t LastBlobUpdateStamp = 0;

    TCursorFileReads FileReads{*this};

    TCursorPosition Position;
    TPhysicalOrder PhysicalOrder{Position, Visible};
    TIndexOrder IndexOrder{Position, Keys, FileReads};
    // The order selected: PhysicalOrder or IndexOrder.
    TCursorOrder* Order = &PhysicalOrder;

    TCursorBlobs Blobs{FileReads, Format, ErrorNames};
    // Editing: see the editing operations above.
    bool SuppressAutoIncValues = false;
    std::int32_t LockedRecordNumber = 0;
    bool ModifyFailed = false;
};

}  // namespace strata
