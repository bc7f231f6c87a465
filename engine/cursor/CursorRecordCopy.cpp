// CloneCurrentRecord: a new record image filled with the current record's values, as an
// append that starts from a copy of the record the cursor stands on needs it. The copy's
// BLOBs are new open buffers holding the current record's contents, so that posting the copy
// stores chains of its own instead of sharing the current record's.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/format/FieldDefinitionRules.h"
#include "engine/record/Record.h"

#include <algorithm>
#include <vector>

namespace strata {

TErrorCode TDataCursor::CloneCurrentRecord(std::span<std::uint8_t> buffer) {
    Format.CheckRecordImage(buffer);
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    if (Position.AtBOF && Position.AtEOF) return STRATA_NOCURRREC;
    RefreshCurrentRecord(true);
    std::vector<std::uint8_t> current(CurrentRecord->GetRecordBufferPtr().begin(),
                                      CurrentRecord->GetRecordBufferPtr().end());
    ClearRecord(buffer);
    // The BLOB access returns its codes; here they are failures of the copy.
    const auto require = [this](TErrorCode code) {
        if (code != STRATA_NONE) RaiseCursorError(code);
    };
    for (std::uint16_t field = 1; field <= Format.GetFieldCount(); ++field) {
        bool isNull = false;
        const TFieldDefinition& definition = GetFieldDefinition(field);
        if (IsBlobField(definition)) {
            GetField(field, current, isNull);
            if (isNull) continue;
            require(OpenBlob(field, current, false, bmRead, true));
            std::uint32_t size = 0;
            require(GetBlobSize(field, current, false, size));
            std::vector<std::uint8_t> contents(size);
            std::uint32_t read = 0;
            require(GetBlob(field, current, false, read, contents, 0));
            require(FreeBlob(field, current, false, true));
            require(OpenBlob(field, buffer, false, bmReadWrite, true));
            require(PutBlob(field, buffer, false, contents, 0));
            continue;
        }
        // The auto-increment field is the record ID, the new record's own unless the caller
        // keeps the IDs it brings.
        if (IsAutoIncrementField(definition)) continue;
        std::vector<std::uint8_t> value(definition.PhysicalSize);
        GetField(field, current, isNull, value);
        if (!isNull) PutField(field, buffer, false, true, value);
    }
    if (SuppressAutoIncValues) PutRecordID(buffer, GetRecordID(current));
    return STRATA_NONE;
}

}  // namespace strata
