// Buffer compression over zlib.
#include "support/Compression.h"
#include "support/errors/StrataErrors.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace strata {
namespace {

// Copies the characters of text byte for byte into a buffer of the same size, so an empty string
// gives an empty buffer.
TByteBuffer Bytes(const std::string& text) {
    TByteBuffer bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

// The generator gets a fixed seed, so every call with the same count gives the same bytes and a
// failure can be repeated; the low eight bits of each draw become one byte.
TByteBuffer RandomBytes(std::size_t count) {
    std::mt19937 random(11);
    TByteBuffer bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::byte>(random());
    return bytes;
}

// Fixed-size records with a counter: compressible like a table's slots, but not trivially.
TByteBuffer RecordLikeBytes(std::size_t count) {
    TByteBuffer bytes(count);
    // Each 385-byte record starts with 40 copies of one letter and ends in 345 zero bytes, and the
    // letter steps through 'a' to 'z' from record to record. For example, i = 800 lies in record 2
    // at offset 30, which is under 40, so that byte is 'c'.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::byte>(i % 385 < 40 ? 'a' + i / 385 % 26 : 0);
    return bytes;
}

// The wrappers pass the buffer size as the signed 64-bit length that the compression functions
// take.
TByteBuffer Compress(const TByteBuffer& in) {
    return CompressBuffer(in.data(), static_cast<std::int64_t>(in.size()));
}
TByteBuffer Decompress(const TByteBuffer& in) {
    return DecompressBuffer(in.data(), static_cast<std::int64_t>(in.size()));
}

// Runs action and returns the engine error code it throws, or 0 when it returns normally. Any
// other exception passes straight through to the test.
int CodeRaisedBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const EStrataEngineError& error) {
        return error.ErrorCode();
    }
    return 0;
}

TEST(Compression, RoundTripsGiveTheInputBackFromAPlainLevel9ZlibStream) {
    const struct {
        const char* name;
        TByteBuffer input;
    } cases[] = {
        {"empty", {}},
        {"one byte", Bytes("x")},
        {"text", Bytes("Strata keeps records in slots; Strata keeps pages in blocks.")},
        {"records", RecordLikeBytes(3 << 20)},
        {"incompressible", RandomBytes(1 << 20)},
        {"zeros, packing a thousandfold", TByteBuffer(8 << 20)},
    };
    // Every case, the empty input included, must give a stream of at least 8 bytes that starts
    // with the expected two header bytes and decodes back to exactly the input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TByteBuffer packed = Compress(c.input);
        ASSERT_GE(packed.size(), 8u);
        EXPECT_EQ(packed[0], std::byte{0x78});  // deflate, 32K window
        EXPECT_EQ(packed[1], std::byte{0xDA});  // level 9
        EXPECT_EQ(Decompress(packed), c.input);

        // No framing of our own: zlib alone reads it, given the length kept elsewhere.
        TByteBuffer unpacked(c.input.size() + 1);
        // The output buffer is one byte larger than the input, so zlib has room to show any extra
        // byte it produced. The length it reports must then equal the input size exactly.
        uLongf length = static_cast<uLongf>(unpacked.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &length,
                             reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())),
                  Z_OK);
        EXPECT_EQ(length, c.input.size());
    }
}

// A stream that zlib made itself at level 1 has a header this code does not write, yet it must
// still decode to the input.
TEST(Compression, InflatesAnyZlibStream) {
    const TByteBuffer input = RecordLikeBytes(100000);
    TByteBuffer packed(compressBound(static_cast<uLong>(input.size())));
    uLongf length = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(input.data()),
                        static_cast<uLong>(input.size()), 1),
              Z_OK);
    // compress2 sets length to the number of bytes it wrote, so the buffer is cut to that size
    // before decoding.
    packed.resize(length);
    EXPECT_EQ(Decompress(packed), input);
}

TEST(Compression, DamagedStreamsRaiseTheUncompressError) {
    const TByteBuffer packed = Compress(Bytes("Brisvel keeps its friends in one table, base."));
    // badChecksum flips the lowest bit of the last byte, trailing adds one zero byte after the
    // stream's end, and twoStreams puts a second full copy right after the first. All three must
    // fail, so decoding has to insist that the input ends exactly where the one stream does.
    TByteBuffer badChecksum = packed;
    badChecksum.back() ^= std::byte{1};
    TByteBuffer trailing = packed;
    trailing.push_back(std::byte{0});
    TByteBuffer twoStreams = packed;
    twoStreams.insert(twoStreams.end(), packed.begin(), packed.end());
    const struct {
        const char* name;
        TByteBuffer input;
    } cases[] = {
        {"no bytes", {}},
        {"random bytes", RandomBytes(1000)},
        {"checksum", badChecksum},
        {"a byte after the end", trailing},
        {"two streams", twoStreams},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeRaisedBy([&] { Decompress(c.input); }), STRATA_UNCOMPRESS) << c.name;
    // Every proper prefix of the stream, from zero bytes up to one byte short of the whole, must
    // be refused rather than give partial output.
    for (std::size_t length = 0; length < packed.size(); ++length)
        EXPECT_EQ(CodeRaisedBy([&] { DecompressBuffer(packed.data(), static_cast<std::int64_t>(length)); }),
                  STRATA_UNCOMPRESS)
            << "cut to " << length << " bytes";
    // A long stream cut short fails after its output has grown several times.
    const TByteBuffer large = Compress(TByteBuffer(8 << 20));
    // A cut near the end of a large stream must raise the same code as a cut near its start.
    EXPECT_EQ(CodeRaisedBy([&] { DecompressBuffer(large.data(), static_cast<std::int64_t>(large.size() - 5)); }),
              STRATA_UNCOMPRESS);
}

// A length of -1 is refused in both directions, and each function raises its own code: the
// compress code from CompressBuffer and the uncompress code from DecompressBuffer.
TEST(Compression, ANegativeLengthRaisesTheErrorOfItsDirection) {
    const TByteBuffer bytes = Bytes("abc");
    EXPECT_EQ(CodeRaisedBy([&] { CompressBuffer(bytes.data(), -1); }), STRATA_COMPRESS);
    EXPECT_EQ(CodeRaisedBy([&] { DecompressBuffer(bytes.data(), -1); }), STRATA_UNCOMPRESS);
}

}  // namespace
}  // namespace strata
