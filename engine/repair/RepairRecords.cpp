// The data file's part of a repair: its header's counters, the slots' deleted flags and
// record IDs, and the chain of deleted slots.
//
// The slot count is taken from the file's length, since the slots are what the file holds: a
// header counting more lost them, one counting fewer would hide records. The chain of deleted
// slots is kept when every link names a deleted slot of the file and no slot comes twice (the
// rule the engine trusts it by); otherwise it is made anew through every deleted slot, lowest
// first.
#include "engine/format/DataFileLayout.h"
#include "engine/record/Record.h"
#include "engine/repair/RepairParts.h"
#include "engine/repair/TableRepair.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>

namespace strata {

std::string SlotName(std::int32_t recordNumber) { return "slot " + std::to_string(recordNumber); }

namespace {

TPinnedRecord FetchSlot(TDataTable& table, TRecordCursor& reads, std::int32_t recordNumber) {
    TPinnedRecord record;
    // An exclusive table takes no lock, so no read can find it changed.
    if (!table.GetRecord(reads, recordNumber, record, true, false, true))
        RaiseError(STRATA_FILECORRUPT, {.Database = table.GetDirectoryPath(), .Table = table.GetTableName()});
    return record;
}

// Puts a changed copy of the data header in place, marked for writing.
void ReplaceDataHeader(TDataTable& table, TDataHeader header) {
    header.HeaderModified = 1;
    table.GetDataFile().RestoreHeader(header);
}

}  // namespace

void CheckDataHeaderReadable(TDataTable& table) {
    try {
        table.GetDataFile().CheckHeaderDefinitions();
    } catch (const EStrataEngineError& error) {
        const std::string& detail = error.Contexts().Detail;
        throw ERepairRefused("the data header cannot be read, so no record can be trusted: " +
                             std::string(error.what()) + (detail.empty() ? "" : " (" + detail + ")"));
    }
}

void RepairDataCounters(TDataTable& table, TRepairLog& log) {
    TDataFile& file = table.GetDataFile();
    TDataHeader header = file.GetHeader();
    bool changed = false;
    const std::int64_t definitionsEnd = DataHeaderSize + FieldDefinitionSize * header.FieldCount;
    const std::int64_t length = file.GetSize();
    if (length < definitionsEnd)
        throw ERepairRefused("the data file is shorter than its field definitions: no record is left");
    const std::int64_t recordSize = header.RecordSize;
    const std::int64_t cut = (length - definitionsEnd) % recordSize;
    if (cut != 0) {
        file.WriteAt(length - cut, nullptr, 0);
        log.Add("data file: the last " + std::to_string(cut) + " bytes, a slot cut short, are dropped");
    }
    const std::int64_t slots = (length - cut - definitionsEnd) / recordSize;
    if (header.NextPhysicalRecordNumber != slots + 1) {
        log.Add("data header: counted " + std::to_string(std::int64_t{header.NextPhysicalRecordNumber} - 1) +
                " slots, the file holds " + std::to_string(slots) + "; the count is corrected");
        header.NextPhysicalRecordNumber = static_cast<std::int32_t>(slots + 1);
        changed = true;
    }
    if (header.WriteInProgress != 0) {
        log.Add("data header: the mark of a write left half done is cleared");
        header.WriteInProgress = 0;
        changed = true;
    }
    if (changed) ReplaceDataHeader(table, header);
}

TSlotState RepairSlotFlags(TDataTable& table, TRepairLog& log) {
    TSlotState state;
    state.Slots = table.GetPhysicalRecordsUsed();
    state.Deleted.assign(static_cast<std::size_t>(state.Slots) + 1, false);
    std::int32_t highestID = 0;
    TRecordCursor reads;
    for (std::int32_t recordNumber = 1; recordNumber <= state.Slots; ++recordNumber) {
        TPinnedRecord record = FetchSlot(table, reads, recordNumber);
        const std::uint8_t flag = record->GetRecordBufferPtr()[0];
        if (flag > 1) {
            // The engine reads any flag but 0 as deleted: so the slot has been read until now.
            log.Add(SlotName(recordNumber) + ": deleted flag " + std::to_string(flag) +
                    " is neither 0 (live) nor 1 (deleted); the slot stays deleted");
            record->SetIsDeleted(true);
        }
        state.Deleted[recordNumber] = record->GetIsDeleted();
        highestID = std::max(highestID, record->GetRecordID());
    }
    TDataHeader header = table.GetDataFile().GetHeader();
    if (header.LastRecordID < highestID) {
        log.Add("data header: the last record ID " + std::to_string(header.LastRecordID) + " is below " +
                std::to_string(highestID) + ", an ID in use; moved up to it");
        header.LastRecordID = highestID;
        ReplaceDataHeader(table, header);
    }
    return state;
}

void RepairDeletedChain(TDataTable& table, const TSlotState& slots, TRepairLog& log) {
    TDataHeader header = table.GetDataFile().GetHeader();
    TRecordCursor reads;
    std::vector<bool> seen(slots.Deleted.size(), false);
    std::string fault;
    for (std::int32_t next = header.NextFreeRecordNumber; next != 0 && fault.empty();) {
        if (next < 1 || next > slots.Slots) fault = "a link to " + SlotName(next) + ", outside the file";
        else if (seen[next]) fault = "a loop at " + SlotName(next);
        else if (!slots.Deleted[next]) fault = "a link to " + SlotName(next) + ", which holds a live record";
        else {
            seen[next] = true;
            next = FetchSlot(table, reads, next)->GetNextFreeRecord();
        }
    }
    if (fault.empty()) return;

    std::int32_t head = 0;
    std::int32_t count = 0;
    // From the last deleted slot back, so that each links to the one after it.
    for (std::int32_t recordNumber = slots.Slots; recordNumber >= 1; --recordNumber) {
        if (!slots.Deleted[recordNumber]) continue;
        FetchSlot(table, reads, recordNumber)->SetNextFreeRecord(head);
        head = recordNumber;
        ++count;
    }
    header = table.GetDataFile().GetHeader();
    header.NextFreeRecordNumber = head;
    ReplaceDataHeader(table, header);
    log.Add("data file: the chain of deleted slots was broken (" + fault + "); made anew through " +
            (count == 1 ? std::string("the one deleted slot") : "the " + std::to_string(count) + " deleted slots"));
}

}  // namespace strata
