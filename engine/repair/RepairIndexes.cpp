// The index file's part of a repair. The file is first checked as the whole-table check does
// (each tree, the pages' owners, the count of live records, one right entry per record); when
// anything is wrong, or the file was lost, every index is emptied and rebuilt from the
// records: one entry per live record in the primary and secondary indexes, one per slot in
// the record-status index. The text index is emptied: nothing in this engine writes it.
//
// The records themselves may break what an index demands of them. A live record whose key a
// unique index holds already (from a slot before it) is deleted: the table cannot keep both,
// and the first one stays. A slot whose record ID an earlier slot holds is given a new ID,
// since the record-status index holds each ID once.
#include "engine/cursor/IndexWriter.h"
#include "engine/index/IndexFile.h"
#include "engine/record/Record.h"
#include "engine/repair/RepairParts.h"
#include "engine/verify/TableVerifyParts.h"
#include "support/errors/StrataErrors.h"

#include <string>

namespace strata {

namespace {

std::string IndexName(const TIndexKeys& keys, std::uint8_t slot) {
    if (slot == PrimaryIndexSlot) return PrimaryIndexErrorName;
    return keys.GetIndexName().empty() ? "slot " + std::to_string(slot) : keys.GetIndexName();
}

TIndexKeys KeysOf(TDataTable& table, std::uint8_t slot) {
    const TIndexDefinition definition = table.GetIndexFile().GetIndexDefinition(slot);
    std::vector<TFieldDefinition> fields(slot == RecordStatusIndexSlot ? 0 : definition.KeyFieldCount);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!table.GetDataFile().GetFieldDefinitionByNumber(definition.KeyFields[i], fields[i]))
            RaiseError(STRATA_HEADERCORRUPT, {.Database = table.GetDirectoryPath(), .Table = table.GetTableName()});
    TIndexKeys keys;
    keys.Select(slot, definition, fields, table.GetLanguageID(), table.GetSortID());
    return keys;
}

// The first problem the whole-table check finds in the index file, with their count; empty
// when it finds none.
std::string IndexProblems(TDataTable& table) {
    TProblemList problems;
    if (problems.Guarded(IndexFileProblem, "header", [&] { table.GetIndexFile().CheckHeader(); })) {
        const TSlotFacts facts = VerifyRecordSlots(table, problems);
        VerifyIndexes(table, facts, problems);
    }
    std::vector<TTableProblem> found = problems.Take();
    std::erase_if(found, [](const TTableProblem& problem) { return problem.File != IndexFileProblem; });
    if (found.empty()) return {};
    return std::to_string(found.size()) + (found.size() == 1 ? " problem: " : " problems, the first: ") +
           found.front().Text;
}

void Rebuild(TDataTable& table, bool indexLost, TSlotState& slots, TRepairLog& log) {
    TIndexFile& file = table.GetIndexFile();
    file.ClearHeader();
    if (indexLost) file.SetNoPrimaryIndex(true);
    std::vector<std::uint8_t> covered;
    if (!file.GetNoPrimaryIndex()) covered.push_back(PrimaryIndexSlot);
    for (std::uint8_t slot = 1; slot <= file.GetIndexCount(); ++slot) covered.push_back(slot);
    std::vector<TIndexWriter> writers;
    for (const std::uint8_t slot : covered) writers.emplace_back(file, KeysOf(table, slot));
    TIndexWriter status(file, KeysOf(table, RecordStatusIndexSlot));

    TRecordCursor reads;
    std::int32_t live = 0;
    for (std::int32_t recordNumber = 1; recordNumber <= slots.Slots; ++recordNumber) {
        TPinnedRecord record;
        if (!table.GetRecord(reads, recordNumber, record, true, false, true))
            RaiseError(STRATA_FILECORRUPT, {.Database = table.GetDirectoryPath(), .Table = table.GetTableName()});
        if (!slots.Deleted[recordNumber]) {
            for (std::size_t i = 0; i < writers.size(); ++i) {
                if (!writers[i].Collides(writers[i].KeyOf(record->GetRecordBufferPtr()))) continue;
                log.Add(SlotName(recordNumber) + ": record deleted: its key in index '" +
                        IndexName(writers[i].GetKeys(), covered[i]) + "' is an earlier record's (the backup keeps it)");
                record->SetIsDeleted(true);
                slots.Deleted[recordNumber] = true;
                break;
            }
        }
        TKeyBuffer statusKey = status.KeyOf(record->GetRecordBufferPtr());
        if (status.Collides(statusKey)) {
            const std::int32_t id = table.GetDataFile().GetNextFreeRecordID();
            log.Add(SlotName(recordNumber) + ": its record ID " + std::to_string(record->GetRecordID()) +
                    " is an earlier slot's; given ID " + std::to_string(id));
            record->SetRecordID(id);
            statusKey = status.KeyOf(record->GetRecordBufferPtr());
        }
        status.Add(statusKey, recordNumber);
        if (slots.Deleted[recordNumber]) continue;
        for (TIndexWriter& writer : writers) writer.Add(writer.KeyOf(record->GetRecordBufferPtr()), recordNumber);
        ++live;
    }
    file.SetActualRecordCount(live);
}

}  // namespace

void RepairIndexes(TDataTable& table, bool indexLost, TSlotState& slots, TRepairLog& log) {
    if (indexLost) {
        Rebuild(table, indexLost, slots, log);
        log.Add("index file: the record-status index rebuilt from the records");
        return;
    }
    const std::string problems = IndexProblems(table);
    if (problems.empty()) return;
    log.Add("index file: every index rebuilt from the records (" + problems + ")");
    Rebuild(table, indexLost, slots, log);
}

}  // namespace strata
