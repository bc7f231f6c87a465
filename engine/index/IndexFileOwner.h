// What an index file needs of the table that owns it: the names its errors carry, the table's
// settings and field definitions, its transaction and write state, and the engine's random
// read-lock slots. The table object implements it; tests give a small stand-in.
#pragma once

#include <cstdint>
#include <string>

namespace strata {

struct TFieldDefinition;

class TIndexFileOwner {
public:
    virtual ~TIndexFileOwner() = default;

    // Contexts of errors about the file's contents.
    virtual std::string GetTableName() const = 0;
    virtual std::string GetDirectoryPath() const = 0;

    // The header and every page are scrambled as whole 4096-byte blocks.
    virtual bool GetEncrypted() const = 0;
    // Keys of a table with a language compare under it.
    virtual std::uint16_t GetLanguageID() const = 0;
    virtual std::uint16_t GetSortID() const = 0;
    // A copy of the definition with that field number; false when there is none.
    virtual bool GetFieldDefinitionByNumber(std::uint16_t fieldNumber, TFieldDefinition& definition) const = 0;

    // Inside a transaction nothing is flushed, and pages past the file's end may be read.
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
