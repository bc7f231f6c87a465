// TScratchToken: a node to compute an intermediate value in, taken from the calling thread's
// own stack of nodes and given back when it goes out of scope.
//
// Why: a filter evaluates its tree once per record, often for a whole table; the shared pool
// would take its lock for every intermediate value, and a fresh node would allocate its
// buffer again each time. The thread's nodes keep their buffers, so after the first records
// an evaluation allocates nothing.
//
// Invariants: scratch nodes are released in the reverse order of taking (they are scoped
// objects), and a node's address stays valid while it is taken. Scratch nodes never own
// operands.
#pragma once

#include "engine/expressions/ExpToken.h"

namespace strata {

class TScratchToken {
public:
    TScratchToken();
    ~TScratchToken();
    TScratchToken(const TScratchToken&) = delete;
    TScratchToken& operator=(const TScratchToken&) = delete;

    TExpToken& operator*() const { return Token; }
    TExpToken* operator->() const { return &Token; }

private:
    TExpToken& Token;
};

}  // namespace strata
