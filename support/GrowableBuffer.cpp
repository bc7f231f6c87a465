#include "support/GrowableBuffer.h"

namespace strata {

void TGrowableBuffer::Resize(std::int64_t size, std::int64_t granularity) {
    if (size <= 0) {
        std::vector<std::byte>().swap(bytes_);
        return;
    }
    if (granularity < 1) granularity = 1;
    const std::int64_t rounded = (size + granularity - 1) / granularity * granularity;
    if (rounded <= Allocated()) return;
    bytes_.reserve(static_cast<std::size_t>(rounded));  // exactly this much, not a doubling
    bytes_.resize(static_cast<std::size_t>(rounded));   // the new bytes are zero
}

}  // namespace strata
