/*
 * Check lets 0 through and sends any other result to DbiError, which raises its magnitude through
 * RaiseError.
 */
#include "components/ComponentErrors.h"

#include "support/errors/StrataErrors.h"

#include <cstdlib>

namespace components {

void DbiError(int code) {
    strata::RaiseError(static_cast<strata::TErrorCode>(std::abs(code)));
}

void Check(int code) {
    if (code != 0) DbiError(code);
}

}  // namespace components
