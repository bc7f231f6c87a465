// The engine's pseudo-random generator of read-lock slots, seeded from the clock when the
// program starts, so that readers of different processes mostly lock different bytes. Any
// thread may draw.
#pragma once

#include <cstdint>

namespace strata {

// 0 ... 65535.
std::uint16_t DrawRandomLockSlot();

}  // namespace strata
