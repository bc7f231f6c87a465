// The cursor's BLOB buffers: a record buffer's BLOB field opened into memory, read and changed
// there, and freed again. Storing them with a record is CursorBlobWrites.cpp.
//
// A BLOB field's slot in a record buffer (its first-block bytes) holds 0 (no BLOB), the first
// block of the stored BLOB (> 0), or the negated handle of one of OpenBlobs (< 0); the
// signature bytes after it stay the stored BLOB's. Handles count up from 1 in the order the
// buffers are opened and are not given again before the count wraps at 2^31 - 1 (and then
// never while still open), so a slot still holding a freed buffer's handle is told apart from
// a buffer opened later: it is no open handle (9998 to OpenBlob, 10030 to the others).
//
// Invariants (CheckBlobInvariants), open or closed: at most MaxOpenBlobs buffers, each with a
// handle > 0 of its own, opened on a BLOB field whose definition the entry keeps. A closed
// cursor holds none.
//
// States of one buffer: opened (OpenBlob) -> its contents changed in memory (PutBlob,
// TruncateBlob) -> stored with its record (WriteRecordBlobs) ... -> freed (FreeBlob,
// FreeAllBlobs, the cursor's close). Engine-owned buffers, opened by the engine's own paths,
// go with every record write; the others stay until their owner frees them.
//
// The operations return their codes; only a failure reading the BLOB file raises.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldValues.h"
#include "engine/format/RecordLayout.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace strata {

namespace {

// The most buffers one cursor holds open: one per BLOB field of a record (a table has at most
// 128) covers every record buffer the dataset edits at once.
constexpr std::size_t MaxOpenBlobs = 128;
// Contents may not grow beyond what a BLOB's stored length can say.
constexpr std::int64_t MaxBlobSize = std::numeric_limits<std::int32_t>::max();

std::int32_t SlotReference(std::span<const std::uint8_t> record, const TFieldDefinition& field) {
    return GetBlobReference(record, field).FirstBlockNumber;
}

std::int32_t RecordNumberOf(std::span<const std::uint8_t> record) {
    if (record.size() < RecordHeaderSize) throw std::out_of_range("record shorter than its header");
    TRecordHeader header;
    std::memcpy(&header, record.data(), sizeof header);
    return header.RecordNumber;
}

}  // namespace

// --- Finding the buffer ---

TFieldDefinition TDataCursor::GetBlobAccessField(std::uint16_t fieldNumber, bool physical) const {
    return physical ? GetPhysicalFieldDefinition(fieldNumber) : GetFieldDefinition(fieldNumber);
}

const TDataCursor::TOpenBlob* TDataCursor::FindOpenBlob(const TFieldDefinition& field,
                                                        std::span<const std::uint8_t> record) const {
    const std::int32_t reference = SlotReference(record, field);
    if (reference >= 0) return nullptr;
    // A handle is only good for the field it was opened on: one copied into another field's
    // slot would otherwise store that field's BLOB under this one.
    const auto found = std::find_if(OpenBlobs.begin(), OpenBlobs.end(), [&](const TOpenBlob& blob) {
        return blob.Handle == -static_cast<std::int64_t>(reference) && blob.Field.Offset == field.Offset;
    });
    return found == OpenBlobs.end() ? nullptr : &*found;
}

TDataCursor::TOpenBlob* TDataCursor::FindOpenBlob(const TFieldDefinition& field, std::span<const std::uint8_t> record) {
    return const_cast<TOpenBlob*>(std::as_const(*this).FindOpenBlob(field, record));
}

TErrorCode TDataCursor::GetOpenBlobInSlot(std::uint16_t fieldNumber, std::span<const std::uint8_t> record,
                                          bool physical, TOpenBlob*& blob) {
    const TFieldDefinition field = GetBlobAccessField(fieldNumber, physical);
    if (!IsBlobField(field)) return STRATA_NOTABLOB;
    blob = FindOpenBlob(field, record);
    return blob == nullptr ? STRATA_INVALIDBLOBHANDLE : STRATA_NONE;
}

bool TDataCursor::ValidBlobHandle(std::uint16_t fieldNumber, std::span<const std::uint8_t> record,
                                  bool physical) const {
    const TFieldDefinition field = GetBlobAccessField(fieldNumber, physical);
    return IsBlobField(field) && FindOpenBlob(field, record) != nullptr;
}

void TDataCursor::StoreBlobHandle(std::span<std::uint8_t> record, const TOpenBlob& blob) {
    const TBlobReference stored = GetBlobReference(record, blob.Field);
    PutBlobReference(record, blob.Field, {-blob.Handle, stored.BlobSignature});
    if (blob.Buffer->GetSize() == 0) record[blob.Field.Offset] = 0;  // an empty BLOB reads as null
}

// --- Opening and freeing ---

TErrorCode TDataCursor::OpenBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                                 TBlobOpenMode mode, bool engineOwned) {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    const TFieldDefinition field = GetBlobAccessField(fieldNumber, physical);
    if (!IsBlobField(field)) return STRATA_NOTABLOB;
    return InternalOpenBlob(field, record, mode, engineOwned);
}

TErrorCode TDataCursor::InternalOpenBlob(const TFieldDefinition& field, std::span<std::uint8_t> record,
                                         TBlobOpenMode mode, bool engineOwned) {
    if (TOpenBlob* open = FindOpenBlob(field, record)) {
        open->EngineOwned = open->EngineOwned || engineOwned;
        return STRATA_NONE;
    }
    const TBlobReference stored = GetBlobReference(record, field);
    if (stored.FirstBlockNumber < 0) return STRATA_INVALIDBLOBOFFSET;
    if (OpenBlobs.size() >= MaxOpenBlobs) return STRATA_OPENBLOBLIMIT;
    TOpenBlob blob{.Handle = 0, .EngineOwned = engineOwned, .Field = field, .Buffer = nullptr};
    blob.Buffer = std::make_unique<TBlobBuffer>(Table->GetBlobFile(), FileReads, RecordNumberOf(record),
                                                field.FieldNumber, stored.FirstBlockNumber, stored.BlobSignature);
    blob.Buffer->SetOpenMode(mode);
    blob.Buffer->Read();  // a failure raises before anything is kept or put into the slot
    // The word index takes out the words of what the field held when it is written.
    if (IsTextIndexed(field)) blob.Buffer->SaveBuffer();
    blob.Handle = NextBlobHandle();
    OpenBlobs.push_back(std::move(blob));
    StoreBlobHandle(record, OpenBlobs.back());
    return STRATA_NONE;
}

std::int32_t TDataCursor::NextBlobHandle() {
    const auto inUse = [this](std::int32_t handle) {
        return std::any_of(OpenBlobs.begin(), OpenBlobs.end(), [&](const TOpenBlob& blob) { return blob.Handle == handle; });
    };
    do {
        LastBlobHandle = LastBlobHandle == std::numeric_limits<std::int32_t>::max() ? 1 : LastBlobHandle + 1;
    } while (inUse(LastBlobHandle));
    return LastBlobHandle;
}

bool TDataCursor::IsTextIndexed(const TFieldDefinition& field) const {
    const TIndexDefinition text = Table->GetIndexFile().GetIndexDefinition(TextIndexSlot);
    const auto fields = std::span(text.KeyFields).first(std::min<std::size_t>(text.KeyFieldCount, MaxKeyFields));
    return std::any_of(fields.begin(), fields.end(), [&](const TLEUInt16& number) { return number == field.FieldNumber; });
}

TErrorCode TDataCursor::FreeBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                                 bool engineOwned) {
    TOpenBlob* blob = nullptr;
    if (const TErrorCode code = GetOpenBlobInSlot(fieldNumber, record, physical, blob); code != STRATA_NONE) return code;
    if (blob->EngineOwned != engineOwned) return STRATA_NONE;
    // The buffer's stored BLOB: the one it was opened on, or the one a record write made.
    PutBlobReference(record, blob->Field, {blob->Buffer->GetFirstBlockNumber(), blob->Buffer->GetStoredSignature()});
    OpenBlobs.erase(OpenBlobs.begin() + (blob - OpenBlobs.data()));
    return STRATA_NONE;
}

void TDataCursor::FreeAllBlobs(bool all) {
    std::erase_if(OpenBlobs, [all](const TOpenBlob& blob) { return all || blob.EngineOwned; });
}

// --- Contents ---

TErrorCode TDataCursor::GetBlob(std::uint16_t fieldNumber, std::span<const std::uint8_t> record, bool physical,
                                std::uint32_t& bytesRead, std::span<std::uint8_t> destination, std::uint32_t offset) {
    bytesRead = 0;
    TOpenBlob* blob = nullptr;
    if (const TErrorCode code = GetOpenBlobInSlot(fieldNumber, record, physical, blob); code != STRATA_NONE) return code;
    const std::vector<std::uint8_t>& contents = blob->Buffer->GetBuffer();
    const std::size_t available = offset < contents.size() ? contents.size() - offset : 0;
    bytesRead = static_cast<std::uint32_t>(std::min(destination.size(), available));
    if (bytesRead > 0) std::copy_n(contents.begin() + static_cast<std::ptrdiff_t>(offset), bytesRead, destination.begin());
    return bytesRead < destination.size() ? STRATA_ENDOFBLOB : STRATA_NONE;
}

TErrorCode TDataCursor::PutBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                                std::span<const std::uint8_t> source, std::uint32_t offset) {
    TOpenBlob* blob = nullptr;
    if (const TErrorCode code = GetOpenBlobInSlot(fieldNumber, record, physical, blob); code != STRATA_NONE) return code;
    const std::int64_t end = std::int64_t{offset} + static_cast<std::int64_t>(source.size());
    if (end > MaxBlobSize) return STRATA_INVALIDBLOBLEN;
    TBlobBuffer& buffer = *blob->Buffer;
    if (end > buffer.GetSize()) buffer.SetSize(end);
    std::copy(source.begin(), source.end(), buffer.GetBuffer().begin() + static_cast<std::ptrdiff_t>(offset));
    // Bytes rewritten inside the old size change the BLOB as much as a new size does: it has
    // to be stored again, or the change would be lost with the record write.
    if (!source.empty()) buffer.SetModified(true);
    StoreBlobHandle(record, *blob);
    return STRATA_NONE;
}

TErrorCode TDataCursor::TruncateBlob(std::uint16_t fieldNumber, std::span<std::uint8_t> record, bool physical,
                                     std::uint32_t size) {
    TOpenBlob* blob = nullptr;
    if (const TErrorCode code = GetOpenBlobInSlot(fieldNumber, record, physical, blob); code != STRATA_NONE) return code;
    if (size > MaxBlobSize) return STRATA_INVALIDBLOBLEN;
    blob->Buffer->SetSize(size);
    StoreBlobHandle(record, *blob);
    return STRATA_NONE;
}

TErrorCode TDataCursor::GetBlobSize(std::uint16_t fieldNumber, std::span<const std::uint8_t> record, bool physical,
                                    std::uint32_t& size) {
    size = 0;
    TOpenBlob* blob = nullptr;
    if (const TErrorCode code = GetOpenBlobInSlot(fieldNumber, record, physical, blob); code != STRATA_NONE) return code;
    size = static_cast<std::uint32_t>(blob->Buffer->GetSize());
    return STRATA_NONE;
}

// --- Invariants ---

void TDataCursor::CheckBlobInvariants() const {
    const auto require = [](bool condition, const char* what) {
        if (!condition) throw std::logic_error(std::string("TDataCursor: ") + what);
    };
    require(IsOpen || OpenBlobs.empty(), "a closed cursor holds BLOB buffers");
    require(OpenBlobs.size() <= MaxOpenBlobs, "more BLOB buffers open than allowed");
    for (auto blob = OpenBlobs.begin(); blob != OpenBlobs.end(); ++blob) {
        require(blob->Handle > 0 && blob->Buffer && IsBlobField(blob->Field), "a BLOB buffer without handle or BLOB field");
        require(std::none_of(std::next(blob), OpenBlobs.end(), [&](const TOpenBlob& other) { return other.Handle == blob->Handle; }),
                "two BLOB buffers with one handle");
    }
}

}  // namespace strata
