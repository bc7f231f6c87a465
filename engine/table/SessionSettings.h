// The settings of a data session that its tables read at every operation: how locks are
// retried, when records being edited are locked, how eagerly other sessions' changes are
// noticed and whether every write is flushed to disk. The session owns them; its tables keep
// a reference and see a change at their next operation.
#pragma once

#include <cstdint>

namespace strata {

enum TLockProtocol : std::uint8_t {
    lpPessimistic = 0,  // a record is locked when its editing starts
    lpOptimistic = 1,   // a record is locked only while its change is posted
};

struct TSessionSettings {
    // How many times a failed record or table lock is retried.
    std::uint8_t LockRetries = 15;
    // Milliseconds between those retries.
    std::uint16_t LockWait = 100;
    TLockProtocol LockProtocol = lpPessimistic;
    // Whether a cursor checks the table files for other sessions' changes before each read.
    bool StrictChangeDetection = false;
    // Whether every write to a table file is followed by flushing that file to disk.
    bool ForceBufferFlush = false;
};

}  // namespace strata
