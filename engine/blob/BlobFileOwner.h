// What a BLOB file needs of the table that owns it: the names its errors carry, whether the
// table is encrypted, its transaction and write state, and the engine's random read-lock
// slots. The table object implements it; tests give a small stand-in.
#pragma once

#include <cstdint>
#include <string>

namespace strata {

class TBlobFileOwner {
public:
    virtual ~TBlobFileOwner() = default;

    // Contexts of errors about the file's contents.
    virtual std::string GetTableName() const = 0;
    virtual std::string GetDirectoryPath() const = 0;

    // The header and, in each block, the block header and the data are scrambled.
    virtual bool GetEncrypted() const = 0;
    // Inside a transaction nothing is flushed to make room, and blocks past the file's end
    // may be read.
    virtual bool GetInTransaction() const = 0;
    // Whether the table wrote any of its files since it was opened; MarkWritten records a write.
    virtual bool GetWrittenSinceOpen() const = 0;
    virtual void MarkWritten() = 0;
    // Whether every cut of the file is flushed to disk (the session's setting).
    virtual bool GetForceBufferFlush() const = 0;

    // A pseudo-random number 0 ... 65535 from the engine's generator.
    virtual std::uint16_t GetRandomLockSlot() = 0;
};

}  // namespace strata
