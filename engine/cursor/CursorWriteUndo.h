// TCursorWriteUndo: what takes a record write back when it fails after it began to change the
// table (an index page or a slot that cannot be had, a BLOB or a flush that fails), so that
// a failed write leaves no half-inserted key, no miscounted record and no slot taken.
//
// Two ways back, chosen by where the table's state before the write lives:
//   - a shared table outside a transaction wrote everything to its files at the end of the
//     previous write, so the files hold the state before this one: the caches are dropped
//     and the headers put back as they were when the write began. A flush that failed
//     half-way left the files marked as half written (TDataTable::WriteBuffers): from then
//     on every lock on the table refuses them, so nothing of the mix is ever read;
//   - an exclusive table, or one in a transaction, keeps earlier changes only in its caches:
//     the changes made so far are reversed one by one, newest first (the journal).
// States: recording -> committed (Commit: nothing is undone) or undone (destroyed while
// recording). Undoing never raises: the write's own failure is the one reported.
#pragma once

#include "engine/format/BlobFileLayout.h"
#include "engine/format/DataFileLayout.h"
#include "engine/format/IndexFileLayout.h"
#include "engine/format/IndexKeys.h"

#include <cstdint>
#include <vector>

namespace strata {

class TDataTable;
class TRecord;

class TCursorWriteUndo {
public:
    // `statusKeys`: the record-status index's key information, for a slot given back.
    TCursorWriteUndo(TDataTable& table, const TIndexKeys& statusKeys);
    TCursorWriteUndo(const TCursorWriteUndo&) = delete;
    TCursorWriteUndo& operator=(const TCursorWriteUndo&) = delete;
    ~TCursorWriteUndo();

    void KeyAdded(std::uint8_t slot, const TKeyBuffer& key);
    void KeyRemoved(std::uint8_t slot, const TKeyBuffer& key, std::int32_t recordNumber);
    void CountChanged(std::int32_t delta);
    // Before the first change of an existing slot (or a deleted slot taken off the free
    // chain): its bytes and the chain's head.
    void SlotChanging(const TRecord& slot, std::int32_t freeChainHead);
    // A slot appended at the end of the data file: given back as a deleted slot, since the
    // file does not shrink.
    void SlotAppended(std::int32_t recordNumber);
    // The write is complete: nothing is undone.
    void Commit() { Committed = true; }

private:
    enum class TKind : std::uint8_t { KeyAdded, KeyRemoved, Count, SlotChanged, SlotAppended };
    struct TEntry {
        TKind Kind{};
        std::uint8_t Slot = 0;
        TKeyBuffer Key{};
        std::int32_t Number = 0;  // record number, or count delta
        std::int32_t FreeChainHead = 0;
        std::vector<std::uint8_t> Bytes{};
    };
    void Reverse(const TEntry& entry);
    bool JournalNeeded() const;

    TDataTable& Table;
    const TIndexKeys& StatusKeys;
    bool Committed = false;
    std::vector<TEntry> Journal;
    // Without the journal: the headers as the files held them when the write began.
    TDataHeader DataHeader{};
    TIndexHeader IndexHeader{};
    TBlobHeader BlobHeader{};
};

}  // namespace strata
