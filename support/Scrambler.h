// The table scrambler: obfuscates the bytes of an encrypted table's pages, blocks, records
// and headers in place. It is an exclusive-or with a key stream of two 8-bit counters, so it
// hides nothing from anybody who has this program (see the keys in SupportSettings.h).
//
// Every call starts the key stream afresh: a buffer must be unscrambled in the same pieces
// it was scrambled in, which is why callers always scramble whole units. The key stream
// repeats every 256 bytes.
#pragma once

#include "support/SupportSettings.h"

#include <cstdint>

namespace strata {

// Scrambles `length` bytes of `buffer` in place; a length of 0 or less leaves it unchanged.
void EncryptBuffer(void* buffer, std::int64_t length, std::uint8_t keyA, std::uint8_t keyB);
// The inverse of EncryptBuffer, which is the same operation.
void DecryptBuffer(void* buffer, std::int64_t length, std::uint8_t keyA, std::uint8_t keyB);

inline void EncryptBuffer(void* buffer, std::int64_t length, const TScramblerKey& key) {
    EncryptBuffer(buffer, length, key.KeyA, key.KeyB);
}
inline void DecryptBuffer(void* buffer, std::int64_t length, const TScramblerKey& key) {
    DecryptBuffer(buffer, length, key.KeyA, key.KeyB);
}

}  // namespace strata
