/*
 * Refuses to append a slot whose record number or resulting file length is beyond the data file's
 * limits.
 */
#include "engine/format/RecordLayout.h"

namespace strata {

void CheckAppendLimits(std::uint16_t fieldCount, std::uint16_t recordSize, std::int32_t recordNumber,
                       const TErrorContexts& contexts) {
    // The sum is taken in 64 bits, so lengths past 32 bits are compared rather than wrapped.
    const std::int64_t fileLength = GetRecordSlotOffset(fieldCount, recordSize, recordNumber) + recordSize;
    if (recordNumber > MaxPhysicalRecordNumber || fileLength > MaxDataFileLength)
        RaiseError(STRATA_TABLEFULL, contexts);
}

}  // namespace strata
