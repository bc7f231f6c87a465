// Reading through a cursor: begin and end, next and prior, the current record, blocks of
// records, positioning by record number, and the record numbers and counts.
#include "engine/cursor/CursorReadScope.h"
#include "engine/cursor/DataCursor.h"
#include "engine/record/Record.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <stdexcept>

namespace strata {

// Going to the first record and stepping back leaves the cursor before the beginning, so the next
// MoveNext, seeing AtBOF, goes to the first record with GotoFirst again.
void TDataCursor::SetToBegin() {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    Order->GotoFirst();
    Order->Skip(-1);
    RefreshCurrentRecord(true);
}

// The record is refreshed backward because the next move from the end is a MovePrior.
void TDataCursor::SetToEnd() {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    Order->GotoLast();
    Order->Skip(1);
    RefreshCurrentRecord(false);
}

// When the move fails, DeliverRecord zeroes the caller's record instead of copying, and the
// BOF/EOF code is returned.
TErrorCode TDataCursor::GetNextRecord(std::span<std::uint8_t> buffer) {
    CheckBuffer(buffer, 1);
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    return DeliverRecord(MoveNext(), buffer);
}

TErrorCode TDataCursor::GetPriorRecord(std::span<std::uint8_t> buffer) {
    CheckBuffer(buffer, 1);
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    return DeliverRecord(MovePrior(), buffer);
}

// The crack code is computed again after the refresh, since a fetch that finds the table changed
// can re-position the cursor off its record.
TErrorCode TDataCursor::GetCurrentRecord(std::span<std::uint8_t> buffer) {
    CheckBuffer(buffer, 1);
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    TErrorCode code = GetCrackCode();
    if (code == STRATA_NONE) {
        RefreshCurrentRecord(true);
        code = GetCrackCode();
    }
    return DeliverRecord(code, buffer);
}

// Records are stored back to back. With count 3 and a record size of 100, the second goes at
// offset 100; if the third move fails, bytes 100 to 299 are zeroed and count becomes 1. A negative
// count reads nothing.
TErrorCode TDataCursor::ReadRecordBlock(std::int32_t& count, std::span<std::uint8_t> buffer) {
    count = std::max(count, 0);
    if (count > 0 && buffer.empty()) throw std::invalid_argument("no buffer for the records");
    CheckBuffer(buffer, count);
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    std::int32_t read = 0;
    TErrorCode code = STRATA_NONE;
    // The code assigned in the condition keeps the failure that stopped the loop; reaching count
    // leaves it STRATA_NONE.
    while (read < count && (code = MoveNext()) == STRATA_NONE) {
        DeliverRecord(code, buffer.subspan(static_cast<std::size_t>(read) * Format.GetRecordSize(), Format.GetRecordSize()));
        ++read;
    }
    if (code != STRATA_NONE) {
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(read) * Format.GetRecordSize(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(count) * Format.GetRecordSize(), std::uint8_t{0});
        count = read;
    }
    return code;
}

void TDataCursor::SetToRecordNumber(std::int32_t logicalNumber) {
    TCursorReadScope scope(*this);
    CheckForChangeDetection();
    Order->GotoLogicalRecordNumber(logicalNumber);
    RefreshCurrentRecord(true);
}

// A cursor without a current-record object yields an empty span rather than failing.
std::span<const std::uint8_t> TDataCursor::GetCurrentRecordBuffer() const {
    if (!CurrentRecord) return {};
    return CurrentRecord->GetRecordBufferPtr();
}

// --- Moving and reading ---

TErrorCode TDataCursor::MoveNext() {
    // While AtBOF the cursor already stands on the first visible record, so Skip(1) would pass
    // over it; GotoFirst reads it instead.
    if (Position.AtBOF)
        Order->GotoFirst();
    else
        Order->Skip(1);
    return ReadMovedTo(true);
}

TErrorCode TDataCursor::MovePrior() {
    if (Position.AtEOF)
        Order->GotoLast();
    else
        Order->Skip(-1);
    return ReadMovedTo(false);
}

// Only the flag on the side of the move is checked: a forward move that ends AtEOF reports
// STRATA_EOF without reading a record.
TErrorCode TDataCursor::ReadMovedTo(bool forward) {
    const TErrorCode ranOut = forward ? STRATA_EOF : STRATA_BOF;
    bool& crack = forward ? Position.AtEOF : Position.AtBOF;
    if (crack) return ranOut;
    TBookmark reached;  // only its GetBookmarkSize bytes are written and compared
    GetBookmark(reached);
    const std::uint32_t absorbed = AbsorbedChanges;
    RefreshCurrentRecord(forward);
    // Both flags set means the move left nothing visible.
    if (Position.AtBOF && Position.AtEOF) return ranOut;
    // Only absorbing a change found while reading can move the cursor.
    if (AbsorbedChanges == absorbed) return STRATA_NONE;
    // The record reached was gone and nothing followed it: the cursor fell back behind it.
    const int moved = CompareBookmarks(GetCurrentBookmark(), reached);
    // For a forward read, a current bookmark before the one reached (moved < 0) means the reached
    // record was gone and the cursor fell back. The move then counts as running off the end: AtEOF
    // is set and STRATA_EOF is returned.
    if (forward ? moved < 0 : moved > 0) {
        crack = true;
        return ranOut;
    }
    return STRATA_NONE;
}

// Slot 0 means there is no record to read: the image is zeroed and numbered 0. A failed fetch
// loops back to read the slot again, because the re-positioning may have changed it.
void TDataCursor::RefreshCurrentRecord(bool forward) {
    for (;;) {
        const std::int32_t recordNumber = GetPhysicalRecordNumber();
        if (recordNumber == 0) {
            std::span<std::uint8_t> bytes = CurrentRecord->GetRecordBufferPtr();
            std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
            CurrentRecord->SetRecordNumber(0);
            return;
        }
        FileReads.Forward = forward;
        TPinnedRecord fetched;
        // A failed fetch found the table changed and re-positioned the cursor: fetch again.
        if (Table->GetRecord(FileReads, recordNumber, fetched, forward, true, true)) {
            // After the copy, the use count and modified flag are cleared, so the image reads as
            // freshly fetched.
            CurrentRecord->Copy(*fetched);
            CurrentRecord->ClearUseCount();
            CurrentRecord->SetModified(false);
            return;
        }
    }
}

// Both flags are tested first, because no position sets AtBOF and AtEOF together.
TErrorCode TDataCursor::GetCrackCode() const {
    if (Position.AtBOF && Position.AtEOF) return STRATA_NOCURRREC;
    if (Position.AtBOF) return STRATA_BOF;
    if (Position.AtEOF) return STRATA_EOF;
    return STRATA_NONE;
}

// An empty buffer asks only for the code. Otherwise only the first RecordSize bytes are written,
// whether they are copied or zeroed.
TErrorCode TDataCursor::DeliverRecord(TErrorCode code, std::span<std::uint8_t> buffer) const {
    if (buffer.empty()) return code;
    const std::span<std::uint8_t> record = buffer.first(Format.GetRecordSize());
    if (code == STRATA_NONE)
        std::copy_n(CurrentRecord->GetRecordBufferPtr().begin(), Format.GetRecordSize(), record.begin());
    else
        std::fill(record.begin(), record.end(), std::uint8_t{0});
    return code;
}

// The size is computed in 64 bits so that a large count cannot overflow. Three records of size 100
// need 300 bytes, and an empty buffer passes.
void TDataCursor::CheckBuffer(std::span<std::uint8_t> buffer, std::int64_t records) const {
    if (!buffer.empty() && static_cast<std::int64_t>(buffer.size()) < records * Format.GetRecordSize())
        throw std::invalid_argument("record buffer smaller than the records it is to hold");
}

// --- Record numbers and counts ---

std::int32_t TDataCursor::GetRecordNumber() const { return Order->GetRecordNumber(); }

std::int32_t TDataCursor::GetPhysicalRecordNumber() const { return Order->GetPhysicalRecordNumber(); }

std::int32_t TDataCursor::GetRecordCount() const { return Order->GetRecordCount(); }

// A closed cursor has no table and counts 0.
std::int32_t TDataCursor::GetActualRecordCount() const {
    return Table == nullptr ? 0 : Table->GetIndexFile().GetActualRecordCount();
}

}  // namespace strata
