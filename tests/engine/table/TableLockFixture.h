// Common ground of the lock and change-detection tests: one table with BLOB fields (the
// address book's), opened by table objects of two sessions of this process (their locks
// conflict as those of two processes do), short application lock retries, and the retry
// pauses recorded instead of slept.
#pragma once

#include "engine/files/FileLockRegions.h"
#include "engine/table/DataTable.h"
#include "platform/SystemCalls.h"
#include "support/FileLayer.h"
#include "tests/engine/record/DataFileFixture.h"

#include <fcntl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace strata::testing_table {

// Installed for its lifetime: every pause of a retry loop is counted instead of slept, and
// every OS write-lock attempt is counted by the offset it starts at.
class TPauseRecorder : public platform::SystemCalls {
public:
    TPauseRecorder() : installed_(*this) {}

    void Sleep(std::uint32_t milliseconds) override {
        std::lock_guard guard(section_);
        ++pauses_[milliseconds];
    }
    int Lock(int fd, int command, struct flock* lock) override {
        if (command == F_OFD_SETLK && lock->l_type == F_WRLCK) {
            std::lock_guard guard(section_);
            ++lockAttempts_[lock->l_start];
        }
        return SystemCalls::Lock(fd, command, lock);
    }

    // How many pauses of that many milliseconds were asked for, and of any length.
    int Pauses(std::uint32_t milliseconds) const {
        std::lock_guard guard(section_);
        const auto found = pauses_.find(milliseconds);
        return found == pauses_.end() ? 0 : found->second;
    }
    int AllPauses() const {
        std::lock_guard guard(section_);
        int all = 0;
        for (const auto& [length, count] : pauses_) all += count;
        return all;
    }
    int LockAttempts(std::int64_t offset) const {
        std::lock_guard guard(section_);
        const auto found = lockAttempts_.find(offset);
        return found == lockAttempts_.end() ? 0 : found->second;
    }
    void Reset() {
        std::lock_guard guard(section_);
        pauses_.clear();
        lockAttempts_.clear();
    }

private:
    mutable std::mutex section_;
    std::map<std::uint32_t, int> pauses_;
    std::map<std::int64_t, int> lockAttempts_;
    platform::ScopedSystemCalls installed_;  // last: uninstalled before the counts go
};

// A locked range as (offset, length).
using TRange = std::pair<std::int64_t, std::int64_t>;

inline std::set<TRange> LockedRanges(const TFileHandler& file) {
    std::set<TRange> ranges;
    if (file.GetFile() == nullptr) return ranges;
    for (const TLockRecord& lock : file.GetFile()->GetLockedRanges()) ranges.insert({lock.StartPos, lock.Length});
    return ranges;
}

inline TTableDefinition FriendsTableDefinition() {
    TTableDefinition definition;
    definition.FieldDefinitions = FriendsDefinitions();
    return definition;
}

class TableLockTest : public DataFileTest {
protected:
    // Application locks: the first try and 3 retries, 7 ms apart.
    static constexpr std::uint8_t TestLockRetries = 3;
    static constexpr std::uint16_t TestLockWait = 7;

    TableLockTest() {
        for (TSessionSettings* settings : {&settingsA, &settingsB}) {
            settings->LockRetries = TestLockRetries;
            settings->LockWait = TestLockWait;
        }
        TDataTable creator(settingsA, dir.Path(), "base");
        creator.SetExclusive(true);
        creator.CreateTable(FriendsTableDefinition());
        creator.CloseTable(false);
    }

    void TearDown() override {
        for (auto* table : {&a, &b}) {
            if (*table != nullptr) {
                EXPECT_NO_THROW((*table)->CheckInvariants());
            }
        }
        a.reset();
        b.reset();
    }

    std::unique_ptr<TDataTable> Opened(TSessionSettings& settings, bool exclusive = false) {
        auto table = std::make_unique<TDataTable>(settings, dir.Path(), "base");
        table->SetExclusive(exclusive);
        table->OpenTable();
        return table;
    }
    void OpenBoth() {
        a = Opened(settingsA);
        b = Opened(settingsB);
    }

    // Appends a record whose field bytes are all `value`, as every change ends.
    static std::int32_t Append(TDataTable& table, std::uint8_t value) {
        TRecordCursor cursor;
        TPinnedRecord record;
        EXPECT_TRUE(table.GetNextFreeRecord(cursor, record));
        record->Initialize(true);
        record->CopyRecordBuffer(std::vector<std::uint8_t>(record->GetRecordSize(), value));
        const std::int32_t number = record->GetRecordNumber();
        record.Release();
        table.FlushAfterWrite(false);
        return number;
    }

    // The last field byte of the record, fetched through `cursor`; -1 when the fetch was
    // refused because the table changed.
    static int LastByte(TDataTable& table, std::int32_t recordNumber, TRecordCursor& cursor) {
        TPinnedRecord record;
        if (!table.GetRecord(cursor, recordNumber, record, true, false, false)) return -1;
        return record->GetRecordBufferPtr().back();
    }

    std::set<TRange> DataLocks() const { return LockedRanges(probe()->GetDataFile()); }
    std::set<TRange> IndexLocks() const { return LockedRanges(probe()->GetIndexFile()); }
    std::set<TRange> BlobLocks() const { return LockedRanges(probe()->GetBlobFile()); }
    bool NothingLocked() const { return DataLocks().empty() && IndexLocks().empty() && BlobLocks().empty(); }

    TPauseRecorder pauses;
    TSessionSettings settingsA;
    TSessionSettings settingsB;
    std::unique_ptr<TDataTable> a;
    std::unique_ptr<TDataTable> b;
    // A table object whose open files the lock lists are read through (both share them).
    TDataTable* probe() const { return a != nullptr && a->GetIsOpen() ? a.get() : b.get(); }
};

}  // namespace strata::testing_table
