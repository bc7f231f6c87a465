// TDataFile: scans, which look at many records once each. A small table's slots come from its
// scan image, read whole once and kept decoded until the caches are dropped (a written record
// is copied in, so it stays what the file holds). A larger table is read in transfers from the
// first slot wanted to the last one wanted within the transfer's size, which grows from
// RecordReadAheadBytes to ScanReadBytes, and decoded in the transfer's own buffer. Either way a
// record the cache holds is taken from the cache, pinned while it is looked at.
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
        LoadScanImage();
        const std::int32_t last = lastWanted(first);
        const std::size_t recordSize = Header.RecordSize;
        std::uint8_t* slots = nullptr;
        std::int32_t complete = last - first + 1;
        const bool fromImage = last <= ScanImageSlots;
        if (fromImage) {
            slots = ScanImage.data() + static_cast<std::size_t>(first - 1) * recordSize;
        } else {
            transfer.resize(static_cast<std::size_t>(complete) * recordSize);
            const std::int64_t read = ReadAt(GetRecordSlotOffset(Header.FieldCount, Header.RecordSize, first),
                                             transfer.data(), static_cast<std::int64_t>(transfer.size()), MayEndShort());
            ++Statistics.Reads;
            complete = static_cast<std::int32_t>(read / static_cast<std::int64_t>(recordSize));
            slots = transfer.data();
        }
        const bool anyCached = Cache.HoldsAnyOf(first, last);
        std::int32_t slot = first;
        for (; slot != 0 && slot <= last; slot = nextWanted(slot)) {
            bool done = false;
            if (TRecord* cached = anyCached ? Cache.PinCached(slot) : nullptr) {
                const TPinnedRecord pinned(*this, *cached);
                done = visit(slot, pinned->GetRecordBufferPtr());
            } else {
                if (slot - first >= complete) RaiseSlotDamage(slot, "cut short in the file");
                const std::span<std::uint8_t> image(slots + static_cast<std::size_t>(slot - first) * recordSize,
                                                    recordSize);
                if (!fromImage) DecodeRecordSlot(image, slot, GetEncrypted());
                done = visit(slot, image);
            }
            if (done) return true;
        }
        first = slot;
        slotsPerTransfer = std::min(slotsPerTransfer * 2, slotsFor(ScanReadBytes));
    }
    return true;
}

void TDataFile::LoadScanImage() {
    if (ScanImageSlots > 0) return;
    const std::int32_t slots = Header.NextPhysicalRecordNumber - 1;
    const std::size_t recordSize = Header.RecordSize;
    const std::int64_t size = std::int64_t{slots} * Header.RecordSize;
    if (slots <= 0 || size > ScanImageBytes) return;
    ScanImage.resize(static_cast<std::size_t>(size));
    const std::int64_t read =
        ReadAt(GetRecordSlotOffset(Header.FieldCount, Header.RecordSize, 1), ScanImage.data(), size, MayEndShort());
    ++Statistics.Reads;
    // Slots past the file's end are in the cache (appended, not written yet).
    const auto complete = static_cast<std::int32_t>(read / static_cast<std::int64_t>(recordSize));
    for (std::int32_t slot = 1; slot <= complete; ++slot)
        DecodeRecordSlot(std::span(ScanImage.data() + static_cast<std::size_t>(slot - 1) * recordSize, recordSize),
                         slot, GetEncrypted());
    ScanImageSlots = complete;
}

void TDataFile::UpdateScanImage(const TRecord& record) {
    const std::int32_t slot = record.GetRecordNumber();
    if (slot < 1 || slot > ScanImageSlots) return;
    const std::span<const std::uint8_t> bytes = record.GetRecordBufferPtr();
    std::copy(bytes.begin(), bytes.end(), ScanImage.begin() + static_cast<std::ptrdiff_t>(slot - 1) * std::ssize(bytes));
}

void TDataFile::DropScanImage() {
    // The memory stays for the next scan while the file is open: taking it afresh from the
    // system costs a page fault per page.
    ScanImageSlots = 0;
}

}  // namespace strata
