// The parts of the whole-table check (TableVerify.h) and what they hand each other.
#pragma once

#include "engine/blob/BlobFile.h"
#include "engine/verify/TableVerify.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace strata {

class TDataTable;

inline constexpr const char* DataFileProblem = "data";
inline constexpr const char* IndexFileProblem = "index";
inline constexpr const char* BlobFileProblem = "blob";

class TProblemList {
public:
    void Add(const char* file, std::string text) { Problems.push_back({file, std::move(text)}); }
    // Runs one walk; an engine error or a broken rule it raises (damage the walk could not
    // step around) becomes a problem of `file`, prefixed with `what`, and the check goes on.
    // Whether the walk ran to its end.
    bool Guarded(const char* file, const std::string& what, const std::function<void()>& walk);
    std::vector<TTableProblem> Take() { return std::move(Problems); }

private:
    std::vector<TTableProblem> Problems;
};

// What the walk of the record slots learned, for the BLOB and index checks.
struct TSlotFacts {
    // False when the slots could not be walked (a damaged data header): nothing below is known.
    bool Walked = false;
    std::int32_t Slots = 0;
    // By slot number (index 0 unused): whether the slot is deleted, its flag read as the
    // engine reads it (any value but 0).
    std::vector<bool> Deleted;
    std::int32_t LiveCount = 0;
    // The BLOBs the live records hold, the record's slot as RecordNumber.
    std::vector<TBlobRepairReference> Blobs;
};

// Every slot's deleted flag, the chain of deleted slots (a table with a primary index takes
// new records from it) and the BLOB references of the live records.
TSlotFacts VerifyRecordSlots(TDataTable& table, TProblemList& problems);
// The BLOB file's free chain and the live records' chains.
void VerifyBlobChains(TDataTable& table, const TSlotFacts& slots, TProblemList& problems);
// Every index slot's tree and free chain, the pages' owners, the index header's count of live
// records, and one entry per record in each of the table's indexes and in the record-status
// index.
void VerifyIndexes(TDataTable& table, const TSlotFacts& slots, TProblemList& problems);

}  // namespace strata
