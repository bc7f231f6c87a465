/*
 * Keeps one record slot's bytes in clear in a buffer sized to the data file's RecordSize, and
 * moves them to and from slot bytes as the file holds them. Read copies a slot in, deciphers it
 * for an encrypted table and stamps a live record's header with its number. Write copies the
 * buffer out and enciphers only the copy. The setters change a header field or flag only when the
 * value differs, and then set Modified; renumbering and resizing restamp without marking. Field
 * comparisons and copies skip the first RecordHeaderSize bytes.
 */
#include "engine/record/Record.h"

#include "engine/record/DataFile.h"
#include "support/Scrambler.h"
#include "support/SupportSettings.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace strata {

namespace {

// Every slot holds at least its record header; a smaller size means no table is open.
std::uint16_t CheckedRecordSize(std::uint16_t recordSize) {
    if (recordSize < RecordHeaderSize) throw std::invalid_argument("record size below the record header");
    return recordSize;
}

}  // namespace

void StampLiveRecordNumber(std::span<std::uint8_t> image, std::int32_t recordNumber) {
    TRecordHeader header = ReadRecordHeader(image);
    // A deleted slot's bytes 1-4 hold its free-chain link, so stamping them would break the chain.
    if (header.Deleted != 0) return;
    header.RecordNumber = recordNumber;
    WriteRecordHeader(image, header);
}

void DecodeRecordSlot(std::span<std::uint8_t> slot, std::int32_t recordNumber, bool encrypted) {
    // The whole slot, header included, is enciphered, so it must be deciphered before the header
    // is read for stamping.
    if (encrypted) DecryptBuffer(slot.data(), static_cast<std::int64_t>(slot.size()), SupportSettings().DataKey);
    StampLiveRecordNumber(slot, recordNumber);
}

TRecord::TRecord(TDataFile& dataFile)
    : DataFile(dataFile), Buffer(CheckedRecordSize(dataFile.GetRecordSize()), 0) {}

TRecordHeader TRecord::GetHeader() const {
    TRecordHeader header;
    // Copied bytewise rather than cast, so the buffer needs no alignment for TRecordHeader.
    std::memcpy(&header, Buffer.data(), RecordHeaderSize);
    return header;
}

void TRecord::PutHeader(const TRecordHeader& header) { std::memcpy(Buffer.data(), &header, RecordHeaderSize); }

void TRecord::StampRecordNumber() { StampLiveRecordNumber(Buffer, RecordNumber); }

void TRecord::Initialize(bool newID) {
    std::fill(Buffer.begin(), Buffer.end(), 0);
    if (newID) {
        TRecordHeader header = GetHeader();
        // The ID is taken after zeroing; with newID false the record ID stays 0.
        header.RecordID = DataFile.GetNextFreeRecordID();
        PutHeader(header);
    }
    StampRecordNumber();
    // A fresh record is clean even with a new ID; the cache's append path sets Modified itself.
    Modified = false;
}

void TRecord::Read(const std::uint8_t* slot) {
    std::memcpy(Buffer.data(), slot, Buffer.size());
    // RecordNumber must be set before Read (the cache calls SetRecordNumber first), because the
    // stamp overwrites whatever number the disk held.
    DecodeRecordSlot(Buffer, RecordNumber, DataFile.GetEncrypted());
    Modified = false;
}

void TRecord::Write(std::uint8_t* slot) const {
    std::memcpy(slot, Buffer.data(), Buffer.size());
    if (DataFile.GetEncrypted())
        EncryptBuffer(slot, static_cast<std::int64_t>(Buffer.size()), SupportSettings().DataKey);
}

void TRecord::SetIsDeleted(bool value) {
    const std::uint8_t flag = value ? 1 : 0;
    if (Buffer[0] == flag) return;
    Buffer[0] = flag;
    // Undeleting writes the record number back over the free-chain link; deleting leaves bytes 1-4
    // for SetNextFreeRecord to fill.
    StampRecordNumber();
    Modified = true;
}

void TRecord::SetNextFreeRecord(std::int32_t value) {
    TRecordHeader header = GetHeader();
    if (header.RecordNumber == value) return;
    header.RecordNumber = value;
    PutHeader(header);
    Modified = true;
}

void TRecord::SetRecordID(std::int32_t value) {
    TRecordHeader header = GetHeader();
    if (header.RecordID == value) return;
    header.RecordID = value;
    PutHeader(header);
    Modified = true;
}

void TRecord::SetRecordNumber(std::int32_t value) {
    RecordNumber = value;
    StampRecordNumber();
}

void TRecord::SetRecordSize(std::uint16_t value) {
    // CheckedRecordSize throws before assign, so a too-small size leaves the old buffer intact.
    Buffer.assign(CheckedRecordSize(value), 0);
    StampRecordNumber();
}

void TRecord::DecUseCount() {
    // Clamped at zero so an extra decrement cannot break the UseCount >= 0 invariant.
    if (UseCount > 0) --UseCount;
}

void TRecord::Copy(const TRecord& other) {
    Buffer = other.Buffer;
    RecordNumber = other.RecordNumber;
    Modified = other.Modified;
    UseCount = other.UseCount;
}

bool TRecord::IsEqualTo(const TRecord& other) const {
    // Modified and UseCount are ignored; only the number and every byte count.
    return RecordNumber == other.RecordNumber && Buffer == other.Buffer;
}

std::span<const std::uint8_t> TRecord::FieldPart(std::span<const std::uint8_t> recordBuffer) const {
    if (recordBuffer.size() != Buffer.size()) throw std::invalid_argument("record image of another size");
    return recordBuffer.subspan(RecordHeaderSize);
}

bool TRecord::IsEqualToRecordBuffer(std::span<const std::uint8_t> recordBuffer) const {
    const std::span<const std::uint8_t> fields = FieldPart(recordBuffer);
    // Sizes match after FieldPart, so the field bytes line up with the buffer's tail: for
    // RecordSize 20, the 11 bytes from offset 9.
    return std::equal(fields.begin(), fields.end(), Buffer.end() - static_cast<std::ptrdiff_t>(fields.size()));
}

void TRecord::CopyRecordBuffer(std::span<const std::uint8_t> recordBuffer) {
    // Comparing first keeps an identical image from setting Modified.
    if (IsEqualToRecordBuffer(recordBuffer)) return;
    const std::span<const std::uint8_t> fields = FieldPart(recordBuffer);
    std::copy(fields.begin(), fields.end(), Buffer.end() - static_cast<std::ptrdiff_t>(fields.size()));
    Modified = true;
}

void TRecord::ClearForReuse() {
    RecordNumber = 0;
    // RecordNumber is zeroed before Initialize so the stamp writes 0 into a live buffer's header.
    Initialize(false);
    UseCount = 0;
}

void TRecord::CheckInvariants() const {
    STRATA_ASSERT(Buffer.size() == DataFile.GetRecordSize(), "TRecord: buffer of another size than the file's records");
    STRATA_ASSERT(UseCount >= 0, "TRecord: negative use count");
    STRATA_ASSERT(GetIsDeleted() || GetHeader().RecordNumber == RecordNumber,
                  "TRecord: live record not stamped with its number");
}

}  // namespace strata
