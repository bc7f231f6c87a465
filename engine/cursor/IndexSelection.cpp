// Choosing the order a cursor navigates by: an index by position or by name, and the copy of
// that index's key information. A switch cancels the range (a range belongs to one index),
// rebuilds the visible set and finds the current record again in the new order.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/record/Record.h"
#include "engine/table/DataTable.h"

namespace strata {

namespace {

// The slot of the index with this name (0 ... IndexCount, without regard to case); -1 for none.
int FindIndexSlot(const TIndexFile& indexFile, const std::string& name) {
    const std::string wanted = NameCompareKey(name);
    for (int slot = 0; slot <= indexFile.GetIndexCount(); ++slot)
        if (NameCompareKey(indexFile.GetIndexDefinition(static_cast<std::uint8_t>(slot)).IndexName.Get()) == wanted)
            return slot;
    return -1;
}

}  // namespace

bool TDataCursor::GetIsPhysicalNavigation() const {
    return IndexPos == NoIndexPos ||
           (IndexPos == PrimaryIndexSlot && Table != nullptr && Table->GetIndexFile().GetNoPrimaryIndex());
}

std::uint8_t TDataCursor::GetIndexCount() const {
    return Table == nullptr ? 0 : Table->GetIndexFile().GetIndexCount();
}

void TDataCursor::InternalSetIndexPos(std::uint8_t indexPos) {
    IndexPos = indexPos;
    Order = GetIsPhysicalNavigation() ? static_cast<TCursorOrder*>(&PhysicalOrder) : &IndexOrder;
    if (indexPos != NoIndexPos) InternalUpdateKeyInformation();
}

void TDataCursor::InternalUpdateKeyInformation() { Keys = LoadIndexKeys(IndexPos); }

void TDataCursor::SetIndexPos(std::uint8_t indexPos) {
    if (indexPos == IndexPos) return;
    if (indexPos != NoIndexPos && indexPos > GetIndexCount()) RaiseCursorError(STRATA_INVALIDINDEXNAME);
    TCursorReadScope scope(*this);
    ReadLockTable();
    IndexOrder.CancelRange(GetActualRecordCount());
    SelectIndex(indexPos);
}

void TDataCursor::SetIndexName(const std::string& name) {
    // On 255 the key information is the last index's, which is not selected.
    if (IndexPos != NoIndexPos && NameCompareKey(name) == NameCompareKey(Keys.GetIndexName())) return;
    TCursorReadScope scope(*this);
    ReadLockTable();
    const bool ranged = IndexOrder.GetRangeActive();
    IndexOrder.CancelRange(GetActualRecordCount());
    const int slot = FindIndexSlot(Table->GetIndexFile(), name);
    if (slot >= 0 && slot != IndexPos) return SelectIndex(static_cast<std::uint8_t>(slot));
    if (ranged) {
        RefreshRangeAndFilters();
        InternalReposition();
    }
    if (slot < 0) RaiseCursorError(STRATA_INVALIDINDEXNAME, name);
}

void TDataCursor::SelectIndex(std::uint8_t indexPos) {
    // The record stood on, found again below in the new order.
    const std::int32_t recordNumber = GetPhysicalRecordNumber();
    IndexOrder.ReleasePage();
    InternalSetIndexPos(indexPos);
    RefreshRangeAndFilters();
    Order->Reposition(recordNumber, CurrentRecord->GetRecordBufferPtr());
    RefreshCurrentRecord(true);
}

}  // namespace strata
