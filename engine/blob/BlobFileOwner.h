// What a BLOB file needs of the table that owns it: only what every table file needs. When
// encrypted, the header and, in each block, the block header and the data are scrambled. The
// table object implements it; tests give a small stand-in.
#pragma once

#include "engine/files/TableFileOwner.h"

namespace strata {

class TBlobFileOwner : public TTableFileOwner {};

}  // namespace strata
