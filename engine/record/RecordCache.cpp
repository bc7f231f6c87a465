// TDataFile: the record cache, its reads with read-ahead and its write-back in runs.
#include "engine/files/UnitRuns.h"
#include "engine/format/RecordLayout.h"
#include "engine/record/DataFile.h"
#include "platform/OS.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace strata {

namespace {

// Where the record numbered so stands, or would stand, in the sorted list.
std::ptrdiff_t SortedPosition(const std::vector<std::int32_t>& recordNumbers, std::int32_t recordNumber) {
    return std::lower_bound(recordNumbers.begin(), recordNumbers.end(), recordNumber) - recordNumbers.begin();
}

// Cursors mostly come back to a record they just used, so these are looked at before searching.
constexpr int NewestRecordsChecked = 4;

[[noreturn]] void Broken(const std::string& what) { throw std::logic_error("TDataFile record cache: " + what); }

}  // namespace

std::size_t TDataFile::GetRecordCacheCapacity() const {
    const std::size_t normal =
        Header.RecordSize == 0
            ? MaxRecordCacheCapacity
            : std::min(static_cast<std::size_t>(RecordCacheBytes / Header.RecordSize), MaxRecordCacheCapacity);
    // Records above RecordCacheBytes still need one buffer.
    return std::max<std::size_t>(normal, 1) + RecordCacheExtra;
}

std::int32_t TDataFile::GetRecordReadAheadUnit() const {
    if (Header.RecordSize == 0) return 1;
    return std::max<std::int32_t>(static_cast<std::int32_t>(RecordReadAheadBytes / Header.RecordSize), 1);
}

// --- Getting and returning records ---

bool TDataFile::GetRecord(TRecordCursor& cursor, std::int32_t recordNumber, TPinnedRecord& record, bool forward,
                          bool cursorReadAhead, bool readAhead) {
    record.Release();
    if (recordNumber <= 0) RaiseTableError(STRATA_FILECORRUPT);

    if (recordNumber == Header.NextPhysicalRecordNumber) {
        CheckAppendLimits(Header.FieldCount, Header.RecordSize, recordNumber,
                          {.Database = Owner.GetDirectoryPath(), .Table = Owner.GetTableName()});
        std::unique_ptr<TRecord> buffer = ObtainRecordBuffer(true);
        buffer->SetRecordNumber(recordNumber);
        // The slot is not in the file yet: even a buffer left all zero must be written, or
        // the file would end before the slots its header counts.
        buffer->SetModified(true);
        TRecord& appended = InsertCachedRecord(std::move(buffer));
        appended.IncUseCount();
        record = TPinnedRecord(*this, appended);
        ++Statistics.Hits;
        Header.NextPhysicalRecordNumber = recordNumber + 1;
        MarkHeaderModified();
        return true;
    }

    if (TRecord* cached = FindCachedRecord(recordNumber)) {
        MruUnlink(*cached);
        MruPushFront(*cached);
        cached->IncUseCount();
        record = TPinnedRecord(*this, *cached);
        ++Statistics.Hits;
        return true;
    }

    if (cursor.ReadLockForRecordRead()) return false;
    // The lock may have brought in another session's header.
    if (recordNumber >= Header.NextPhysicalRecordNumber) RaiseTableError(STRATA_FILECORRUPT);
    std::int32_t count = 1;
    if (readAhead) {
        // The cache's own read-ahead always runs forward.
        if (!cursorReadAhead) forward = true;
        count = cursorReadAhead ? std::clamp(cursor.GetRecordReadAheadCount(), 1, GetRecordReadAheadUnit())
                                : GetRecordReadAheadUnit();
        // Never past the last slot or before the first.
        count = std::min(count, forward ? Header.NextPhysicalRecordNumber - recordNumber : recordNumber);
    }
    ReadRecordBuffers(recordNumber, count, forward);

    TRecord* read = FindCachedRecord(recordNumber);
    if (read == nullptr) RaiseTableError(STRATA_FILECORRUPT);
    read->IncUseCount();
    record = TPinnedRecord(*this, *read);
    return true;
}

void TDataFile::PutRecord(TRecord& record) {
    record.DecUseCount();
    if (record.GetUseCount() > 0 || record.Cached) return;
    const auto detached =
        std::find_if(DetachedRecords.begin(), DetachedRecords.end(),
                     [&record](const std::unique_ptr<TRecord>& held) { return held.get() == &record; });
    if (detached == DetachedRecords.end()) return;
    std::unique_ptr<TRecord> released = std::move(*detached);
    DetachedRecords.erase(detached);
    ReturnToPool(std::move(released));
}

void TDataFile::ReadRecordBuffers(std::int32_t recordNumber, std::int32_t count, bool forward) {
    ++Statistics.Misses;
    const std::int32_t first = forward ? recordNumber : recordNumber - count + 1;
    const std::int64_t size = std::int64_t{count} * Header.RecordSize;
    ReadBuffer.Resize(size);
    // Records this table appended but has not written yet lie past the file's end.
    const bool allowShort = (GetExclusive() || Owner.GetInTransaction()) && Owner.GetWrittenSinceOpen();
    const std::int64_t read =
        ReadAt(GetRecordSlotOffset(Header.FieldCount, Header.RecordSize, first), ReadBuffer.Data(), size, allowShort);
    ++Statistics.Reads;

    const std::int32_t complete = static_cast<std::int32_t>(read / Header.RecordSize);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(ReadBuffer.Data());
    // The wanted record comes last, so that taking a buffer for another cannot evict it.
    const std::int32_t step = forward ? -1 : 1;
    for (std::int32_t number = forward ? first + count - 1 : first;; number += step) {
        const std::int32_t index = number - first;
        if (index < complete) {
            const std::uint8_t* slot = bytes + std::int64_t{index} * Header.RecordSize;
            if (TRecord* cached = FindCachedRecord(number)) {
                if (!cached->GetModified() && cached->GetUseCount() == 0) cached->Read(slot);
            } else {
                std::unique_ptr<TRecord> buffer = ObtainRecordBuffer(false);
                buffer->SetRecordNumber(number);
                buffer->Read(slot);
                InsertCachedRecord(std::move(buffer));
            }
        }
        if (number == recordNumber) break;
    }
}

// --- The cache ---

TRecord* TDataFile::FindCachedRecord(std::int32_t recordNumber) {
    int checked = 0;
    for (TRecord* newest = MruNewest; newest != nullptr && checked < NewestRecordsChecked;
         newest = newest->MruOlder, ++checked)
        if (newest->GetRecordNumber() == recordNumber) return newest;
    const std::ptrdiff_t found = SortedPosition(CachedRecordNumbers, recordNumber);
    const bool cached = found < static_cast<std::ptrdiff_t>(CachedRecordNumbers.size()) &&
                        CachedRecordNumbers[found] == recordNumber;
    return cached ? CachedRecords.Records[found] : nullptr;
}

std::unique_ptr<TRecord> TDataFile::ObtainRecordBuffer(bool zeroed) {
    std::unique_ptr<TRecord> record;
    if (CachedRecords.Records.size() >= GetRecordCacheCapacity()) {
        record = TakeReusableRecord();
        if (record == nullptr && Owner.PrepareFlushToMakeRoom() && FlushRecordBuffers()) record = TakeReusableRecord();
        if (record == nullptr) RecordCacheExtra += RecordCacheGrowth;
    }
    if (record == nullptr) return RecordStack.GetNewInstance();
    if (zeroed) record->Initialize(false);
    return record;
}

std::unique_ptr<TRecord> TDataFile::TakeReusableRecord() {
    TRecord* victim = MruOldest;
    while (victim != nullptr && (victim->GetModified() || victim->GetUseCount() > 0)) victim = victim->MruNewer;
    if (victim == nullptr) return nullptr;
    MruUnlink(*victim);
    const std::ptrdiff_t found = SortedPosition(CachedRecordNumbers, victim->GetRecordNumber());
    std::vector<TRecord*>& records = CachedRecords.Records;
    if (found >= static_cast<std::ptrdiff_t>(records.size()) || records[found] != victim) Broken("lists differ");
    records.erase(records.begin() + found);
    CachedRecordNumbers.erase(CachedRecordNumbers.begin() + found);
    victim->Cached = false;
    return std::unique_ptr<TRecord>(victim);
}

TRecord& TDataFile::InsertCachedRecord(std::unique_ptr<TRecord> record) {
    TRecord& inserted = *record;
    const std::ptrdiff_t position = SortedPosition(CachedRecordNumbers, inserted.GetRecordNumber());
    if (position < static_cast<std::ptrdiff_t>(CachedRecordNumbers.size()) &&
        CachedRecordNumbers[position] == inserted.GetRecordNumber())
        RaiseTableError(STRATA_FILECORRUPT);
    std::vector<TRecord*>& records = CachedRecords.Records;
    // The buffer changes hands only once both lists have room for it: a failed allocation
    // leaves it with `record`, which frees it.
    records.insert(records.begin() + position, nullptr);
    try {
        CachedRecordNumbers.insert(CachedRecordNumbers.begin() + position, inserted.GetRecordNumber());
    } catch (...) {
        records.erase(records.begin() + position);
        throw;
    }
    records[position] = record.release();
    MruPushFront(inserted);
    inserted.Cached = true;
    return inserted;
}

void TDataFile::MruUnlink(TRecord& record) {
    (record.MruNewer != nullptr ? record.MruNewer->MruOlder : MruNewest) = record.MruOlder;
    (record.MruOlder != nullptr ? record.MruOlder->MruNewer : MruOldest) = record.MruNewer;
    record.MruNewer = nullptr;
    record.MruOlder = nullptr;
}

void TDataFile::MruPushFront(TRecord& record) {
    record.MruNewer = nullptr;
    record.MruOlder = MruNewest;
    (MruNewest != nullptr ? MruNewest->MruNewer : MruOldest) = &record;
    MruNewest = &record;
}

TDataFile::TCachedRecords::~TCachedRecords() {
    // The data file returns every buffer when it closes; any left are freed here.
    for (TRecord* record : Records) delete record;
}

void TDataFile::ReturnToPool(std::unique_ptr<TRecord> record) {
    record->Cached = false;
    record->MruNewer = nullptr;
    record->MruOlder = nullptr;
    RecordStack.ReturnInstance(std::move(record));
}

void TDataFile::FreeRecordBuffers() {
    for (TRecord*& held : CachedRecords.Records) {
        std::unique_ptr<TRecord> record(std::exchange(held, nullptr));
        record->Cached = false;
        record->MruNewer = nullptr;
        record->MruOlder = nullptr;
        if (record->GetUseCount() > 0)
            DetachedRecords.push_back(std::move(record));
        else
            ReturnToPool(std::move(record));
    }
    CachedRecords.Records.clear();
    CachedRecordNumbers.clear();
    MruNewest = nullptr;
    MruOldest = nullptr;
    RecordCacheExtra = 0;
}

void TDataFile::AdjustRecordBuffers() {
    RecordCacheExtra = 0;
    bool flushed = false;
    while (CachedRecords.Records.size() > GetRecordCacheCapacity()) {
        std::unique_ptr<TRecord> record = TakeReusableRecord();
        if (record == nullptr && !flushed) {
            flushed = true;
            if (FlushRecordBuffers()) continue;
        }
        if (record == nullptr) break;
        ReturnToPool(std::move(record));
    }
    const std::size_t held = CachedRecords.Records.size();
    RecordCacheExtra = held - std::min(held, GetRecordCacheCapacity());
}

// --- Flushing ---

bool TDataFile::FlushRecordBuffers() {
    std::vector<TRecord*> dirty;
    for (TRecord* record : CachedRecords.Records)
        if (record->GetModified() && record->GetUseCount() == 0) dirty.push_back(record);
    if (dirty.empty()) return false;
    // The sorted list keeps them in record-number order; each maximal run is one write.
    ForEachUnitRun(
        dirty, std::numeric_limits<std::size_t>::max(), [](const TRecord& record) { return record.GetRecordNumber(); },
        [this](const std::vector<TRecord*>& run) { WriteRecordRun(run); });
    return true;
}

void TDataFile::WriteRecordRun(const std::vector<TRecord*>& run) {
    WriteUnitRun(*this, WriteBuffer, run, Header.RecordSize,
                 GetRecordSlotOffset(Header.FieldCount, Header.RecordSize, run.front()->GetRecordNumber()));
    ++Statistics.Writes;
    Owner.MarkWritten();
    FlushWhenForced();
}

// --- Invariants ---

void TDataFile::CheckRecordCache() const {
    const std::vector<TRecord*>& records = CachedRecords.Records;
    if (records.size() > GetRecordCacheCapacity()) Broken("more buffers than its capacity");
    if (CachedRecordNumbers.size() != records.size()) Broken("record numbers differ from the buffers");
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TRecord& record = *records[i];
        if (CachedRecordNumbers[i] != record.GetRecordNumber()) Broken("record numbers differ from the buffers");
        if (i > 0 && CachedRecordNumbers[i - 1] >= record.GetRecordNumber()) Broken("not sorted");
        if (record.GetRecordNumber() <= 0 || record.GetRecordNumber() >= Header.NextPhysicalRecordNumber)
            Broken("a buffer outside the file");
        if (!record.Cached) Broken("a listed buffer not marked cached");
        record.CheckInvariants();
    }
    std::size_t listed = 0;
    for (const TRecord* record = MruNewest; record != nullptr; record = record->MruOlder) {
        if (++listed > records.size()) Broken("MRU list longer than the sorted list");
        if (record->MruOlder == nullptr ? MruOldest != record : record->MruOlder->MruNewer != record)
            Broken("MRU links");
        if (!record->Cached) Broken("MRU list holds an uncached buffer");
    }
    if (listed != records.size()) Broken("MRU list and sorted list differ");
    for (const std::unique_ptr<TRecord>& record : DetachedRecords)
        if (record->Cached || record->GetUseCount() <= 0) Broken("a detached buffer that is cached or not held");
}

}  // namespace strata
