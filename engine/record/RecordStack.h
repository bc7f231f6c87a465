// TRecordStack: the spare record buffers of one data file, so that moving through a table
// does not allocate, and the buffers its cache dropped while they were held.
#pragma once

#include "engine/files/UnitPool.h"
#include "engine/record/Record.h"

namespace strata {

class TDataFile;

// 64 spares: enough for a cursor's run of reads without holding much memory per table.
using TRecordStack = TUnitPool<TDataFile, TRecord, 64>;

}  // namespace strata
