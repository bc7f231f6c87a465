// Walking every record without moving the dataset.
#include "components/StrataDataSet.h"

#include "components/ComponentErrors.h"

namespace components {

void TStrataDataSet::ForEachRecord(const std::function<void()>& visit) {
    CheckActive();
    // The clone only reads, and the dataset's cursor keeps the table open: closing it (by its
    // destructor) writes nothing.
    const std::unique_ptr<strata::TDataCursor> walk = handle_->CloneCursor();
    walk->SetToBegin();
    const framework::TRecordBuffer record = TempBuffer();
    for (;;) {
        const strata::TErrorCode read = walk->GetNextRecord(RecordImage(record));
        if (read == strata::STRATA_EOF) break;
        Check(read);
        GetCalcFields(record);
        // Field access reads the temporary buffer in dsFilter, unheard by the data sources.
        const TTempState readWalked(*this, framework::dsFilter);
        visit();
    }
}

}  // namespace components
