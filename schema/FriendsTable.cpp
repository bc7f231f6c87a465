/*
 * Runs the field checks of table creation over the address book's field definitions, so the
 * returned fields carry derived sizes and offsets.
 */
#include "schema/FriendsTable.h"

#include "engine/format/TableDefinitionChecks.h"

namespace strata::schema {

std::vector<TFieldDefinition> FriendsFieldDefinitions() {
    std::vector<TFieldDefinition> fields = FriendsTableDefinition().FieldDefinitions;
    CheckNewFieldDefinitions(fields, {"", FriendsTableName});
    return fields;
}

}  // namespace strata::schema
