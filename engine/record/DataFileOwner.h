// What a data file needs of the table that owns it: what every table file needs, and whether
// the table has a primary index, the only kind of table whose deleted slots are reused. The
// table object implements it; tests give a small stand-in.
#pragma once

#include "engine/files/TableFileOwner.h"

namespace strata {

class TDataFileOwner : public TTableFileOwner {
public:
    virtual bool GetHasPrimaryIndex() const = 0;
};

}  // namespace strata
