// The cursor's key maintenance for its record writes, on the index IndexPos selects (the
// writes go through the indexes inside a TMaintenanceIndexScope). Every operation runs under
// the table write lock, so the descents are the index's own (engine/index/IndexDescent.h)
// on a plain path: no page fetch can find the table changed.
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/MaintenanceIndexScope.h"
#include "engine/index/IndexDescent.h"
#include "engine/table/DataTable.h"

#include <algorithm>

namespace strata {

namespace {

TIndexPath PathOf(std::uint8_t slot) {
    TIndexPath path;
    path.IndexSlot = slot;
    return path;
}

bool SameKeys(const TKeyBuffer& a, const TKeyBuffer& b, std::uint16_t keySize) {
    return std::equal(a.begin(), a.begin() + keySize, b.begin());
}

}  // namespace

void TDataCursor::SelectMaintenanceIndex(std::uint8_t slot) {
    IndexPos = slot;
    if (slot == RecordStatusIndexSlot)
        Keys = RecordStatusKeys;
    else
        InternalUpdateKeyInformation();
}

bool TDataCursor::SearchIndexKeys(const TKeyBuffer& key) {
    TIndexPath path = PathOf(IndexPos);
    return strata::SearchIndexKeys(Table->GetIndexFile(), path, key.data());
}

bool TDataCursor::CheckForKeyViolation(const TKeyBuffer& key) {
    const bool collides = Keys.GetUnique() || IndexPos == RecordStatusIndexSlot || IndexPos == TextIndexSlot;
    return collides && SearchIndexKeys(key);
}

void TDataCursor::RaiseKeyViolationError() const { RaiseCursorError(STRATA_KEYVIOL, Keys.GetIndexName()); }

void TDataCursor::AddIndexKey(const TKeyBuffer& key, std::int32_t recordNumber) {
    TIndexPath path = PathOf(IndexPos);
    strata::AddIndexKey(Table->GetIndexFile(), path, key.data(), recordNumber);
}

void TDataCursor::UpdateIndexKey(const TKeyBuffer& oldKey, const TKeyBuffer& newKey, std::int32_t recordNumber) {
    // The removal raises 8965 for a missing old key before anything changed.
    RemoveIndexKey(oldKey);
    AddIndexKey(newKey, recordNumber);
}

void TDataCursor::RemoveIndexKey(const TKeyBuffer& key) {
    TIndexPath path = PathOf(IndexPos);
    strata::RemoveIndexKey(Table->GetIndexFile(), path, key.data());
}

bool TDataCursor::VerifyIndexKey(const TKeyBuffer& key, std::int32_t recordNumber) {
    TIndexPath path = PathOf(IndexPos);
    std::int32_t found = 0;
    return strata::SearchIndexKeys(Table->GetIndexFile(), path, key.data(), &found) && found == recordNumber;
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
    TMaintenanceIndexScope indexes(*this);
    const auto check = [&](const auto& buildKey) {
        TKeyBuffer key;
        buildKey(record, key);
        if (!old.empty()) {
            TKeyBuffer oldKey;
            buildKey(old, oldKey);
            if (SameKeys(key, oldKey, Keys.GetKeySize())) return;
        }
        if (CheckForKeyViolation(key)) RaiseKeyViolationError();
    };
    for (std::uint8_t slot : GetMaintainedIndexes()) {
        indexes.Select(slot);
        check([this](std::span<const std::uint8_t> image, TKeyBuffer& key) { Keys.GetKeyValues(image, key); });
    }
    // Kept record IDs may not repeat: the record-status index holds every ID in use.
    if (KeepsGivenRecordIDs()) {
        indexes.Select(RecordStatusIndexSlot);
        check([this](std::span<const std::uint8_t> image, TKeyBuffer& key) { GetDeletedKeyValues(image, key); });
    }
}

}  // namespace strata
