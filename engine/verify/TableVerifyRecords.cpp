// The whole-table check's walk of the record slots and the chain of deleted slots.
//
// A slot's first byte is its deleted flag: 0 live, 1 deleted; the engine takes any other
// value as deleted, so such a slot counts as deleted here too after it is reported. Only a
// table with a primary index reuses deleted slots, so only there must the chain be sound:
// every link names a deleted slot of the file, and no slot comes twice.
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldValues.h"
#include "engine/record/Record.h"
#include "engine/table/DataTable.h"
#include "engine/verify/TableVerifyParts.h"
#include "support/errors/StrataErrors.h"

#include <string>

namespace strata {

namespace {

std::string Slot(std::int32_t recordNumber) { return "slot " + std::to_string(recordNumber); }

// Holds a slot; the reads run under the check's read lock, so a reported change is damage.
TPinnedRecord FetchSlot(TDataTable& table, TRecordCursor& reads, std::int32_t recordNumber, bool readAhead) {
    TPinnedRecord record;
    if (!table.GetRecord(reads, recordNumber, record, true, false, readAhead))
        RaiseError(STRATA_FILECORRUPT, {.Database = table.GetDirectoryPath(), .Table = table.GetTableName()});
    return record;
}

std::vector<TFieldDefinition> BlobFields(TDataFile& file) {
    std::vector<TFieldDefinition> fields;
    for (std::uint16_t position = 1; position <= file.GetFieldCount(); ++position) {
        TFieldDefinition field;
        if (file.GetFieldDefinitionByPos(position, field) && IsBlobField(field)) fields.push_back(field);
    }
    return fields;
}

void WalkSlots(TDataTable& table, TSlotFacts& facts, TProblemList& problems) {
    const std::vector<TFieldDefinition> blobFields = BlobFields(table.GetDataFile());
    TRecordCursor reads;
    for (std::int32_t recordNumber = 1; recordNumber <= facts.Slots; ++recordNumber) {
        TPinnedRecord record = FetchSlot(table, reads, recordNumber, true);
        const std::span<const std::uint8_t> bytes = record->GetRecordBufferPtr();
        if (bytes[0] > 1)
            problems.Add(DataFileProblem, Slot(recordNumber) + ": deleted flag " + std::to_string(bytes[0]) +
                                              " is neither 0 (live) nor 1 (deleted)");
        facts.Deleted[recordNumber] = record->GetIsDeleted();
        if (record->GetIsDeleted()) continue;
        ++facts.LiveCount;
        for (const TFieldDefinition& field : blobFields) {
            const TBlobReference blob = GetBlobReference(bytes, field);
            if (blob.FirstBlockNumber != 0)
                facts.Blobs.push_back({recordNumber, blob.FirstBlockNumber, blob.BlobSignature});
        }
    }
}

void WalkDeletedChain(TDataTable& table, const TSlotFacts& facts, TProblemList& problems) {
    TDataHeader header;
    table.GetDataFile().GetHeader(header);
    std::vector<bool> seen(facts.Deleted.size(), false);
    TRecordCursor reads;
    for (std::int32_t next = header.NextFreeRecordNumber, from = 0; next != 0;) {
        const std::string link = "chain of deleted slots: " + (from == 0 ? std::string("the header") : Slot(from)) +
                                 " links to " + Slot(next);
        if (next < 1 || next > facts.Slots) {
            problems.Add(DataFileProblem, link + ", outside the " + std::to_string(facts.Slots) + " slots");
            return;
        }
        if (seen[next]) {
            problems.Add(DataFileProblem, link + " again (a loop)");
            return;
        }
        if (!facts.Deleted[next]) {
            problems.Add(DataFileProblem, link + ", which holds a live record");
            return;
        }
        seen[next] = true;
        from = next;
        next = FetchSlot(table, reads, next, false)->GetNextFreeRecord();
    }
}

}  // namespace

TSlotFacts VerifyRecordSlots(TDataTable& table, TProblemList& problems) {
    TSlotFacts facts;
    facts.Slots = table.GetPhysicalRecordsUsed();
    facts.Deleted.assign(static_cast<std::size_t>(facts.Slots) + 1, false);
    facts.Walked = problems.Guarded(DataFileProblem, "record slots", [&] { WalkSlots(table, facts, problems); });
    if (facts.Walked && table.GetHasPrimaryIndex())
        problems.Guarded(DataFileProblem, "chain of deleted slots", [&] { WalkDeletedChain(table, facts, problems); });
    return facts;
}

}  // namespace strata
