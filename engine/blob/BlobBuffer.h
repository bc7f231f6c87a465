// TBlobBuffer: one open BLOB of a cursor, its whole contents in memory, read from and written
// to its chain of blocks in one pass.
//
// States: made with the record's reference (first block, signature) -> Open sizes it from
// the first block -> Read fills it -> the cursor changes the contents (SetSize, GetBuffer),
// which sets Modified when the size changes -> Write (or Remove for empty contents) stores
// it and sets FirstBlockNumber to the chain that now holds it, clearing Modified.
//
// Invariants: FirstBlockNumber is 0 exactly when no chain belongs to the buffer; after Read
// or Write the contents are the chain's bytes.
//
// Signatures: BlobSignature is the one the contents carry, which the cursor replaces before a
// modified buffer is written; StoredSignature is the one the stored chain carries (the
// record's at construction, BlobSignature after a Write). Write and Remove check the old chain
// against StoredSignature, so that a record that no longer owns its chain never changes it.
//
// Tolerant opening: a first block that carries another signature belongs to another BLOB by
// now. A tolerant open takes the BLOB as empty and lets go of that chain (FirstBlockNumber
// 0), so that neither Write nor Remove touches the other BLOB's blocks.
#pragma once

#include "engine/blob/BlobFile.h"

#include <cstdint>
#include <vector>

namespace strata {

enum TBlobOpenMode : std::uint8_t { bmRead = 1, bmReadWrite = 2 };

class TBlobBuffer {
public:
    TBlobBuffer(TBlobFile& file, TBlobCursor& cursor, std::int32_t recordNumber, std::uint16_t fieldNumber,
                std::int32_t firstBlockNumber, std::int32_t blobSignature);

    // Sizes the contents from the first block (none: empty). 8963 for a first block of
    // another BLOB unless opened tolerantly. Clears Modified.
    void Open();
    // Reads the whole chain into the contents. 8708 when a block carries another signature,
    // 8963 for a link outside the file or a loop, 8711 when the chain ends before the length.
    void Read();
    // Stores the contents in the chain, reusing its blocks from the first and taking or
    // freeing blocks only at its end; empty contents remove the chain instead. 8963 for a
    // faulty old chain or one that does not carry StoredSignature (nothing is changed then);
    // 10029 for contents longer than a BLOB may be.
    void Write();
    // Frees the chain (tolerantly when opened so: its blocks need not carry StoredSignature);
    // FirstBlockNumber 0.
    void Remove();
    // Resizes the contents to exactly `size` bytes, keeping what fits; Modified when it changes.
    void SetSize(std::int64_t size);
    // OldBuffer := a copy of the contents.
    void SaveBuffer() { OldBuffer = Buffer; }

    std::vector<std::uint8_t>& GetBuffer() { return Buffer; }
    const std::vector<std::uint8_t>& GetBuffer() const { return Buffer; }
    const std::vector<std::uint8_t>& GetOldBuffer() const { return OldBuffer; }
    std::int64_t GetSize() const { return static_cast<std::int64_t>(Buffer.size()); }

    bool GetModified() const { return Modified; }
    void SetModified(bool value) { Modified = value; }
    std::int32_t GetBlobSignature() const { return BlobSignature; }
    void SetBlobSignature(std::int32_t value) { BlobSignature = value; }
    std::int32_t GetStoredSignature() const { return StoredSignature; }
    std::int32_t GetFirstBlockNumber() const { return FirstBlockNumber; }
    std::int32_t GetRecordNumber() const { return RecordNumber; }
    std::uint16_t GetFieldNumber() const { return FieldNumber; }
    bool GetTolerant() const { return Tolerant; }
    void SetTolerant(bool value) { Tolerant = value; }
    TBlobOpenMode GetOpenMode() const { return OpenMode; }
    void SetOpenMode(TBlobOpenMode value) { OpenMode = value; }

private:
    // The first block, fetched again while the cursor's read lock reports a change on disk.
    void GetFirstBlock(TPinnedBlock& block);
    // One pass of Read; false when the table changed on disk on the way.
    bool TryRead();
    // A BLOB length the file could hold, else 8711 (before anything is allocated for it).
    std::int64_t CheckedLength(std::int32_t blobLength) const;

    TBlobFile& File;
    TBlobCursor& Cursor;
    bool Modified = false;
    std::int32_t BlobSignature;
    std::int32_t StoredSignature;
    std::int32_t RecordNumber;
    std::uint16_t FieldNumber;
    std::int32_t FirstBlockNumber;
    std::vector<std::uint8_t> Buffer;
    std::vector<std::uint8_t> OldBuffer;
    bool Tolerant = false;
    TBlobOpenMode OpenMode = bmRead;
};

}  // namespace strata
