// TCursorBlobs storing a record's BLOBs with it: the steps every record write runs on the
// image it stores (WriteRecordBlobs), and the emptying of a deleted record's BLOBs
// (DeleteAllBlobs). Both run inside a record write, which holds the table write lock.
//
// What reaches the data file holds only stored references (>= 0), never a handle: every handle
// in the image is resolved to its open buffer before anything changes, and one that names no
// open buffer of its field is refused (10030). Only the buffers the image holds are stored and
// put into it: a buffer open on another record buffer is not this record's BLOB, and storing it
// here would hand its chain to this record as well. Changed buffers of more than one record at
// once are refused (8963), also before anything changes. Once stored, the image's buffers are
// freed: the image no longer names them.
#include "engine/cursor/CursorBlobs.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldValues.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <vector>

namespace strata {

bool TCursorBlobs::WriteRecordBlobs(TDataTable& table, std::span<std::uint8_t> record) {
    const std::vector<TOpenBlob*> blobs = GetRecordBlobs(record);
    CheckModifiedBlobsRecord();
    const bool changed = std::any_of(blobs.begin(), blobs.end(), [](const TOpenBlob* blob) {
        return blob->Buffer->GetModified();
    });
    UpdateBlobSignatures(table, blobs);
    FlushBlobBuffers(blobs);
    UpdateBlobBlocks(record, blobs);
    // The image now holds stored references only, so no slot names the buffers it held any
    // more: they go with the engine-owned ones instead of staying open, out of reach, until
    // the cursor closes (and filling the cursor's 128 after as many posts).
    std::vector<std::int32_t> stored;
    for (const TOpenBlob* blob : blobs) stored.push_back(blob->Handle);
    std::erase_if(OpenBlobs, [&stored](const TOpenBlob& blob) {
        return blob.EngineOwned || std::find(stored.begin(), stored.end(), blob.Handle) != stored.end();
    });
    return changed;
}

void TCursorBlobs::TakeStoredBlobReferences(std::span<std::uint8_t> record, std::span<const std::uint8_t> stored) const {
    for (const TFieldDefinition& field : Format.GetFieldDefinitions())
        if (IsBlobField(field)) PutBlobReference(record, field, GetBlobReference(stored, field));
}

void TCursorBlobs::DeleteAllBlobs(TDataTable& table, std::span<std::uint8_t> record) {
    for (const TFieldDefinition& field : Format.GetFieldDefinitions()) {
        if (!IsBlobField(field)) continue;
        if (const TErrorCode code = Open(table, field, record, bmReadWrite, true); code != STRATA_NONE)
            Names.Raise(code);
        TOpenBlob& blob = *FindOpenBlob(field, record);
        blob.Buffer->SetSize(0);
        StoreBlobHandle(record, blob);
    }
}

std::vector<TCursorBlobs::TOpenBlob*> TCursorBlobs::GetRecordBlobs(std::span<const std::uint8_t> record) {
    std::vector<TOpenBlob*> blobs;
    for (const TFieldDefinition& field : Format.GetFieldDefinitions()) {
        if (!IsBlobField(field) || GetBlobReference(record, field).FirstBlockNumber >= 0) continue;
        TOpenBlob* blob = FindOpenBlob(field, record);
        if (blob == nullptr) Names.Raise(STRATA_INVALIDBLOBHANDLE);
        blobs.push_back(blob);
    }
    return blobs;
}

void TCursorBlobs::CheckModifiedBlobsRecord() const {
    const TOpenBlob* first = nullptr;
    for (const TOpenBlob& blob : OpenBlobs) {
        if (!blob.Buffer->GetModified()) continue;
        if (first == nullptr)
            first = &blob;
        else if (blob.Buffer->GetRecordNumber() != first->Buffer->GetRecordNumber())
            Names.Raise(STRATA_MEMOCORRUPT);
    }
}

void TCursorBlobs::UpdateBlobSignatures(TDataTable& table, const std::vector<TOpenBlob*>& blobs) {
    // A changed BLOB is stored under a new signature, so that a reader still holding the old
    // reference finds its blocks belong to another BLOB by now. The image takes it with the
    // block reference (UpdateBlobBlocks).
    for (TOpenBlob* blob : blobs)
        if (blob->Buffer->GetModified())
            blob->Buffer->SetBlobSignature(table.GetDataFile().GetNextFreeBlobSignature());
}

void TCursorBlobs::FlushBlobBuffers(const std::vector<TOpenBlob*>& blobs) {
    for (TOpenBlob* blob : blobs)
        if (blob->Buffer->GetModified()) blob->Buffer->Write();  // empty contents free the chain instead
}

void TCursorBlobs::UpdateBlobBlocks(std::span<std::uint8_t> record, const std::vector<TOpenBlob*>& blobs) {
    for (const TOpenBlob* blob : blobs)
        PutBlobReference(record, blob->Field, {blob->Buffer->GetFirstBlockNumber(), blob->Buffer->GetBlobSignature()});
}

}  // namespace strata
