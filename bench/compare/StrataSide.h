// The engine's side of the comparison: every workload through the table cursor
// (TDataCursor), in one session and data directory as the address book's own.
//
// States: as TCompareSide; the cursor exists exactly while a table is open. Physical order
// everywhere but the finds, which select the Nick index and go back to physical order.
#pragma once

#include "bench/compare/CompareSide.h"

#include <memory>

namespace strata::compare {

std::unique_ptr<TCompareSide> MakeStrataSide(const std::string& directory);

}  // namespace strata::compare
