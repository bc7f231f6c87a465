// What an index file needs of the table that owns it: what every table file needs, and the
// table's settings and field definitions, under which keys compare. When encrypted, the header
// and every page are scrambled as whole 4096-byte blocks. The table object implements it;
// tests give a small stand-in.
#pragma once

#include "engine/files/TableFileOwner.h"

#include <cstdint>

namespace strata {

struct TFieldDefinition;

class TIndexFileOwner : public TTableFileOwner {
public:
    // Keys of a table with a language compare under it.
    virtual std::uint16_t GetLanguageID() const = 0;
    virtual std::uint16_t GetSortID() const = 0;
    // A copy of the definition with that field number; false when there is none.
    virtual bool GetFieldDefinitionByNumber(std::uint16_t fieldNumber, TFieldDefinition& definition) const = 0;
};

}  // namespace strata
