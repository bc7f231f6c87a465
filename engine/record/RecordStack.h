// TRecordStack: the spare record buffers of one data file, so that moving through a table
// does not allocate.
#pragma once

#include "engine/files/UnitStack.h"
#include "engine/record/Record.h"

namespace strata {

class TDataFile;

// 64 spares: enough for a cursor's run of reads without holding much memory per table.
using TRecordStack = TUnitStack<TDataFile, TRecord, 64>;

}  // namespace strata
