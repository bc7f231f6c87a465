// The record evaluator's stand-in until the expression library's is merged: a weak definition
// the library's own replaces. It refuses, so that only filters an index answers, and callback
// filters, work until then.
#include "engine/expressions/Expressions.h"

#include <stdexcept>

namespace strata {

__attribute__((weak)) bool EvaluatesToTrue(const TExpToken& /*tree*/, std::span<const std::uint8_t> /*record*/,
                                           const TFieldProvider& /*provider*/, const TExpressionLocale& /*locale*/) {
    throw std::logic_error("the expression evaluator is not built yet");
}

}  // namespace strata
