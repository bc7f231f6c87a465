/*
 * Builds the detail from the fixed text by the rules in its header, then raises it with the
 * caller's code, directory and table; it never returns.
 */
#include "engine/expressions/ExpressionErrors.h"

#include <string>

namespace strata {

void RaiseExpressionError(const TExpressionErrors& errors, std::string_view fixedText, std::string_view token) {
    std::string detail(fixedText);
    if (fixedText.ends_with('\'')) {
        detail.append(token).append("' in ").append(errors.Description);
    } else if (fixedText.ends_with(" in ")) {
        detail.append(errors.Description);
    }
    RaiseError(errors.Code, {.Database = errors.Directory, .Table = errors.Table, .Detail = detail});
}

}  // namespace strata
