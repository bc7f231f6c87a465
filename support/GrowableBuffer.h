// An owning byte buffer that grows in steps and never shrinks except to nothing: the
// engine's page, block and record read/write buffers and the bytes of in-memory files.
//
// Invariants: Allocated() is 0 (and Data() null) or a multiple of the granularity last
// used to grow it; bytes gained by growth are zero; Resize never moves bytes that it
// keeps, except to copy them into the larger block when it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strata {

inline constexpr std::int64_t BufferGranularity = 4096;

class TGrowableBuffer {
public:
    TGrowableBuffer() = default;

    // size <= 0 releases the buffer. Otherwise size is rounded up to a multiple of
    // granularity (values below 1 count as 1) and the buffer grows to that when it is
    // smaller, the new tail zero-filled; it never shrinks.
    void Resize(std::int64_t size, std::int64_t granularity = BufferGranularity);

    std::byte* Data() { return bytes_.empty() ? nullptr : bytes_.data(); }
    const std::byte* Data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    std::int64_t Allocated() const { return static_cast<std::int64_t>(bytes_.size()); }

private:
    std::vector<std::byte> bytes_;
};

}  // namespace strata
