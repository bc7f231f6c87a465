// Making a new table through a cursor that names it: the table component and the strata tool
// create tables this one way.
#pragma once

#include "engine/format/TableDefinition.h"

namespace strata {

class TDataCursor;

// Makes the files of the table the closed cursor names, in its directory, after every check of
// the definition (which completes it: trimmed names, sizes, offsets, key sizes). The cursor must
// be exclusive and may write (11013 otherwise; 10031 while open). An existing table is replaced
// only with replaceExisting (13060 otherwise). The new table is closed again at the end, which
// writes its headers; the cursor stays closed. A failed check makes no file; a failure while the
// files are made leaves those made so far.
void CreateTable(TDataCursor& cursor, TTableDefinition definition, bool replaceExisting);

}  // namespace strata
