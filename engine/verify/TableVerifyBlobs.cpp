// The whole-table check of the BLOB file: the file's own audit of its free chain and of the
// chains the live records hold (engine/blob/BlobChainAudit.cpp).
#include "engine/table/DataTable.h"
#include "engine/verify/TableVerifyParts.h"

namespace strata {

void VerifyBlobChains(TDataTable& table, const TSlotFacts& slots, TProblemList& problems) {
    problems.Guarded(BlobFileProblem, "BLOB chains", [&] {
        // The reads run under the check's read lock: the default cursor takes none.
        TBlobCursor reads;
        for (std::string& fault : table.GetBlobFile().AuditBlobBlocks(reads, slots.Blobs))
            problems.Add(BlobFileProblem, std::move(fault));
    });
}

}  // namespace strata
