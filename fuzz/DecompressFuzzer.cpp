// libFuzzer target: DecompressBuffer on arbitrary bytes, which must either inflate them or
// raise the engine's error; and every input must come back unchanged from CompressBuffer and
// DecompressBuffer.
#include "support/Compression.h"
#include "support/errors/StrataErrors.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto length = static_cast<std::int64_t>(size);
    try {
        strata::DecompressBuffer(data, length);
    } catch (const strata::EStrataEngineError&) {
        // Not a whole zlib stream: the expected refusal.
    }
    const strata::TByteBuffer packed = strata::CompressBuffer(data, length);
    const strata::TByteBuffer unpacked = strata::DecompressBuffer(packed.data(), static_cast<std::int64_t>(packed.size()));
    if (unpacked.size() != size || (size > 0 && std::memcmp(unpacked.data(), data, size) != 0)) std::abort();
    return 0;
}
