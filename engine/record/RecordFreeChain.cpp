// TDataFile: the chain of deleted slots. The header's NextFreeRecordNumber names the first
// deleted slot, each deleted slot's bytes 1-4 the next, 0 ends it. Only a table with a primary
// index takes new records from the chain; any other table always appends, so its deleted slots
// stay in the file and the head is only ever the last slot deleted.
//
// The chain is read from the file and so not trusted: a link outside the slots, or one that
// names a live record (a damaged chain, or one that loops back to a slot already reused), is
// refused with 8962 instead of handing out a slot whose record would be overwritten.
#include "engine/record/DataFile.h"
#include "support/errors/StrataErrors.h"

namespace strata {

std::int32_t TDataFile::GetNextFreeRecordNumber() const {
    if (Header.NextFreeRecordNumber != 0 && Owner.GetHasPrimaryIndex()) return Header.NextFreeRecordNumber;
    return Header.NextPhysicalRecordNumber;
}

void TDataFile::SetNextFreeRecordNumber(std::int32_t value) {
    if (Header.NextFreeRecordNumber == value) return;
    Header.NextFreeRecordNumber = value;
    MarkHeaderModified();
}

bool TDataFile::GetNextFreeRecord(TRecordCursor& cursor, TPinnedRecord& record) {
    const std::int32_t recordNumber = GetNextFreeRecordNumber();
    const bool reused = recordNumber != Header.NextPhysicalRecordNumber;
    if (!GetRecord(cursor, recordNumber, record, true, false, false)) return false;
    if (!reused) {
        SetNextFreeRecordNumber(0);
        return true;
    }
    const std::int32_t next = record->GetNextFreeRecord();
    if (!record->GetIsDeleted() || next < 0 || next >= Header.NextPhysicalRecordNumber) {
        record.Release();
        RaiseSlotDamage(recordNumber, "free chain leads into a live slot or out of the file");
    }
    SetNextFreeRecordNumber(next);
    return true;
}

void TDataFile::SetNextFreeRecord(TRecord& record) {
    const std::int32_t head = GetNextFreeRecordNumber();
    record.SetIsDeleted(true);
    record.SetNextFreeRecord(head == Header.NextPhysicalRecordNumber ? 0 : head);
    SetNextFreeRecordNumber(record.GetRecordNumber());
}

}  // namespace strata
