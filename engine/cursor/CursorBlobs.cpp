// TCursorBlobs' buffers: finding, opening, reading, changing and freeing them. Storing them
// with a record is CursorBlobWrites.cpp.
#include "engine/cursor/CursorBlobs.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldValues.h"
#include "engine/format/RecordLayout.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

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

const TCursorBlobs::TOpenBlob* TCursorBlobs::FindOpenBlob(const TFieldDefinition& field,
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

TCursorBlobs::TOpenBlob* TCursorBlobs::FindOpenBlob(const TFieldDefinition& field, std::span<const std::uint8_t> record) {
    return const_cast<TOpenBlob*>(std::as_const(*this).FindOpenBlob(field, record));
}

TErrorCode TCursorBlobs::GetOpenBlobInSlot(const TFieldDefinition& field, std::span<const std::uint8_t> record,
                                           TOpenBlob*& blob) {
    if (!IsBlobField(field)) return STRATA_NOTABLOB;
    blob = FindOpenBlob(field, record);
    return blob == nullptr ? STRATA_INVALIDBLOBHANDLE : STRATA_NONE;
}

bool TCursorBlobs::IsValidHandle(const TFieldDefinition& field, std::span<const std::uint8_t> record) const {
    return IsBlobField(field) && FindOpenBlob(field, record) != nullptr;
}

void TCursorBlobs::StoreBlobHandle(std::span<std::uint8_t> record, const TOpenBlob& blob) {
    const TBlobReference stored = GetBlobReference(record, blob.Field);
    PutBlobReference(record, blob.Field, {-blob.Handle, stored.BlobSignature});
    if (blob.Buffer->GetSize() == 0) record[blob.Field.Offset] = 0;  // an empty BLOB reads as null
}

// --- Opening and freeing ---

TErrorCode TCursorBlobs::Open(TDataTable& table, const TFieldDefinition& field, std::span<std::uint8_t> record,
                              TBlobOpenMode mode, bool engineOwned) {
    if (!IsBlobField(field)) return STRATA_NOTABLOB;
    if (TOpenBlob* open = FindOpenBlob(field, record)) {
        open->EngineOwned = open->EngineOwned || engineOwned;
        return STRATA_NONE;
    }
    const TBlobReference stored = GetBlobReference(record, field);
    if (stored.FirstBlockNumber < 0) return STRATA_INVALIDBLOBOFFSET;
    if (OpenBlobs.size() >= MaxOpenBlobs) return STRATA_OPENBLOBLIMIT;
    TOpenBlob blob{.Handle = 0, .EngineOwned = engineOwned, .Field = field, .Buffer = nullptr};
    blob.Buffer = std::make_unique<TBlobBuffer>(table.GetBlobFile(), FileReads, RecordNumberOf(record),
                                                field.FieldNumber, stored.FirstBlockNumber, stored.BlobSignature);
    blob.Buffer->SetOpenMode(mode);
    blob.Buffer->Read();  // a failure raises before anything is kept or put into the slot
    // The word index takes out the words of what the field held when it is written.
    if (IsTextIndexed(table, field)) blob.Buffer->SaveBuffer();
    blob.Handle = NextBlobHandle();
    OpenBlobs.push_back(std::move(blob));
    StoreBlobHandle(record, OpenBlobs.back());
    return STRATA_NONE;
}

std::int32_t TCursorBlobs::NextBlobHandle() {
    const auto inUse = [this](std::int32_t handle) {
        return std::any_of(OpenBlobs.begin(), OpenBlobs.end(), [&](const TOpenBlob& blob) { return blob.Handle == handle; });
    };
    do {
        LastBlobHandle = LastBlobHandle == std::numeric_limits<std::int32_t>::max() ? 1 : LastBlobHandle + 1;
    } while (inUse(LastBlobHandle));
    return LastBlobHandle;
}

bool TCursorBlobs::IsTextIndexed(TDataTable& table, const TFieldDefinition& field) {
    const TIndexDefinition text = table.GetIndexFile().GetIndexDefinition(TextIndexSlot);
    const auto fields = std::span(text.KeyFields).first(std::min<std::size_t>(text.KeyFieldCount, MaxKeyFields));
    return std::any_of(fields.begin(), fields.end(), [&](const TLEUInt16& number) { return number == field.FieldNumber; });
}

TErrorCode TCursorBlobs::Free(const TFieldDefinition& field, std::span<std::uint8_t> record, bool engineOwned) {
    TOpenBlob* blob = nullptr;
    if (const TErrorCode code = GetOpenBlobInSlot(field, record, blob); code != STRATA_NONE) return code;
    if (blob->EngineOwned != engineOwned) return STRATA_NONE;
    // The buffer's stored BLOB: the one it was opened on, or the one a record write made.
    PutBlobReference(record, blob->Field, {blob->Buffer->GetFirstBlockNumber(), blob->Buffer->GetStoredSignature()});
    OpenBlobs.erase(OpenBlobs.begin() + (blob - OpenBlobs.data()));
    return STRATA_NONE;
}

void TCursorBlobs::FreeAll(bool all) {
    std::erase_if(OpenBlobs, [all](const TOpenBlob& blob) { return all || blob.EngineOwned; });
}

// --- Contents ---

TErrorCode TCursorBlobs::Get(const TFieldDefinition& field, std::span<const std::uint8_t> record,
                             std::uint32_t& bytesRead, std::span<std::uint8_t> destination, std::uint32_t offset) {
    bytesRead = 0;
    TOpenBlob* blob = nullptr;
    if (const TErrorCode code = GetOpenBlobInSlot(field, record, blob); code != STRATA_NONE) return code;
    const std::vector<std::uint8_t>& contents = blob->Buffer->GetBuffer();
    const std::size_t available = offset < contents.size() ? contents.size() - offset : 0;
    bytesRead = static_cast<std::uint32_t>(std::min(destination.size(), available));
    if (bytesRead > 0) std::copy_n(contents.begin() + static_cast<std::ptrdiff_t>(offset), bytesRead, destination.begin());
    return bytesRead < destination.size() ? STRATA_ENDOFBLOB : STRATA_NONE;
}

TErrorCode TCursorBlobs::Put(const TFieldDefinition& field, std::span<std::uint8_t> record,
                             std::span<const std::uint8_t> source, std::uint32_t offset) {
    TOpenBlob* blob = nullptr;
    if (const TErrorCode code = GetOpenBlobInSlot(field, record, blob); code != STRATA_NONE) return code;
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

TErrorCode TCursorBlobs::Truncate(const TFieldDefinition& field, std::span<std::uint8_t> record, std::uint32_t size) {
    TOpenBlob* blob = nullptr;
    if (const TErrorCode code = GetOpenBlobInSlot(field, record, blob); code != STRATA_NONE) return code;
    if (size > MaxBlobSize) return STRATA_INVALIDBLOBLEN;
    blob->Buffer->SetSize(size);
    StoreBlobHandle(record, *blob);
    return STRATA_NONE;
}

TErrorCode TCursorBlobs::GetSize(const TFieldDefinition& field, std::span<const std::uint8_t> record,
                                 std::uint32_t& size) {
    size = 0;
    TOpenBlob* blob = nullptr;
    if (const TErrorCode code = GetOpenBlobInSlot(field, record, blob); code != STRATA_NONE) return code;
    size = static_cast<std::uint32_t>(blob->Buffer->GetSize());
    return STRATA_NONE;
}

// --- Invariants ---

void TCursorBlobs::CheckInvariants(bool open) const {
    const auto require = [](bool condition, const char* what) {
        if (!condition) throw std::logic_error(std::string("TCursorBlobs: ") + what);
    };
    require(open || OpenBlobs.empty(), "a closed cursor holds BLOB buffers");
    require(OpenBlobs.size() <= MaxOpenBlobs, "more BLOB buffers open than allowed");
    for (auto blob = OpenBlobs.begin(); blob != OpenBlobs.end(); ++blob) {
        require(blob->Handle > 0 && blob->Buffer && IsBlobField(blob->Field), "a BLOB buffer without handle or BLOB field");
        require(std::none_of(std::next(blob), OpenBlobs.end(), [&](const TOpenBlob& other) { return other.Handle == blob->Handle; }),
                "two BLOB buffers with one handle");
    }
}

}  // namespace strata
