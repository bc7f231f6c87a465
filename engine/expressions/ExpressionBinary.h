// The binary operators on two values already computed: comparisons with their null rules and
// arithmetic by the operand types (the operand table of the type checks).
#pragma once

#include "engine/expressions/ExpressionEvaluator.h"

#include <cstdint>

namespace strata {

// How strings compare: over the first PartialLength characters only (0: whole strings) and
// with or without regard to case; comparison nodes carry these, all others compare whole
// strings with case.
struct TStringComparison {
    std::uint16_t PartialLength = 0;
    bool CaseInsensitive = false;
};

// Whether `left operation right` holds for eoEQ ... eoLE. Nulls: = holds for two nulls and
// not for one; <> the opposite; strings order with a null as the empty string; any other
// ordering with one null is false, and with two nulls they order as equal. A string met by
// another kind is first converted to that kind (a constant that was not prepared).
bool CompareValues(TExpOperator operation, const TExpToken& left, const TExpToken& right,
                   const TStringComparison& strings, const TEvaluationContext& context);

// CompareValues for a string field whose characters are `text` (terminated; nullptr for null)
// against a string constant.
bool CompareFieldText(TExpOperator operation, const char* text, const TExpToken& constant,
                      const TStringComparison& strings, const TExpressionLocale& locale);

// eoADD, eoSUB, eoMUL, eoDIV of `node` (typed by the checks) into `out`.
void EvaluateArithmetic(const TExpToken& node, const TExpToken& left, const TExpToken& right, TExpToken& out);

}  // namespace strata
