// Searching in index order: positioning on a key (exactly, or on the nearest following one),
// and the search by values, which turns a prefix of the key (some key fields, or the leading
// characters of a string field) into the smallest key that begins with it.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/record/Record.h"

#include <algorithm>
#include <stdexcept>

namespace strata {

void TDataCursor::GetKeyValues(std::span<const std::uint8_t> record, TKeyBuffer& key) const {
    if (record.size() < Format.GetRecordSize()) throw std::invalid_argument("record buffer shorter than a record");
    Keys.GetKeyValues(record, key);
}

bool TDataCursor::Find(bool isKey, std::span<const std::uint8_t> data, std::uint8_t fieldCount, bool nearest,
                       std::uint16_t partialLength, std::span<std::uint8_t> recordBuffer) {
    CheckBuffer(recordBuffer, 1);
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    if (GetIsPhysicalNavigation() || data.empty()) return false;
    TKeyBuffer key{};
    if (isKey)
        std::copy_n(data.begin(), std::min<std::size_t>(data.size(), Keys.GetKeySize()), key.begin());
    else
        GetKeyValues(data, key);

    const std::uint8_t keyFields = Keys.GetKeyFieldCount();
    bool found = false;
    if ((fieldCount > 0 && fieldCount < keyFields) || !Keys.GetUnique() || (fieldCount == 0 && partialLength > 0)) {
        if (!Keys.GetUnique() && fieldCount == 0 && partialLength == 0) fieldCount = keyFields;
        const std::size_t significant =
            (partialLength > 0 ? partialLength + 1u : 0u) + Keys.GetFieldsLength(fieldCount);
        if (significant > Keys.GetKeySize()) throw std::invalid_argument("search prefix longer than the key");
        if (Keys.GetDescending())
            Keys.SetHighBytes(key, significant);
        else
            Keys.SetLowBytes(key, significant);
        IndexOrder.FindKey(key, true, false);
        found = IndexOrder.StandsOnPrefix(key, significant);
    } else {
        found = IndexOrder.FindKey(key, nearest, false);
    }
    if (Position.AtEOF) IndexOrder.GotoLast();
    RefreshCurrentRecord(true);
    if (!recordBuffer.empty())
        std::copy_n(CurrentRecord->GetRecordBufferPtr().begin(), Format.GetRecordSize(), recordBuffer.begin());
    return found;
}

}  // namespace strata
