/*
 * Returns one settings object, built on the first call.
 */
#include "support/SupportSettings.h"

namespace strata {

TSupportSettings& SupportSettings() {
    static TSupportSettings settings;
    return settings;
}

}  // namespace strata
