// Stands in for what the expression library (engine/expressions) has not delivered yet: the
// filter error code and the record evaluator. Goes when that library's implementation is
// merged (its StrataErrors.h then defines the code, which makes this definition collide).
#pragma once

#include "support/errors/StrataErrors.h"

namespace strata {

inline constexpr TErrorCode STRATA_INVALIDFILTER = 10051;

}  // namespace strata
