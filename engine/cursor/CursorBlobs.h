// TCursorBlobs: a cursor's BLOB buffers. A record buffer's BLOB field is opened into memory,
// read and changed there, stored with its record when the record is written, and freed again.
//
// A BLOB field's slot in a record buffer (its first-block bytes) holds 0 (no BLOB), the first
// block of the stored BLOB (> 0), or the negated handle of one of the open buffers (< 0); the
// signature bytes after it stay the stored BLOB's. Handles count up from 1 in the order the
// buffers are opened and are not given again before the count wraps at 2^31 - 1 (and then
// never while still open), so a slot still holding a freed buffer's handle is told apart from
// a buffer opened later: it is no open handle (9998 to Open, 10030 to the others).
//
// The owner resolves field numbers: every operation takes the definition of the field it
// names. The table is passed to the operations that reach its files, since the owner's table
// comes and goes with its open and close, and the buffers go with it (FreeAll).
//
// Invariants (CheckInvariants), open or closed: at most MaxOpenBlobs buffers, each with a
// handle > 0 of its own, opened on a BLOB field whose definition the entry keeps. A closed
// owner holds none.
//
// States of one buffer: opened (Open) -> its contents changed in memory (Put, Truncate) ->
// stored with its record (WriteRecordBlobs) ... -> freed (Free, FreeAll). Engine-owned
// buffers, opened by the engine's own paths, go with every record write; the others stay
// until their owner frees them.
//
// The operations return their codes; a failure reading the BLOB file, and the refusals of a
// record write, raise.
#pragma once

#include "engine/blob/BlobBuffer.h"
#include "engine/blob/BlobCursor.h"
#include "engine/cursor/CursorErrorNames.h"
#include "engine/cursor/CursorRecordFormat.h"
#include "engine/format/DataFileLayout.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace strata {

class TDataTable;

class TCursorBlobs {
public:
    TCursorBlobs(TBlobCursor& fileReads, const TCursorRecordFormat& format, const TCursorErrorNames& names)
        : FileReads(fileReads), Format(format), Names(names) {}
    TCursorBlobs(const TCursorBlobs&) = delete;
    TCursorBlobs& operator=(const TCursorBlobs&) = delete;

    // --- One buffer (codes as TDataCursor's BLOB access says) ---
    TErrorCode Open(TDataTable& table, const TFieldDefinition& field, std::span<std::uint8_t> record,
                    TBlobOpenMode mode, bool engineOwned);
    TErrorCode Free(const TFieldDefinition& field, std::span<std::uint8_t> record, bool engineOwned);
    TErrorCode Get(const TFieldDefinition& field, std::span<const std::uint8_t> record, std::uint32_t& bytesRead,
                   std::span<std::uint8_t> destination, std::uint32_t offset);
    TErrorCode Put(const TFieldDefinition& field, std::span<std::uint8_t> record, std::span<const std::uint8_t> source,
                   std::uint32_t offset);
    TErrorCode Truncate(const TFieldDefinition& field, std::span<std::uint8_t> record, std::uint32_t size);
    TErrorCode GetSize(const TFieldDefinition& field, std::span<const std::uint8_t> record, std::uint32_t& size);
    bool IsValidHandle(const TFieldDefinition& field, std::span<const std::uint8_t> record) const;
    void FreeAll(bool all);

    // --- A record write's BLOBs (CursorBlobWrites.cpp), under the table write lock ---
    bool WriteRecordBlobs(TDataTable& table, std::span<std::uint8_t> record);
    void TakeStoredBlobReferences(std::span<std::uint8_t> record, std::span<const std::uint8_t> stored) const;
    void DeleteAllBlobs(TDataTable& table, std::span<std::uint8_t> record);

    // Throws std::logic_error naming the first broken invariant; `open` is the owner's state.
    void CheckInvariants(bool open) const;

private:
    struct TOpenBlob {
        std::int32_t Handle = 0;
        bool EngineOwned = false;
        TFieldDefinition Field{};
        std::unique_ptr<TBlobBuffer> Buffer;
    };

    // The open buffer whose handle the slot holds for that field; null for none.
    TOpenBlob* FindOpenBlob(const TFieldDefinition& field, std::span<const std::uint8_t> record);
    const TOpenBlob* FindOpenBlob(const TFieldDefinition& field, std::span<const std::uint8_t> record) const;
    // 10753 / 10030, or 0 with `blob` set: the common start of the operations on an open BLOB.
    TErrorCode GetOpenBlobInSlot(const TFieldDefinition& field, std::span<const std::uint8_t> record,
                                 TOpenBlob*& blob);
    std::int32_t NextBlobHandle();
    static bool IsTextIndexed(TDataTable& table, const TFieldDefinition& field);
    // The handle into the slot, has-value 1 unless the BLOB is empty; the signature stays.
    static void StoreBlobHandle(std::span<std::uint8_t> record, const TOpenBlob& blob);
    // The steps of WriteRecordBlobs.
    std::vector<TOpenBlob*> GetRecordBlobs(std::span<const std::uint8_t> record);
    void CheckModifiedBlobsRecord() const;
    static void UpdateBlobSignatures(TDataTable& table, const std::vector<TOpenBlob*>& blobs);
    static void FlushBlobBuffers(const std::vector<TOpenBlob*>& blobs);
    static void UpdateBlobBlocks(std::span<std::uint8_t> record, const std::vector<TOpenBlob*>& blobs);

    TBlobCursor& FileReads;
    const TCursorRecordFormat& Format;
    const TCursorErrorNames& Names;
    // The open buffers, and the handle the last one opened was given.
    std::vector<TOpenBlob> OpenBlobs;
    std::int32_t LastBlobHandle = 0;
};

}  // namespace strata
