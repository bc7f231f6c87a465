// What every file of a table needs of the table that owns it: the names its errors carry,
// whether the table is encrypted, its transaction and write state, and the engine's random
// read-lock slots. Each kind of file adds what only it needs in its own owner interface; a
// table that implements several of them overrides each of these members once for all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace strata {

class TTableFileOwner {
public:
    virtual ~TTableFileOwner() = default;

    // Contexts of errors about the file's contents.
    virtual std::string GetTableName() const = 0;
    virtual std::string GetDirectoryPath() const = 0;

    // Whether the file's contents are scrambled with the table's data key.
    virtual bool GetEncrypted() const = 0;
    // Inside a transaction nothing is flushed to make room, and units past the file's end may
    // be read.
    virtual bool GetInTransaction() const = 0;
    // A cache's writing of its file's units to make room: flush() writes them and answers
    // whether there were any. Never inside a transaction (false, nothing written); the table
    // journals the writes (DataTable.h).
    virtual bool FlushToMakeRoom(const std::function<bool()>& flush) { return !GetInTransaction() && flush(); }
    // Whether the table wrote any of its files since it was opened; MarkWritten records a write.
    virtual bool GetWrittenSinceOpen() const = 0;
    virtual void MarkWritten() = 0;
    // Whether every cut of the file is flushed to disk (the session's setting).
    virtual bool GetForceBufferFlush() const = 0;

    // A pseudo-random number 0 ... 65535 from the engine's generator.
    virtual std::uint16_t GetRandomLockSlot() = 0;
};

}  // namespace strata
