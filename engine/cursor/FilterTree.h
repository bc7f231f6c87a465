// What the filters read off their expression trees, without a cursor: the conditions on one
// field that a key interval of an index can answer, and the normal form of comparisons (the
// field on the left) that lets an index answer them.
//
// Node shapes: a unary node's operand is Left; a function's (UPPER's) is Left or its first
// argument; the values of IN and the two bounds of BETWEEN are the node's Arguments, or the
// Arguments of its Right node (a list), each a constant or a list element whose Left is one.
#pragma once

#include "engine/expressions/ExpToken.h"
#include "engine/expressions/ExpressionTree.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace strata {

// A condition that the keys of an index whose first key field is Field answer: the blank
// tests (no constant), a comparison (one), IN and NOT IN (the list), BETWEEN and NOT BETWEEN
// (the two bounds).
struct TIndexCondition {
    TExpOperator Operator = eoNOTDEFINED;
    const TExpToken* Field = nullptr;
    std::vector<const TExpToken*> Constants;
    // The index must compare strings without regard to case (or, AnyCase, either way).
    bool CaseInsensitive = false;
    bool AnyCase = false;
    // Only so many leading characters count; 0: the whole value.
    std::uint16_t PartialLength = 0;
};

// The node as an index condition, or nothing. A condition qualifies only when every constant
// is of the field's type (a prepared tree converted them), and, but for = and <> (which ask
// for null fields), none is null: an interval of keys cannot stand for the evaluator's rules
// on null operands.
std::optional<TIndexCondition> AsIndexCondition(const TExpToken& node);

// The operator a comparison with this constant is answered as: = and <> with a null (or
// no) constant ask whether the field is null or not.
TExpOperator EffectiveOperator(TExpOperator op, const TExpToken* constant);

// Puts the field of comparisons on the left (5 > N becomes N < 5), through unary nodes and
// AND and OR, so that the analysis finds them.
void NormalizeFilter(TExpToken& node);

}  // namespace strata
