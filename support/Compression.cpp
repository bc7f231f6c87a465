#include "support/Compression.h"

#include "support/errors/StrataErrors.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>

namespace strata {

namespace {

constexpr int CompressionLevel = 9;  // the smallest output; speed matters little to the callers
// Text and records inflate to a few times their packed size, so most streams need no regrowth.
constexpr std::size_t InflateGrowthGuess = 4;
constexpr std::size_t MinimumInflateOutput = 4096;  // spares tiny inputs a string of regrowths

// zlib counts in unsigned int; larger buffers are fed and drained in pieces of this size.
constexpr std::size_t MaxPiece = UINT_MAX;

using TStreamStep = int (*)(z_streamp, int);

class TDeflateStream {
public:
    TDeflateStream() {
        if (deflateInit(&Stream, CompressionLevel) != Z_OK) RaiseError(STRATA_COMPRESS);
    }
    TDeflateStream(const TDeflateStream&) = delete;
    TDeflateStream& operator=(const TDeflateStream&) = delete;
    ~TDeflateStream() { deflateEnd(&Stream); }

    z_stream Stream{};
};

class TInflateStream {
public:
    TInflateStream() {
        if (inflateInit(&Stream) != Z_OK) RaiseError(STRATA_UNCOMPRESS);
    }
    TInflateStream(const TInflateStream&) = delete;
    TInflateStream& operator=(const TInflateStream&) = delete;
    ~TInflateStream() { inflateEnd(&Stream); }

    z_stream Stream{};
};

// Runs `step` (deflate or inflate) over the whole input until the stream ends, growing the
// output as needed, and returns the output trimmed to its length. Raises `failure` on any
// zlib error, on input left over after the end of the stream, on input that ends before
// the stream does, and when memory runs out.
TByteBuffer RunStream(z_stream& stream, TStreamStep step, int finalFlush, const void* inBuffer, std::int64_t inLength,
                      std::size_t initialOutput, TErrorCode failure) {
    if (inLength < 0) RaiseError(failure);
    const auto* input = static_cast<const Bytef*>(inBuffer);
    const Bytef* const inputEnd = input + inLength;
    stream.next_in = const_cast<Bytef*>(input);  // zlib never writes through next_in
    stream.avail_in = 0;
    try {
        TByteBuffer output(std::max<std::size_t>(initialOutput, 1));
        std::size_t produced = 0;
        for (;;) {
            if (stream.avail_in == 0)
                stream.avail_in = static_cast<uInt>(std::min<std::size_t>(inputEnd - stream.next_in, MaxPiece));
            if (produced == output.size()) output.resize(output.size() * 2);
            stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
            stream.avail_out = static_cast<uInt>(std::min(output.size() - produced, MaxPiece));
            const bool lastPiece = stream.next_in + stream.avail_in == inputEnd;
            const int result = step(&stream, lastPiece ? finalFlush : Z_NO_FLUSH);
            produced = reinterpret_cast<std::byte*>(stream.next_out) - output.data();
            if (result == Z_STREAM_END) break;
            // No progress with room to write means the input ran out before the stream ended.
            if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_out == 0)) RaiseError(failure);
        }
        if (stream.next_in != inputEnd) RaiseError(failure);
        output.resize(produced);
        output.shrink_to_fit();
        return output;
    } catch (const std::bad_alloc&) {
        RaiseError(failure);
    } catch (const std::length_error&) {
        RaiseError(failure);
    }
}

}  // namespace

TByteBuffer CompressBuffer(const void* inBuffer, std::int64_t inLength) {
    TDeflateStream deflater;
    const uLong bound = deflateBound(&deflater.Stream, static_cast<uLong>(std::max<std::int64_t>(inLength, 0)));
    return RunStream(deflater.Stream, deflate, Z_FINISH, inBuffer, inLength, bound, STRATA_COMPRESS);
}

TByteBuffer DecompressBuffer(const void* inBuffer, std::int64_t inLength) {
    TInflateStream inflater;
    const std::size_t guess = inLength > 0 ? static_cast<std::size_t>(inLength) * InflateGrowthGuess : 0;
    return RunStream(inflater.Stream, inflate, Z_NO_FLUSH, inBuffer, inLength, std::max(guess, MinimumInflateOutput),
                     STRATA_UNCOMPRESS);
}

}  // namespace strata
