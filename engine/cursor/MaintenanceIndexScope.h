// TMaintenanceIndexScope: the record writes select index after index (IndexPos and its key
// information) to maintain their keys; the scope puts the cursor's own index back when it
// ends, on every path, so that navigation never sees the indexes a write went through. Only
// IndexPos and the key information change inside it: nothing may navigate, lock or absorb
// changes (which would use the index selected) until Restore.
#pragma once

#include "engine/cursor/DataCursor.h"

#include <utility>

namespace strata {

class TMaintenanceIndexScope {
public:
    explicit TMaintenanceIndexScope(TDataCursor& cursor)
        : Cursor(cursor), SavedIndexPos(cursor.IndexPos), SavedKeys(cursor.Keys) {}
    TMaintenanceIndexScope(const TMaintenanceIndexScope&) = delete;
    TMaintenanceIndexScope& operator=(const TMaintenanceIndexScope&) = delete;
    ~TMaintenanceIndexScope() { Restore(); }

    void Select(std::uint8_t slot) { Cursor.SelectMaintenanceIndex(slot); }
    // The cursor's own index again; nothing the second time.
    void Restore() noexcept {
        if (Restored) return;
        Cursor.IndexPos = SavedIndexPos;
        Cursor.Keys = std::move(SavedKeys);
        Restored = true;
    }

private:
    TDataCursor& Cursor;
    std::uint8_t SavedIndexPos;
    TIndexKeys SavedKeys;
    bool Restored = false;
};

}  // namespace strata
