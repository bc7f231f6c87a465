// The evaluator's inner interface: one node's value on one record, shared by the public
// evaluation (Expressions.h), the filter preparation (which evaluates constant parts once)
// and the functions.
//
// A value is returned as a reference: to the node itself when it is a constant (no copy of
// its value is made), otherwise to `out`, which the caller provides (a scratch node for
// intermediate values). Every computed value is an enCONST with a terminated string value.
#pragma once

#include "engine/expressions/Expressions.h"

#include <span>

namespace strata {

struct TEvaluationContext {
    std::span<const std::uint8_t> Record;
    const TFieldProvider* Provider = nullptr;
    TExpressionLocale Locale;
    // Conversions of text that is no value of its type raise with these when given (the
    // preparation of a filter); without them such a value is null (a record's field).
    const TExpressionErrors* Errors = nullptr;
};

const TExpToken& Evaluate(const TExpToken& node, TExpToken& out, const TEvaluationContext& context);

// enFUNC nodes (ExpressionFunctions.cpp).
const TExpToken& EvaluateFunction(const TExpToken& node, TExpToken& out, const TEvaluationContext& context);

}  // namespace strata
