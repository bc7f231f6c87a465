// Buffer compression: one complete zlib stream (deflate at level 9) with no framing around
// it. Whoever keeps or sends the compressed bytes keeps their length; the decompressed
// length is learned only by inflating to the end of the stream.
//
// Both functions hand over their output as a buffer of exactly the output's length. Any
// failure raises STRATA_COMPRESS (compressing) or STRATA_UNCOMPRESS (decompressing, a
// damaged stream included) and frees what was produced so far. A stream counts as damaged
// when it is cut short, fails its checks, or has bytes after its end: the caller's length
// is then wrong or the bytes are not what was compressed. Inflating sets no size limit of
// its own (this program inflates only what it compressed); running out of memory is a
// failure like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strata {

using TByteBuffer = std::vector<std::byte>;

TByteBuffer CompressBuffer(const void* inBuffer, std::int64_t inLength);
TByteBuffer DecompressBuffer(const void* inBuffer, std::int64_t inLength);

}  // namespace strata
