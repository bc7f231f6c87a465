#include "tests/engine/cursor/CursorTestTable.h"

#include "engine/cursor/IndexKeys.h"
#include "engine/index/IndexDescent.h"
#include "tests/engine/cursor/CursorTestValues.h"
#include "engine/record/Record.h"
#include "engine/record/RecordLayout.h"
#include "engine/table/FieldDefinitionRules.h"
#include "engine/table/FieldTypeMap.h"

#include <stdexcept>
#include <vector>

namespace strata::testing_cursor {

namespace {

TFieldDefinition Field(TDataTable& table, std::uint16_t position) {
    TFieldDefinition field;
    if (!table.GetDataFile().GetFieldDefinitionByPos(position, field)) throw std::logic_error("no such field");
    return field;
}

// The record's entry in the record-status index, as it stands.
TKeyBuffer StatusKey(TDataTable& table, const TRecord& record) {
    TIndexKeys keys;
    keys.Select(RecordStatusIndexSlot, table.GetIndexFile().GetIndexDefinition(RecordStatusIndexSlot), {},
                table.GetLanguageID(), table.GetSortID());
    TKeyBuffer key;
    keys.GetKeyValues(record.GetRecordBufferPtr(), key);
    return key;
}

// Runs a write under the table write lock and ends it as every change ends.
template <typename TWrite>
void Written(TDataTable& table, TWrite write) {
    table.WriteLockTable();
    try {
        write();
        table.FlushAfterWrite(false);
    } catch (...) {
        table.WriteUnlockTable();
        throw;
    }
    table.WriteUnlockTable();
}

}  // namespace

TTableDefinition CursorTableDefinition() {
    TTableDefinition definition;
    std::uint16_t offset = RecordHeaderSize;
    for (TFieldDefinition field : {EncodeFieldDefinition("Name", ftString, 30), EncodeFieldDefinition("Amount", ftInteger, 0)}) {
        field.FieldNumber = static_cast<std::uint16_t>(definition.FieldDefinitions.size() + 1);
        UpdateFieldSize(field);
        UpdateFieldDecimals(field);
        field.Offset = offset;
        offset = static_cast<std::uint16_t>(offset + field.PhysicalSize + 1);
        definition.FieldDefinitions.push_back(field);
    }
    return definition;
}

std::int32_t AppendRecord(TDataTable& table, std::int32_t amount) {
    std::int32_t recordNumber = 0;
    Written(table, [&] {
        TRecordCursor reads;
        TPinnedRecord record;
        if (!table.GetNextFreeRecord(reads, record)) throw std::logic_error("no free record");
        record->Initialize(true);
        std::vector<std::uint8_t> image(record->GetRecordBufferPtr().begin(), record->GetRecordBufferPtr().end());
        PutTestValues(image, Field(table, 1), Field(table, 2), amount);
        record->CopyRecordBuffer(image);
        recordNumber = record->GetRecordNumber();
        TIndexPath path;
        path.IndexSlot = RecordStatusIndexSlot;
        AddIndexKey(table.GetIndexFile(), path, StatusKey(table, *record).data(), recordNumber);
        table.GetIndexFile().IncActualRecordCount();
    });
    return recordNumber;
}

void DeleteRecord(TDataTable& table, std::int32_t recordNumber) {
    Written(table, [&] {
        TRecordCursor reads;
        TPinnedRecord record;
        if (!table.GetRecord(reads, recordNumber, record, true, false, false) || record->GetIsDeleted())
            throw std::logic_error("not a live record");
        TIndexPath path;
        path.IndexSlot = RecordStatusIndexSlot;
        RemoveIndexKey(table.GetIndexFile(), path, StatusKey(table, *record).data());
        table.SetNextFreeRecord(*record);
        AddIndexKey(table.GetIndexFile(), path, StatusKey(table, *record).data(), recordNumber);
        table.GetIndexFile().DecActualRecordCount();
    });
}

std::int32_t AmountOf(TDataTable& table, std::span<const std::uint8_t> record) {
    return GetTestAmount(record, Field(table, 1), Field(table, 2));
}

}  // namespace strata::testing_cursor
