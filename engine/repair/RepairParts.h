// The steps of a table's repair (TableRepair.h) and what they hand each other.
#pragma once

#include "engine/blob/BlobFile.h"
#include "engine/table/DataTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace strata {

// The lines of the changes made, in the order they were made.
class TRepairLog {
public:
    void Add(std::string line) { Lines.push_back(std::move(line)); }
    std::vector<std::string> Take() { return std::move(Lines); }

private:
    std::vector<std::string> Lines;
};

// Copies the table's files that exist into the folder (made when missing), each flushed to
// disk before the repair changes anything. ERepairRefused when the data file is missing or
// the folder holds a file of the table already.
void CopyTableFiles(const std::string& directoryPath, const std::string& tableName, const std::string& backupPath);

// The table held exclusively for its repair. An index file that cannot be opened, or whose
// definitions are damaged, is set aside and made anew (IndexLost); a missing BLOB file is made
// anew, empty. Until Keep, the destructor closes the table without writing and puts back any
// index file set aside, and removes any file made.
class TRepairOpening {
public:
    TRepairOpening(const TSessionSettings& settings, const std::string& directoryPath, const std::string& tableName,
                   TRepairLog& log);
    TRepairOpening(const TRepairOpening&) = delete;
    TRepairOpening& operator=(const TRepairOpening&) = delete;
    ~TRepairOpening();

    TDataTable& Table() { return *Opened; }
    // Whether the table's index definitions are gone (the index file was missing or had to
    // be made anew): its indexes are rebuilt with none but the record-status index.
    bool IndexLost() const { return Lost; }
    // The repair is past refusing: what was set aside goes, and Close writes.
    void Keep();
    // Writes every change, flushed to disk, and closes the table.
    void Close();

private:
    void Open();
    void OpenWithSoundIndexDefinitions();
    // A BLOB file the data header calls for but that is missing or shorter than its header,
    // made anew and empty (a short one set aside).
    void MakeMissingBlobFile();
    // Closes without writing and puts the index file back as it was found.
    void PutBack() noexcept;
    void CloseQuietly() noexcept;
    bool IndexDefinitionsSound();
    void SetIndexFileAside(const std::string& reason);

    const TSessionSettings& Settings;
    std::string DirectoryPath;
    std::string TableName;
    TRepairLog& Log;
    std::unique_ptr<TDataTable> Opened;
    std::string IndexPath;
    std::string AsidePath;
    std::string BlobPath;
    std::string BlobAsidePath;
    bool IndexExisted = false;
    bool BlobMade = false;
    bool Lost = false;
    bool Kept = false;
};

// What the walk of the slots learned, for the later steps.
struct TSlotState {
    std::int32_t Slots = 0;
    // By slot number (index 0 unused).
    std::vector<bool> Deleted;
};

// ERepairRefused unless the data header's definitions can be read.
void CheckDataHeaderReadable(TDataTable& table);
// The data header's slot count from the file's length (a slot cut short dropped), the mark of
// a write left half done cleared.
void RepairDataCounters(TDataTable& table, TRepairLog& log);
// Every slot's deleted flag made 0 or 1; the last record ID moved past every ID in use.
TSlotState RepairSlotFlags(TDataTable& table, TRepairLog& log);
// The index file checked against the records; rebuilt when anything is wrong or it is lost.
// Records deleted here (a repeated unique key) are marked in `slots`.
void RepairIndexes(TDataTable& table, bool indexLost, TSlotState& slots, TRepairLog& log);
// The BLOB file's header and chains against the live records; broken fields emptied.
void RepairBlobs(TDataTable& table, const TSlotState& slots, TRepairLog& log);
// The chain of deleted slots rebuilt when broken.
void RepairDeletedChain(TDataTable& table, const TSlotState& slots, TRepairLog& log);

std::string SlotName(std::int32_t recordNumber);

}  // namespace strata
