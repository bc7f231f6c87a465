// TRecord: one record buffer of a data file: the slot's RecordSize bytes in clear, the
// physical record number it stands for, its use count and its Modified flag.
//
// States: pooled (number 0, zeroed, idle, clean) -> standing for a record, clean or Modified,
// and independently idle or in use (UseCount holders) -> pooled again (TRecordStack).
// Read clears Modified; CopyRecordBuffer, SetIsDeleted, SetRecordID and SetNextFreeRecord
// set it when they change a byte. Write leaves it: the flush clears it once the slot's bytes
// reached the file (engine/files/UnitRuns.h), so a failed write keeps the change.
//
// Invariants (CheckInvariants checks them): the buffer holds the file's RecordSize bytes;
// UseCount >= 0; a live record's bytes 1-4 hold its RecordNumber.
//
// Encrypted tables: the buffer is always clear text; Read deciphers and Write enciphers a
// copy, each slot as one piece with the data key.
#pragma once

#include "engine/files/CachedUnit.h"
#include "engine/format/RecordLayout.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace strata {

class TDataFile;

// A live record's bytes 1-4 := its number (a deleted slot's hold its link in the free chain).
void StampLiveRecordNumber(std::span<std::uint8_t> image, std::int32_t recordNumber);
// A slot's bytes as the file holds them turned, in place, into the record's image in clear:
// deciphered for an encrypted table, a live record's number stamped.
void DecodeRecordSlot(std::span<std::uint8_t> slot, std::int32_t recordNumber, bool encrypted);

class TRecord : public TCachedUnit {
public:
    explicit TRecord(TDataFile& dataFile);
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;

    // Zeroed, numbered, clean; with a new ID it takes the file's next free record ID.
    void Initialize(bool newID);
    // Takes a slot's RecordSize bytes as the file holds them; a live record gets its own
    // number whatever the disk said.
    void Read(const std::uint8_t* slot);
    // Puts the buffer into a slot's RecordSize bytes as the file holds them.
    void Write(std::uint8_t* slot) const;

    bool GetIsDeleted() const { return Buffer[0] != 0; }
    void SetIsDeleted(bool value);
    // A deleted slot's link in the free chain; 0 ends it.
    std::int32_t GetNextFreeRecord() const { return GetHeader().RecordNumber; }
    void SetNextFreeRecord(std::int32_t value);
    std::int32_t GetRecordID() const { return GetHeader().RecordID; }
    void SetRecordID(std::int32_t value);
    std::int32_t GetRecordNumber() const { return RecordNumber; }
    // A live record's bytes 1-4 follow; not a change of the record, so not Modified.
    void SetRecordNumber(std::int32_t value);
    std::uint16_t GetRecordSize() const { return static_cast<std::uint16_t>(Buffer.size()); }
    // The buffer zeroed at the new size (the file's definitions changed).
    void SetRecordSize(std::uint16_t value);

    bool GetModified() const { return Modified; }
    void SetModified(bool value) { Modified = value; }
    void IncUseCount() { ++UseCount; }
    void DecUseCount();
    void ClearUseCount() { UseCount = 0; }

    // Every byte, the number and the flags of `other` (of the same file).
    void Copy(const TRecord& other);
    bool IsEqualTo(const TRecord& other) const;
    // Whether the field bytes (offset 9 on) equal those of a RecordSize-byte image.
    bool IsEqualToRecordBuffer(std::span<const std::uint8_t> recordBuffer) const;
    // Takes the field bytes (offset 9 on) of a RecordSize-byte image; Modified when any changed.
    void CopyRecordBuffer(std::span<const std::uint8_t> recordBuffer);
    std::span<std::uint8_t> GetRecordBufferPtr() { return Buffer; }
    std::span<const std::uint8_t> GetRecordBufferPtr() const { return Buffer; }

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

private:
    template <typename, typename, std::size_t>
    friend class TUnitStack;

    TRecordHeader GetHeader() const;
    void PutHeader(const TRecordHeader& header);
    // A live record's bytes 1-4 := RecordNumber.
    void StampRecordNumber();
    // Zeroed, numbered 0, idle and clean: a spare buffer ready for another record.
    void ClearForReuse();
    // The field bytes of an image of this record's size; std::invalid_argument for another size.
    std::span<const std::uint8_t> FieldPart(std::span<const std::uint8_t> recordBuffer) const;

    TDataFile& DataFile;
    std::int32_t RecordNumber = 0;
    bool Modified = false;
    std::vector<std::uint8_t> Buffer;
};

}  // namespace strata
