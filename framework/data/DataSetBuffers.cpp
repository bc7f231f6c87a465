// TDataSet: the ring of record buffers and moving through the records.
//
// The window buffers_[0 .. recordCount_-1] always holds consecutive records. Reading on past
// its last record puts the new record into the spare buffer and, when the window is full, lets
// the first record go (the records move up one place); reading back before its first record
// puts the new record in front (they move down one place) and, when full, lets the last go.
// Links hear how far the records moved (deDataSetScroll's Distance) so they can keep showing
// the same ones.
#include "framework/data/DataSet.h"

#include "framework/data/DataSource.h"
#include "framework/data/DatabaseError.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace framework {

// --- The buffers ---

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    int count = 1;
    for (const TDataSource* source : dataSources_) count = std::max(count, source->GetMaxBufferCount());
    // Refilling happens only when the window grows while browsing records, because the added
    // buffers hold no records yet.
    bool refill = count > bufferCount_ && recordCount_ > 0 && state_ == dsBrowse;
    SetBufferCount(count);
    if (!refill) return;
    // Reading forward first, then backward, fills any room left once the end of the data is
    // reached; e.g. 3 records near the end growing to 5 buffers, with 1 record after them, takes 1
    // next and then 1 prior.
    GetNextRecords();
    GetPriorRecords();
}

void TDataSet::SetBufferCount(int count) {
    if (count == bufferCount_) return;
    // Shrinking: records leave the window from the end away from the active one.
    while (recordCount_ > count) {
        // With the active record past the front, the front record is rotated to the last place and
        // dropped, and the active index follows it down; otherwise the last record goes, so the
        // active record stays in the window.
        if (activeRecord_ > 0) {
            MoveBuffer(0, recordCount_ - 1);
            --activeRecord_;
        }
        --recordCount_;
        // MoveBuffer has already moved currentRecord_ with its buffer; if that buffer was just
        // dropped, the cursor stands on no window record.
        if (currentRecord_ >= recordCount_) currentRecord_ = -1;
    }
    // buffers_[count + 1 ..] hold no record now (recordCount_ <= count): free or add there.
    std::size_t size = count > 0 ? static_cast<std::size_t>(count) + 1 : 0;
    while (buffers_.size() > size) {
        FreeRecordBuffer(buffers_.back());
        buffers_.pop_back();
    }
    while (buffers_.size() < size) buffers_.push_back(AllocRecordBuffer());
    bufferCount_ = count;
    if (count == 0) ClearBuffers();
}

void TDataSet::ClearBuffers() {
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

void TDataSet::ActivateBuffers() {
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

// Rotates the buffer at from to position to, shifting the ones between by one place, and keeps
// currentRecord_ on the same buffer; e.g. from 0 to 2 turns [A,B,C] into [B,C,A], and a
// currentRecord_ of 1 (B) becomes 0.
void TDataSet::MoveBuffer(int from, int to) {
    if (from == to) return;
    TRecordBuffer moved = buffers_[from];
    if (from < to) {
        std::move(buffers_.begin() + from + 1, buffers_.begin() + to + 1, buffers_.begin() + from);
    } else {
        std::move_backward(buffers_.begin() + to, buffers_.begin() + from, buffers_.begin() + from + 1);
    }
    buffers_[to] = moved;
    if (currentRecord_ == from) {
        currentRecord_ = to;
    } else if (from < to && currentRecord_ > from && currentRecord_ <= to) {
        --currentRecord_;
    } else if (to < from && currentRecord_ >= to && currentRecord_ < from) {
        ++currentRecord_;
    }
}

void TDataSet::SetCurrentRecord(int index) {
    if (currentRecord_ == index) return;
    TRecordBuffer buffer = buffers_[index];
    // The buffer's bookmark flag picks the cursor move: a buffer marked before the first or after
    // the last record sends the cursor to that end.
    switch (GetBookmarkFlag(buffer)) {
        case bfCurrent:
        case bfInserted:
            InternalSetToRecord(buffer);
            break;
        case bfBOF:
            InternalFirst();
            break;
        case bfEOF:
            InternalLast();
            break;
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

void TDataSet::SetActiveRecord(int index) {
    // Index 0 is accepted even with no records; any other index outside the window is ignored
    // without error.
    if (index >= 0 && index < std::max(recordCount_, 1)) activeRecord_ = index;
}

bool TDataSet::ReadIntoSpare(TGetMode mode) {
    TGetResult result;
    try {
        // buffers_[recordCount_] is the slot just past the window, which exists because the window
        // holds at most bufferCount_ records.
        result = GetRecord(buffers_[recordCount_], mode, true);
    } catch (...) {
        // A failed read leaves the cursor's position unknown, so it is marked changed before the
        // error goes on.
        CursorPosChanged();
        throw;
    }
    // The cursor ran past an end: it stands on none of the window's records now.
    if (result != grOK) CursorPosChanged();
    return result == grOK;
}

bool TDataSet::GetNextRecord() {
    // Putting the cursor on the window's last record makes gmNext read the one after it.
    if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
    if (!ReadIntoSpare(gmNext)) return false;
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
        ++recordCount_;
    } else {
        // The read record already sits at index recordCount_, so rotating the first buffer there
        // makes it the new spare; e.g. [A,B,C | D] becomes [B,C,D | A].
        MoveBuffer(0, recordCount_);
    }
    currentRecord_ = recordCount_ - 1;
    return true;
}

bool TDataSet::GetPriorRecord() {
    if (recordCount_ > 0) SetCurrentRecord(0);
    if (!ReadIntoSpare(gmPrior)) return false;
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else {
        // With a full window the last record's buffer becomes the spare, e.g. [A,B,C | Z] becomes
        // [Z,A,B | C]; the callers adjust the active index.
        MoveBuffer(recordCount_, 0);
        if (recordCount_ < bufferCount_) ++recordCount_;
    }
    currentRecord_ = 0;
    return true;
}

int TDataSet::GetNextRecords() {
    int read = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++read;
    return read;
}

int TDataSet::GetPriorRecords() {
    int read = 0;
    while (recordCount_ < bufferCount_) {
        bool hadRecords = recordCount_ > 0;
        if (!GetPriorRecord()) break;
        // The records moved down one place under the active one.
        if (hadRecords) ++activeRecord_;
        ++read;
    }
    return read;
}

void TDataSet::Resync(TResyncModes mode) {
    // Reading into the spare keeps the old window intact until it is known where the cursor
    // stands.
    TRecordBuffer spare = buffers_[recordCount_];
    if (mode & rmExact) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(std::string(SBookmarkNotFound));
    } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    // rmCenter puts the record mid-window, e.g. 5 buffers leave 2 records before it; otherwise the
    // active record keeps its place.
    int before = (mode & rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    // The spare becomes the only record, at index 0; the old buffers behind it are reused by the
    // reads that follow.
    MoveBuffer(recordCount_, 0);
    ActivateBuffers();
    try {
        // Each record read in front pushes the found one down a place, so the active index follows
        // it.
        while (before > 0 && GetPriorRecord()) {
            ++activeRecord_;
            --before;
        }
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    DataEvent(deDataSetChange);
}

// --- Moving ---

void TDataSet::First() { MoveToEnd(true); }

void TDataSet::Last() { MoveToEnd(false); }

void TDataSet::MoveToEnd(bool first) {
    CheckBrowseMode();
    DoBeforeScroll();
    // Both end flags start set and the first record read clears them through ActivateBuffers, so
    // an empty dataset stays at both ends.
    ClearBuffers();
    // However the reading ends, the window is at that end and the controls hear of it.
    auto atEnd = [&] {
        (first ? bof_ : eof_) = true;
        DataEvent(deDataSetChange);
    };
    try {
        if (first) {
            InternalFirst();
            GetNextRecords();
        } else {
            InternalLast();
            GetPriorRecords();
        }
    } catch (...) {
        atEnd();
        throw;
    }
    atEnd();
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    // Returns 0 for distance 0, for forward moves at the end and for backward moves at the start.
    if ((distance <= 0 || eof_) && (distance >= 0 || bof_)) return 0;
    DoBeforeScroll();
    bof_ = false;
    eof_ = false;
    int moved = 0;
    int scrolled = 0;
    auto tell = [&] { DataEvent(deDataSetScroll, {.Distance = scrolled}); };
    try {
        for (; distance > 0; --distance, ++moved) {
            if (activeRecord_ < recordCount_ - 1) {
                ++activeRecord_;
                continue;
            }
            // Fullness is taken before the read, because GetNextRecord grows the window when there
            // is room.
            bool full = recordCount_ == bufferCount_;
            if (!GetNextRecord()) {
                eof_ = true;
                break;
            }
            // A full window dropped its first record, so the records moved up and the active
            // index, still last, holds the new one; a growing window keeps the records in place.
            if (full) {
                --scrolled;
            } else {
                ++activeRecord_;
            }
        }
        for (; distance < 0; ++distance, ++moved) {
            if (activeRecord_ > 0) {
                --activeRecord_;
                continue;
            }
            // GetPriorRecord always puts the new record at index 0, so each step moves the records
            // down one place while the active index stays 0.
            if (!GetPriorRecord()) {
                bof_ = true;
                break;
            }
            ++scrolled;
        }
    } catch (...) {
        tell();
        throw;
    }
    // E.g. with 3 full buffers and the active record last, MoveBy(2) reads two records and links
    // get Distance -2.
    tell();
    DoAfterScroll();
    // moved counts steps taken, positive in both directions, and falls short of distance when an
    // end is reached.
    return moved;
}

void TDataSet::SetRecNo(int) {}

void TDataSet::Refresh() {
    CheckBrowseMode();
    // Putting the cursor on the active record first lets Resync(0) find it again, or its neighbour
    // if it is gone, at the same window position.
    UpdateCursorPos();
    InternalRefresh();
    Resync(0);
}

// --- Bookmarks ---

TBookmark TDataSet::GetBookmark() const {
    // An empty bookmark means none: no records, an insert in progress, or an active buffer not
    // holding a current record.
    if (IsEmpty() || state_ == dsInsert) return {};
    TRecordBuffer buffer = ActiveBuffer();
    if (GetBookmarkFlag(buffer) != bfCurrent) return {};
    return GetBookmarkData(buffer);
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    // The bookmarked record must exist and is shown in the middle of the window.
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) { return 0; }

// --- Checks ---

void TDataSet::CheckInvariants() const {
    auto fail = [](const std::string& what) { throw std::logic_error("TDataSet: " + what); };
    if (!GetActive() && !IsCursorOpen()) {
        if (!buffers_.empty()) fail("a closed dataset holds buffers");
        return;
    }
    if (buffers_.size() != static_cast<std::size_t>(bufferCount_) + 1) fail("buffers do not match the buffer count");
    if (std::set<TRecordBuffer>(buffers_.begin(), buffers_.end()).size() != buffers_.size()) fail("a buffer is held twice");
    if (recordCount_ < 0 || recordCount_ > bufferCount_) fail("more records than buffers");
    // Index 0 is allowed with no records, as SetActiveRecord allows; currentRecord_ -1 means the
    // cursor is on none of the window's records.
    if (activeRecord_ < 0 || activeRecord_ >= std::max(recordCount_, 1)) fail("the active record is outside the window");
    if (currentRecord_ < -1 || currentRecord_ >= std::max(recordCount_, 1)) fail("the cursor's record is outside the window");
    if (recordCount_ == 0 && state_ == dsBrowse && !(bof_ && eof_)) fail("an empty dataset is not at both ends");
    if (tempStateDepth_ != 0) fail("a temporary state was not left");
}

}  // namespace framework
