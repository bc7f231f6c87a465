// TDataFile: scans, which look at many records once each. A transfer runs from the first
// slot wanted to the last one wanted within its size, which grows from RecordReadAheadBytes to
// ScanReadBytes; the slots are decoded in the transfer's own buffer, and a record the cache
// holds is taken from the cache instead, pinned while it is looked at.
#include "engine/format/RecordLayout.h"
#include "engine/record/DataFile.h"
#include "engine/record/Record.h"
#include "support/RecordsBitmap.h"

#include <algorithm>
#include <vector>

namespace strata {

bool TDataFile::ScanRecords(TRecordCursor& cursor, const TRecordsBitmap* wanted, const TScanVisit& visit) {
    const auto slotsFor = [&](std::int64_t bytes) {
        const std::int64_t recordSize = std::max<std::uint16_t>(Header.RecordSize, 1);
        return std::max<std::int32_t>(static_cast<std::int32_t>(bytes / recordSize), 1);
    };
    // A scan that stops early (a search while typing mostly does) reads little: the first
    // transfer is a read-ahead's, each next one twice the last, up to ScanReadBytes.
    std::int32_t slotsPerTransfer = slotsFor(RecordReadAheadBytes);
    // The first wanted slot after `after` that the file has; 0 for none.
    const auto nextWanted = [&](std::int32_t after) -> std::int32_t {
        std::int32_t slot = after + 1;
        if (wanted != nullptr) {
            std::int32_t passed = 0;
            slot = after;
            if (!wanted->GetNextBitsSet(slot, 1, passed)) return 0;
        }
        return slot < Header.NextPhysicalRecordNumber ? slot : 0;
    };
    // The last wanted slot of the transfer that starts at `first`.
    const auto lastWanted = [&](std::int32_t first) {
        std::int32_t last = std::min(first + (slotsPerTransfer - 1), Header.NextPhysicalRecordNumber - 1);
        if (wanted != nullptr) {
            std::int32_t passed = 0;
            std::int32_t slot = last + 1;
            wanted->GetPreviousBitsSet(slot, 1, passed);  // finds `first` at least
            last = slot;
        }
        return last;
    };

    std::vector<std::uint8_t> transfer;  // a scan's own: a visit may start another one
    for (std::int32_t first = nextWanted(0); first != 0;) {
        if (cursor.ReadLockForRecordRead()) return false;
        // The lock may have brought in another session's header.
        if (first >= Header.NextPhysicalRecordNumber) break;
        const std::int32_t last = lastWanted(first);
        const std::size_t recordSize = Header.RecordSize;
        transfer.resize(static_cast<std::size_t>(last - first + 1) * recordSize);
        // Records this table appended but has not written yet lie past the file's end (and in
        // the cache).
        const bool allowShort = (GetExclusive() || Owner.GetInTransaction()) && Owner.GetWrittenSinceOpen();
        const std::int64_t read = ReadAt(GetRecordSlotOffset(Header.FieldCount, Header.RecordSize, first),
                                         transfer.data(), static_cast<std::int64_t>(transfer.size()), allowShort);
        ++Statistics.Reads;
        const auto complete = static_cast<std::int32_t>(read / static_cast<std::int64_t>(recordSize));
        const bool anyCached = Cache.HoldsAnyOf(first, last);
        std::int32_t slot = first;
        for (; slot != 0 && slot <= last; slot = nextWanted(slot)) {
            bool done = false;
            if (TRecord* cached = anyCached ? Cache.PinCached(slot) : nullptr) {
                const TPinnedRecord pinned(*this, *cached);
                done = visit(slot, pinned->GetRecordBufferPtr());
            } else {
                if (slot - first >= complete) RaiseSlotDamage(slot, "cut short in the file");
                const std::span<std::uint8_t> image(
                    transfer.data() + static_cast<std::size_t>(slot - first) * recordSize, recordSize);
                DecodeRecordSlot(image, slot, GetEncrypted());
                done = visit(slot, image);
            }
            if (done) return true;
        }
        first = slot;
        slotsPerTransfer = std::min(slotsPerTransfer * 2, slotsFor(ScanReadBytes));
    }
    return true;
}

}  // namespace strata
