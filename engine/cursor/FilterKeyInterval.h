// The key interval of an index condition (FilterTree.h): the keys of an index whose first
// key field is the condition's field that a record must have to meet the condition, from
// low to high in the index's order. The constants become key values as a record holding them
// would make them (the index's case rule applied), so that the interval and the keys agree.
#pragma once

#include "engine/cursor/CursorRecordFormat.h"
#include "engine/expressions/ExpToken.h"
#include "engine/format/IndexKeys.h"

#include <cstdint>

namespace strata {

struct TKeyInterval {
    TKeyBuffer Low{};
    TKeyBuffer High{};
    // No key can lie inside (a bound stepped past the end of the key space).
    bool Empty = false;
};

// Whether the constant makes a key value that stands for it: a string no longer than the
// field and not empty (an empty string is stored as null, which the evaluator tells apart).
bool KeyCanHold(const TFieldDefinition& field, const TExpToken& constant);

// The interval of `op` (eoISBLANK, eoNOTBLANK, eoEQ ... eoLE, or eoBETWEEN from `constant` to
// `upper`) on the first key field of `keys`, whose definition is `field`. A null or missing
// constant stands for the null key value. partialLength > 0: only so many leading characters
// of a string count. For a string field eoLT and eoLE take in the null values, which the
// evaluator compares as empty strings; otherwise only the blank tests see null keys.
TKeyInterval BuildRangeFromConstant(TExpOperator op, const TIndexKeys& keys, const TCursorRecordFormat& format,
                                    const TFieldDefinition& field, const TExpToken* constant,
                                    std::uint16_t partialLength, const TExpToken* upper = nullptr);

}  // namespace strata
