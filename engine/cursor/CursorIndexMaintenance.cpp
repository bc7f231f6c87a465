// Which indexes the cursor's record writes maintain, and the key checks every write makes
// before it changes anything. Each index is written through its own TIndexWriter, made from
// the index's key information: the cursor's own index stays selected throughout.
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexWriter.h"
#include "engine/table/DataTable.h"

namespace strata {

TIndexKeys TDataCursor::LoadIndexKeys(std::uint8_t slot) const {
    if (slot == RecordStatusIndexSlot) return RecordStatusKeys;
    const TIndexDefinition definition = Table->GetIndexFile().GetIndexDefinition(slot);
    std::vector<TFieldDefinition> keyFields(std::min<std::size_t>(definition.KeyFieldCount, MaxKeyFields));
    for (std::size_t i = 0; i < keyFields.size(); ++i)
        if (!Table->GetDataFile().GetFieldDefinitionByNumber(definition.KeyFields[i], keyFields[i]))
            RaiseCursorError(STRATA_HEADERCORRUPT);
    TIndexKeys keys;
    keys.Select(slot, definition, keyFields, Format.GetLanguageID(), Format.GetSortID());
    return keys;
}

TIndexWriter TDataCursor::GetIndexWriter(std::uint8_t slot) const {
    return TIndexWriter(Table->GetIndexFile(), LoadIndexKeys(slot));
}

void TDataCursor::GetDeletedKeyValues(std::span<const std::uint8_t> record, TKeyBuffer& key) const {
    RecordStatusKeys.GetKeyValues(record, key);
}

std::vector<std::uint8_t> TDataCursor::GetMaintainedIndexes() const {
    std::vector<std::uint8_t> slots;
    if (IsResultSet && !IsSourceTable) return slots;
    if (!Table->GetIndexFile().GetNoPrimaryIndex()) slots.push_back(PrimaryIndexSlot);
    for (std::uint8_t slot = 1; slot <= GetIndexCount(); ++slot) slots.push_back(slot);
    return slots;
}

void TDataCursor::CheckKeysBeforeWrite(std::span<const std::uint8_t> record, std::span<const std::uint8_t> old) {
    const auto check = [&](TIndexWriter writer) {
        const TKeyBuffer key = writer.KeyOf(record);
        if (!old.empty() && writer.SameKeys(key, writer.KeyOf(old))) return;
        if (writer.Collides(key)) RaiseCursorError(STRATA_KEYVIOL, writer.GetKeys().GetIndexName());
    };
    for (std::uint8_t slot : GetMaintainedIndexes()) check(GetIndexWriter(slot));
    // Kept record IDs may not repeat: the record-status index holds every ID in use.
    if (KeepsGivenRecordIDs()) check(GetIndexWriter(RecordStatusIndexSlot));
}

}  // namespace strata
