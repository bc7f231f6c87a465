// The table scrambler.
#include "support/Scrambler.h"
#include "support/SupportSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace strata {
namespace {

// Tests the scrambler, which XORs each byte with two 8-bit counters that start from a key's two
// values, one rising and one falling. XOR with the same stream undoes itself, so encrypting twice
// restores the bytes, and so does decrypting. Both counters wrap at 256, so the stream repeats
// every 256 bytes. RandomBytes uses a fixed seed, so it gives the same bytes on every run.
std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(Scrambler, XorsWithOneCounterRisingAndOneFallingBothWrapping) {
    std::array<std::uint8_t, 4> bytes{0x00, 0x00, 0x00, 0x80};
    // Byte by byte: 00 ^ FF ^ 01 is FE, 00 ^ 00 ^ 00 is 00, 00 ^ 01 ^ FF is FE, and 80 ^ 02 ^ FE
    // is 80 ^ FC.
    EncryptBuffer(bytes.data(), 4, 0xFF, 0x01);
    // a: FF 00 01 02, b: 01 00 FF FE
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xFE, 0x00, 0xFE, 0x80 ^ 0xFC}));
}

TEST(Scrambler, DecryptRestoresWhatEncryptScrambledWithBothFixedKeys) {
    const std::vector<std::uint8_t> original = RandomBytes(4096);
    for (const TScramblerKey& key : {SupportSettings().DataKey, SupportSettings().HeaderKey}) {
        std::vector<std::uint8_t> bytes = original;
        EncryptBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()), key);
        EXPECT_NE(bytes, original);
        DecryptBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()), key);
        EXPECT_EQ(bytes, original);
        EncryptBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()), key);
        EncryptBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()), key);
        EXPECT_EQ(bytes, original);  // scrambling twice is the identity too
    }
}

TEST(Scrambler, AnEmptyOrNegativeLengthChangesNothing) {
    std::array<std::uint8_t, 2> bytes{0x12, 0x34};
    EncryptBuffer(bytes.data(), 0, 0x55, 0xAA);
    // A negative length is treated like zero, and no byte is touched.
    EncryptBuffer(bytes.data(), -1, 0x55, 0xAA);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 2>{0x12, 0x34}));
}

TEST(Scrambler, TheKeyStreamRepeatsEvery256Bytes) {
    std::vector<std::uint8_t> bytes(512, 0x5A);
    EncryptBuffer(bytes.data(), 512, SupportSettings().DataKey);
    // Identical input bytes make any repeat of the stream visible: the second 256 bytes come out
    // equal to the first.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 256, bytes.begin() + 256));
}

}  // namespace
}  // namespace strata
