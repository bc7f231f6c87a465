// TIndexPosition: where a cursor stands in index order — a private copy of the leaf page it
// stands on, the 1-based entry on it, the key's ordinal among all keys of the index, and the
// crack flags.
//
// States:
//   - no position: the page copy empty, CurrentEntry 0, LogicalRecordNumber 0, AtBOF and
//     AtEOF both set (Reset);
//   - on a key: a leaf copy, CurrentEntry 1 ... its KeyCount, LogicalRecordNumber >= 1;
//     AtBOF (before the first visible key) or AtEOF (after the last) may be set, the cursor
//     then standing on the key next to the crack.
// Invariants (CheckInvariants checks them): the copy is empty or a leaf with entries;
// CurrentEntry is 0 exactly when the copy is empty, else within its entries; the ordinal is
// positive exactly when there is a key.
//
// The copy is a snapshot: moving starts from the cached page of the same number and only
// trusts the snapshot while that page still holds the same key at the same entry.
//
// The page copy comes from the index file's pool and goes back there; a position must not
// outlive its file.
#pragma once

#include <cstdint>
#include <memory>

namespace strata {

class TIndexFile;
class TPage;

class TIndexPosition {
public:
    explicit TIndexPosition(TIndexFile& file);
    ~TIndexPosition();
    TIndexPosition(const TIndexPosition&) = delete;
    TIndexPosition& operator=(const TIndexPosition&) = delete;

    // No position: the copy emptied, ordinal 0, both crack flags.
    void Reset();
    // Stands on `entry` of a copy of `leaf` with the key's ordinal; the crack flags stay.
    void Take(const TPage& leaf, int entry, std::int32_t ordinal);

    bool HasKey() const { return CurrentEntry > 0; }
    const TPage& GetCurrentPage() const { return *CurrentPage; }
    // The key and record number at CurrentEntry: null and 0 without a key.
    const std::uint8_t* GetKey() const;
    std::int32_t GetRecordNumber() const;

    // Throws std::logic_error naming the first broken invariant.
    void CheckInvariants() const;

    int CurrentEntry = 0;
    std::int32_t LogicalRecordNumber = 0;
    bool AtBOF = true;
    bool AtEOF = true;

private:
    TIndexFile& File;
    std::unique_ptr<TPage> CurrentPage;
};

}  // namespace strata
