/*
 * Builds the two test-table definitions and writes records into a table much as the engine's
 * appends and deletes do, without going through a cursor. Each write runs inside Written, which
 * takes the table write lock, runs the change, flushes on success and always unlocks. An append
 * fills a free record image and adds its key to every user index and to the record-status index. A
 * delete removes those keys, frees the slot and then adds the record-status key again. Key layouts
 * come from KeysOf, which reads the index definition and its key fields from the table's own
 * files.
 */
#include "tests/engine/cursor/CursorTestTable.h"

#include "engine/format/FieldDefinitionRules.h"
#include "engine/format/FieldTypeMap.h"
#include "engine/format/IndexKeys.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/index/IndexDescent.h"
#include "engine/record/Record.h"
#include "tests/engine/cursor/CursorTestValues.h"

#include <stdexcept>
#include <vector>

namespace strata::testing_cursor {

namespace {

// Looks a field up by its position in the data file's field list; a missing position throws
// std::logic_error rather than returning an empty definition.
TFieldDefinition Field(TDataTable& table, std::uint16_t position) {
    TFieldDefinition field;
    if (!table.GetDataFile().GetFieldDefinitionByPos(position, field)) throw std::logic_error("no such field");
    return field;
}

// Key layout for one index slot. Slots at or above RecordStatusIndexSlot get no key fields (the
// vector is sized 0), so only user indexes resolve KeyFields numbers through the data file.
TIndexKeys KeysOf(TDataTable& table, std::uint8_t slot) {
    const TIndexDefinition definition = table.GetIndexFile().GetIndexDefinition(slot);
    std::vector<TFieldDefinition> fields(slot < RecordStatusIndexSlot ? definition.KeyFieldCount : 0);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!table.GetDataFile().GetFieldDefinitionByNumber(definition.KeyFields[i], fields[i]))
            throw std::logic_error("no such key field");
    TIndexKeys keys;
    keys.Select(slot, definition, fields, table.GetLanguageID(), table.GetSortID());
    return keys;
}

// The record's key in the index of the slot, as the record stands.
TKeyBuffer KeyOf(TDataTable& table, std::uint8_t slot, const TRecord& record) {
    TKeyBuffer key;
    KeysOf(table, slot).GetKeyValues(record.GetRecordBufferPtr(), key);
    return key;
}

// The table's own indexes: the primary one (when it has one) and the secondary ones.
std::vector<std::uint8_t> UserIndexSlots(TDataTable& table) {
    std::vector<std::uint8_t> slots;
    if (!table.GetIndexFile().GetNoPrimaryIndex()) slots.push_back(PrimaryIndexSlot);
    for (std::uint8_t slot = 1; slot <= table.GetIndexFile().GetIndexCount(); ++slot) slots.push_back(slot);
    return slots;
}

void AddKey(TDataTable& table, std::uint8_t slot, const TRecord& record) {
    TIndexPath path;
    path.IndexSlot = slot;
    AddIndexKey(table.GetIndexFile(), path, KeyOf(table, slot, record).data(), record.GetRecordNumber());
}

void RemoveKey(TDataTable& table, std::uint8_t slot, const TRecord& record) {
    TIndexPath path;
    path.IndexSlot = slot;
    RemoveIndexKey(table.GetIndexFile(), path, KeyOf(table, slot, record).data());
}

// Lays fields end to end. The offset advances by the physical size plus one byte, so with Name at
// RecordHeaderSize and physical size s, Amount starts at RecordHeaderSize + s + 1.
TFieldDefinition NewField(const std::string& name, TFieldType type, int size, std::uint16_t& offset,
                          std::uint16_t number) {
    TFieldDefinition field = EncodeFieldDefinition(name, type, size);
    field.FieldNumber = number;
    UpdateFieldSize(field);
    UpdateFieldDecimals(field);
    field.Offset = offset;
    offset = static_cast<std::uint16_t>(offset + field.PhysicalSize + 1);
    return field;
}

// Runs a write under the table write lock and ends it as every change ends.
template <typename TWrite>
void Written(TDataTable& table, TWrite write) {
    // FlushAfterWrite runs only when the write returns. On an exception the lock is still released
    // before the exception is passed on, so a failed test write never leaves the table locked.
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
    definition.FieldDefinitions.push_back(NewField("Name", ftString, 30, offset, 1));
    definition.FieldDefinitions.push_back(NewField("Amount", ftInteger, 0, offset, 2));
    return definition;
}

TTableDefinition IndexedCursorTableDefinition() {
    TTableDefinition definition = CursorTableDefinition();
    // Continues the layout after Amount so that Tag does not overlap it.
    std::uint16_t offset = definition.FieldDefinitions.back().Offset;
    offset = static_cast<std::uint16_t>(offset + definition.FieldDefinitions.back().PhysicalSize + 1);
    definition.FieldDefinitions.push_back(NewField("Tag", ftString, 8, offset, 3));
    // The primary key is Amount (field 2); index 1 is Tag, case-insensitive, and index 2 is Amount
    // descending. IndexCount counts the two secondary indexes only.
    definition.IndexDefinitions[PrimaryIndexSlot].KeyFields[0] = 2;
    TIndexDefinition& tag = definition.IndexDefinitions[1];
    tag.IndexName.Set(TagIndexName);
    tag.CaseInsensitive = 1;
    tag.KeyFields[0] = 3;
    TIndexDefinition& down = definition.IndexDefinitions[2];
    down.IndexName.Set(AmountDownIndexName);
    down.Descending = 1;
    down.KeyFields[0] = 2;
    definition.IndexCount = 2;
    VerifyIndexInformation(definition.FieldDefinitions, definition.IndexDefinitions, definition.IndexCount, false,
                           {"", "base"});
    return definition;
}

std::int32_t AppendRecord(TDataTable& table, std::int32_t amount, const std::string& tag) {
    return AppendRecordWith(table, [&](std::span<std::uint8_t> image) {
        PutTestValues(image, Field(table, 1), Field(table, 2), amount);
        if (table.GetDataFile().GetFieldCount() >= 3) PutTestTag(image, Field(table, 3), tag);
    });
}

std::int32_t AppendRecordWith(TDataTable& table, const std::function<void(std::span<std::uint8_t> image)>& fill) {
    std::int32_t recordNumber = 0;
    // The record image is copied out, filled by the caller and copied back. Its key goes into each
    // user index and then the record-status index, and the live count is raised once.
    Written(table, [&] {
        TRecordCursor reads;
        TPinnedRecord record;
        if (!table.GetNextFreeRecord(reads, record)) throw std::logic_error("no free record");
        record->Initialize(true);
        std::vector<std::uint8_t> image(record->GetRecordBufferPtr().begin(), record->GetRecordBufferPtr().end());
        fill(image);
        record->CopyRecordBuffer(image);
        recordNumber = record->GetRecordNumber();
        for (std::uint8_t slot : UserIndexSlots(table)) AddKey(table, slot, *record);
        AddKey(table, RecordStatusIndexSlot, *record);
        table.GetIndexFile().IncActualRecordCount();
    });
    return recordNumber;
}

void DeleteRecord(TDataTable& table, std::int32_t recordNumber) {
    Written(table, [&] {
        TRecordCursor reads;
        TPinnedRecord record;
        // Reading the record and refusing a deleted one happen before any key is touched, so a
        // double delete throws without changing the indexes.
        if (!table.GetRecord(reads, recordNumber, record, true, false, false) || record->GetIsDeleted())
            throw std::logic_error("not a live record");
        // The keys are removed while the record still holds its live values, because KeyOf
        // computes them from the image. After SetNextFreeRecord, the record-status key is added
        // again from the record as it now stands.
        for (std::uint8_t slot : UserIndexSlots(table)) RemoveKey(table, slot, *record);
        RemoveKey(table, RecordStatusIndexSlot, *record);
        table.SetNextFreeRecord(*record);
        AddKey(table, RecordStatusIndexSlot, *record);
        table.GetIndexFile().DecActualRecordCount();
    });
}

// Reads Name (position 1) and Amount (position 2); GetTestAmount decides whether the pair is a
// whole record.
std::int32_t AmountOf(TDataTable& table, std::span<const std::uint8_t> record) {
    return GetTestAmount(record, Field(table, 1), Field(table, 2));
}

}  // namespace strata::testing_cursor
