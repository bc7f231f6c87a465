// The BLOB file's part of a repair. The file is audited as the whole-table check does (the
// header against the file's length, the free chain, and each live record's chain against the
// others); when anything is wrong the BLOB file's own repair runs (engine/blob/BlobRepair.cpp):
// every chain is cut at its first fault, a BLOB that cannot be kept at all is dropped, and the
// free chain is made anew from the blocks no kept chain holds. The records of dropped BLOBs
// then have their field emptied, and a kept chain's first block no longer links back.
#include "engine/blob/Block.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldValues.h"
#include "engine/record/Record.h"
#include "engine/repair/RepairParts.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <stdexcept>

namespace strata {

namespace {

// Keeps the BLOB file's repair lines.
class TLoggingBlobCursor : public TBlobCursor {
public:
    void LogRepair(const std::string& line) override { Lines.push_back(line); }
    std::vector<std::string> Lines;
};

struct TBlobField {
    TFieldDefinition Field;
    // Which reference of the list each live record's field gave (its place in References).
    std::vector<std::pair<std::int32_t, std::size_t>> Held;
};

TPinnedRecord FetchSlot(TDataTable& table, TRecordCursor& reads, std::int32_t recordNumber) {
    TPinnedRecord record;
    if (!table.GetRecord(reads, recordNumber, record, true, false, true))
        RaiseError(STRATA_FILECORRUPT, {.Database = table.GetDirectoryPath(), .Table = table.GetTableName()});
    return record;
}

// What the header, the free chain and the chains break, as a count and the first fault; empty
// when the file is sound.
std::string BlobFileFaults(TBlobFile& file, const std::vector<TBlobRepairReference>& references) {
    TLoggingBlobCursor check;
    std::vector<std::string> faults;
    file.RepairHeader(check, true);
    faults = check.Lines;
    try {
        file.CheckHeader();  // the version, besides what the header repair looks at
    } catch (const EStrataEngineError& error) {
        faults.push_back(error.what());
    }
    // A header that disagrees with the file's length is fixed before any chain is walked.
    if (faults.empty()) {
        try {
            faults = file.AuditBlobBlocks(check, references);
        } catch (const EStrataEngineError& error) {
            faults.push_back(error.what());
        } catch (const std::logic_error& error) {
            faults.push_back(error.what());
        }
    }
    if (faults.empty()) return {};
    return std::to_string(faults.size()) + (faults.size() == 1 ? " problem: " : " problems, the first: ") +
           faults.front();
}

}  // namespace

void RepairBlobs(TDataTable& table, const TSlotState& slots, TRepairLog& log) {
    if (!table.GetHasBlobFile()) return;
    TDataFile& data = table.GetDataFile();
    TBlobFile& file = table.GetBlobFile();

    std::vector<TBlobField> fields;
    for (std::uint16_t position = 1; position <= data.GetFieldCount(); ++position) {
        TFieldDefinition field;
        if (data.GetFieldDefinitionByPos(position, field) && IsBlobField(field)) fields.push_back({field, {}});
    }
    std::vector<TBlobRepairReference> references;
    std::int32_t highestSignature = 0;
    TRecordCursor reads;
    for (std::int32_t recordNumber = 1; recordNumber <= slots.Slots; ++recordNumber) {
        if (slots.Deleted[recordNumber]) continue;
        TPinnedRecord record = FetchSlot(table, reads, recordNumber);
        for (TBlobField& blob : fields) {
            const TBlobReference reference = GetBlobReference(record->GetRecordBufferPtr(), blob.Field);
            if (reference.FirstBlockNumber == 0) continue;
            blob.Held.emplace_back(recordNumber, references.size());
            references.push_back({recordNumber, reference.FirstBlockNumber, reference.BlobSignature});
        }
    }
    if (const std::string faults = BlobFileFaults(file, references); !faults.empty()) {
        log.Add("BLOB file: chains cut at their faults and the free chain rebuilt (" + faults + ")");
        const std::vector<TBlobRepairReference> before = references;
        TLoggingBlobCursor repair;
        file.RepairHeader(repair, false);
        file.RepairBlobBlocks(repair, false, references);
        for (const std::string& line : repair.Lines) log.Add(line);
        for (const TBlobField& blob : fields) {
            for (const auto& [recordNumber, at] : blob.Held) {
                if (references[at].FirstBlockNumber != 0 || before[at].FirstBlockNumber == 0) continue;
                TPinnedRecord record = FetchSlot(table, reads, recordNumber);
                PutBlobReference(record->GetRecordBufferPtr(), blob.Field, {});
                record->SetModified(true);
                log.Add(SlotName(recordNumber) + ": field '" + blob.Field.FieldName.Get() +
                        "' emptied: its BLOB chain is broken at its first block");
            }
        }
        TBlobCursor blocks;
        for (const TBlobRepairReference& kept : references) {
            if (kept.FirstBlockNumber == 0) continue;
            TPinnedBlock first = file.FetchBlock(blocks, kept.FirstBlockNumber);
            first->SetPrevBlockNumber(0);
        }
    }
    for (const TBlobRepairReference& kept : references)
        if (kept.FirstBlockNumber != 0) highestSignature = std::max(highestSignature, kept.BlobSignature);
    TDataHeader header = data.GetHeader();
    if (header.LastBlobSignature < highestSignature) {
        log.Add("data header: the last BLOB signature " + std::to_string(header.LastBlobSignature) + " is below " +
                std::to_string(highestSignature) + ", a signature in use; moved up to it");
        header.LastBlobSignature = highestSignature;
        header.HeaderModified = 1;
        data.RestoreHeader(header);
    }
}

}  // namespace strata
