// The cursor's BLOB operations: the field number resolved in the cursor's numbering, the
// rest the BLOB buffers' own (TCursorBlobs).
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/table/DataTable.h"

namespace strata {

// When physical is set, the field is chosen by its physical number; otherwise the cursor's own
// numbering decides which field is meant.
TFieldDefinition TDataCursor::GetBlobAccessField(std::uint16_t fieldNumber, bool physical) const {
    return physical ? GetPhysicalFieldDefinition(fieldNumber) : GetFieldDefinition(fieldNumber);
}

TErrorCode TDataCursor::OpenBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                                 TBlobOpenMode mode, bool engineOwned) {
    // Only OpenBlob takes a read scope and checks for change detection before handing on; every
    // other operation here goes straight to Blobs.
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    // Change detection runs inside the scope, before the buffer is opened, and opening is given
    // the table as well as the field, record and mode.
    return Blobs.Open(*Table, GetBlobAccessField(fieldNumber, physical), record, mode, engineOwned);
}

TErrorCode TDataCursor::FreeBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                                 bool engineOwned) {
    // Free, Get, Put, Truncate, GetSize and the handle check need only the resolved field and the
    // record, not the table.
    return Blobs.Free(GetBlobAccessField(fieldNumber, physical), record, engineOwned);
}

TErrorCode TDataCursor::GetBlob(std::uint16_t fieldNumber, std::span<const std::uint8_t> record, bool physical,
                                std::uint32_t& bytesRead, std::span<std::uint8_t> destination, std::uint32_t offset) {
    return Blobs.Get(GetBlobAccessField(fieldNumber, physical), record, bytesRead, destination, offset);
}

TErrorCode TDataCursor::PutBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                                std::span<const std::uint8_t> source, std::uint32_t offset) {
    return Blobs.Put(GetBlobAccessField(fieldNumber, physical), record, source, offset);
}

TErrorCode TDataCursor::TruncateBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                                     std::uint32_t size) {
    return Blobs.Truncate(GetBlobAccessField(fieldNumber, physical), record, size);
}

TErrorCode TDataCursor::GetBlobSize(std::uint16_t fieldNumber, std::span<const std::uint8_t> record, bool physical,
                                    std::uint32_t& size) {
    return Blobs.GetSize(GetBlobAccessField(fieldNumber, physical), record, size);
}

bool TDataCursor::ValidBlobHandle(std::uint16_t fieldNumber, std::span<const std::uint8_t> record,
                                  bool physical) const {
    // This is a const check: it resolves the field and asks Blobs whether the record's handle for
    // it is valid.
    return Blobs.IsValidHandle(GetBlobAccessField(fieldNumber, physical), record);
}

// The all flag goes to Blobs unchanged.
void TDataCursor::FreeAllBlobs(bool all) { Blobs.FreeAll(all); }

// Writing and deleting a record's BLOBs take the table. Copying the stored references into the
// record does not, and it leaves the cursor unchanged.
bool TDataCursor::WriteRecordBlobs(std::span<std::uint8_t> record) { return Blobs.WriteRecordBlobs(*Table, record); }

void TDataCursor::TakeStoredBlobReferences(std::span<std::uint8_t> record, std::span<const std::uint8_t> stored) const {
    Blobs.TakeStoredBlobReferences(record, stored);
}

void TDataCursor::DeleteAllBlobs(std::span<std::uint8_t> record) { Blobs.DeleteAllBlobs(*Table, record); }

}  // namespace strata
