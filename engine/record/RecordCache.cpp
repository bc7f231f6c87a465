// TDataFile: the record cache (engine/files/UnitCache.h), its reads with read-ahead and its
// write-back in runs.
#include "engine/format/RecordLayout.h"
#include "engine/record/DataFile.h"
#include "platform/OS.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <limits>

namespace strata {

std::size_t TDataFile::TCachePolicy::NormalCapacity(const TDataFile& file) {
    const std::uint16_t recordSize = file.Header.RecordSize;
    const std::size_t normal =
        recordSize == 0 ? MaxRecordCacheCapacity
                        : std::min(static_cast<std::size_t>(RecordCacheBytes / recordSize), MaxRecordCacheCapacity);
    // Records above RecordCacheBytes still need one buffer.
    return std::max<std::size_t>(normal, 1);
}

std::int32_t TDataFile::GetRecordReadAheadUnit() const {
    if (Header.RecordSize == 0) return 1;
    return std::max<std::int32_t>(static_cast<std::int32_t>(RecordReadAheadBytes / Header.RecordSize), 1);
}

// --- Getting and returning records ---

bool TDataFile::GetRecord(TRecordCursor& cursor, std::int32_t recordNumber, TPinnedRecord& record, bool forward,
                          bool cursorReadAhead, bool readAhead) {
    record.Release();
    if (recordNumber <= 0) RaiseSlotDamage(recordNumber, "no such slot");

    if (recordNumber == Header.NextPhysicalRecordNumber) {
        CheckAppendLimits(Header.FieldCount, Header.RecordSize, recordNumber,
                          {.Database = Owner.GetDirectoryPath(), .Table = Owner.GetTableName()});
        TRecord& appended = Cache.Append(recordNumber, [](TRecord& unit, std::int32_t number) {
            unit.Initialize(false);
            unit.SetRecordNumber(number);
            // The slot is not in the file yet: even a buffer left all zero must be written, or
            // the file would end before the slots its header counts.
            unit.SetModified(true);
        });
        record = TPinnedRecord(*this, appended);
        Header.NextPhysicalRecordNumber = recordNumber + 1;
        MarkHeaderModified();
        return true;
    }

    if (TRecord* cached = Cache.PinCached(recordNumber)) {
        record = TPinnedRecord(*this, *cached);
        return true;
    }

    if (cursor.ReadLockForRecordRead()) return false;
    // The lock may have brought in another session's header.
    if (recordNumber >= Header.NextPhysicalRecordNumber)
        RaiseSlotDamage(recordNumber, "past the last slot");
    std::int32_t count = 1;
    if (readAhead) {
        // The cache's own read-ahead always runs forward.
        if (!cursorReadAhead) forward = true;
        count = cursorReadAhead ? std::clamp(cursor.GetRecordReadAheadCount(), 1, GetRecordReadAheadUnit())
                                : GetRecordReadAheadUnit();
        // Never past the last slot or before the first.
        count = std::min(count, forward ? Header.NextPhysicalRecordNumber - recordNumber : recordNumber);
    }
    record = TPinnedRecord(*this, ReadRecordBuffers(recordNumber, count, forward));
    return true;
}

TRecord& TDataFile::ReadRecordBuffers(std::int32_t recordNumber, std::int32_t count, bool forward) {
    const std::int32_t first = forward ? recordNumber : recordNumber - count + 1;
    const std::int64_t size = std::int64_t{count} * Header.RecordSize;
    ReadBuffer.Resize(size);
    const std::int64_t read =
        ReadAt(GetRecordSlotOffset(Header.FieldCount, Header.RecordSize, first), ReadBuffer.Data(), size, MayEndShort());
    // Only whole slots are taken; the one asked for must be among them.
    const auto complete = static_cast<std::int32_t>(read / Header.RecordSize);
    if (recordNumber - first >= complete)
        RaiseSlotDamage(recordNumber, "cut short in the file");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(ReadBuffer.Data());
    return Cache.AddRead(first, complete, recordNumber, [&](TRecord& unit, std::int32_t number) {
        unit.SetRecordNumber(number);
        unit.Read(bytes + std::int64_t{number - first} * Header.RecordSize);
    });
}

// --- The cache ---

void TDataFile::FreeRecordBuffers() {
    Cache.DropAll();
    Cache.ResetGrowth();
    DropScanImage();
}

void TDataFile::AdjustRecordBuffers() {
    Cache.Trim();
    // Only modified buffers are left above the normal capacity: they are written out once.
    if (Cache.GetCount() > TCachePolicy::NormalCapacity(*this) && FlushRecordBuffers()) Cache.Trim();
}

// --- Flushing ---

bool TDataFile::FlushRecordBuffers() {
    // Each maximal run of consecutive slots is one write.
    return Cache.Flush(std::numeric_limits<std::size_t>::max(),
                       [this](const std::vector<TRecord*>& run) { WriteRecordRun(run); });
}

void TDataFile::WriteRecordRun(const std::vector<TRecord*>& run) {
    WriteUnitRun(*this, WriteBuffer, run, Header.RecordSize,
                 GetRecordSlotOffset(Header.FieldCount, Header.RecordSize, run.front()->GetRecordNumber()));
    for (const TRecord* record : run) UpdateScanImage(*record);
    Owner.MarkWritten();
    FlushWhenForced();
}

// --- Invariants ---

void TDataFile::CheckRecordCache() const { Cache.CheckInvariants(Header.NextPhysicalRecordNumber); }

}  // namespace strata
