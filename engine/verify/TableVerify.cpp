// The whole-table check: the read lock around it, the three headers, then the parts
// (TableVerifyRecords.cpp, TableVerifyBlobs.cpp, TableVerifyIndexes.cpp).
//
// A part runs only on a file whose header passed: the data header sizes the slots and
// describes the fields every other part reads, the index header roots the trees, and the BLOB
// header sizes the blocks. A missing index file, made anew empty when the table was opened,
// is itself a problem: every index it held is gone.
#include "engine/verify/TableVerify.h"

#include "engine/table/DataTable.h"
#include "engine/verify/TableVerifyParts.h"
#include "support/errors/StrataErrors.h"

#include <stdexcept>

namespace strata {

bool TProblemList::Guarded(const char* file, const std::string& what, const std::function<void()>& walk) {
    try {
        walk();
        return true;
    } catch (const EStrataEngineError& error) {
        // Damage says where it lies in its Detail; the message alone would lose the place.
        const std::string& detail = error.Contexts().Detail;
        Add(file, what + ": " + error.what() + (detail.empty() ? "" : " (" + detail + ")"));
    } catch (const std::logic_error& error) {
        Add(file, what + ": " + error.what());
    }
    return false;
}

namespace {

// The table's read lock for the check. One this table object holds already (an outer
// operation's) stays with its holder; one taken here is released on every path.
class TVerifyReadLock {
public:
    explicit TVerifyReadLock(TDataTable& table) : Table(table) {
        const bool held = table.GetLockState().ReadLocked;
        try {
            table.ReadLockTable();
        } catch (...) {
            // The lock stays taken when the change detection after it fails.
            if (!held && table.GetLockState().ReadLocked) ReleaseQuietly();
            throw;
        }
        Taken = !held && table.GetLockState().ReadLocked;
    }
    TVerifyReadLock(const TVerifyReadLock&) = delete;
    TVerifyReadLock& operator=(const TVerifyReadLock&) = delete;
    ~TVerifyReadLock() {
        if (Taken) ReleaseQuietly();
    }
    // The release at the end of a check that went well: its failure is raised.
    void Release() {
        if (!Taken) return;
        Taken = false;
        Table.ReadUnlockTable();
    }

private:
    void ReleaseQuietly() noexcept {
        try {
            Table.ReadUnlockTable();
        } catch (...) {  // the failure already on its way is the one to report
        }
    }

    TDataTable& Table;
    bool Taken = false;
};

}  // namespace

std::vector<TTableProblem> VerifyTable(TDataTable& table) {
    STRATA_ASSERT(table.GetIsOpen(), "VerifyTable: the table is not open");
    TVerifyReadLock lock(table);
    TProblemList problems;

    const bool dataSound = problems.Guarded(DataFileProblem, "header", [&] { table.GetDataFile().CheckHeader(); });
    bool indexSound = false;
    if (table.GetIndexMissing())
        problems.Add(IndexFileProblem, "the index file was missing and has been made anew: its indexes are lost");
    else
        indexSound = problems.Guarded(IndexFileProblem, "header", [&] { table.GetIndexFile().CheckHeader(); });
    const bool blobSound = table.GetHasBlobFile() &&
                           problems.Guarded(BlobFileProblem, "header", [&] { table.GetBlobFile().CheckHeader(); });

    const TSlotFacts slots = dataSound ? VerifyRecordSlots(table, problems) : TSlotFacts{};
    if (blobSound && slots.Walked) VerifyBlobChains(table, slots, problems);
    if (indexSound) VerifyIndexes(table, slots, problems);

    lock.Release();
    return problems.Take();
}

}  // namespace strata
