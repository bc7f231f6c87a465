// How the parser, the type checks and the preparation report a fault: the caller's code
// (10051 for filters) with the table and a detail text. A fixed text that ends with a quote
// is completed with the offending token, "'", " in " and the expression's description; one
// that ends with " in " with the description; any other is taken as the whole detail.
#pragma once

#include "engine/expressions/Expressions.h"

#include <string_view>

namespace strata {

[[noreturn]] void RaiseExpressionError(const TExpressionErrors& errors, std::string_view fixedText,
                                       std::string_view token = {});

}  // namespace strata
