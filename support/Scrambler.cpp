/*
 * XORs each byte with keyA^keyB while the two counters step apart, so applying it twice restores
 * the data.
 */
#include "support/Scrambler.h"

namespace strata {

void EncryptBuffer(void* buffer, std::int64_t length, std::uint8_t keyA, std::uint8_t keyB) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint8_t a = keyA;
    std::uint8_t b = keyB;
    for (std::int64_t i = 0; i < length; ++i) {
        // With keys 1 and 2, the masks are 3, 3, 3 and then 4^255=251.
        bytes[i] ^= a ^ b;
        ++a;  // both counters wrap modulo 256
        --b;
    }
}

void DecryptBuffer(void* buffer, std::int64_t length, std::uint8_t keyA, std::uint8_t keyB) {
    EncryptBuffer(buffer, length, keyA, keyB);
}

}  // namespace strata
