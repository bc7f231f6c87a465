/*
 * Builds the address book's table definition from thirteen fields: eleven strings, a date and a
 * graphic. It then numbers them from 1 in the order they are listed.
 */
#include "tools/strata/FriendsTable.h"

#include "engine/table/FieldTypeMap.h"

namespace strata::tool {

TTableDefinition FriendsTableDefinition() {
    TTableDefinition definition;
    definition.UserMajorVersion = 1;
    definition.BlobBlockSize = 512;
    definition.FieldDefinitions = {
        EncodeFieldDefinition("Nick", ftString, 25),
        EncodeFieldDefinition("Nick2", ftString, 20),
        EncodeFieldDefinition("Nick3", ftString, 25),
        EncodeFieldDefinition("Family", ftString, 25),
        EncodeFieldDefinition("Imya", ftString, 25),
        EncodeFieldDefinition("Otchestvo", ftString, 25),
        EncodeFieldDefinition("DR", ftDate, 0),
        EncodeFieldDefinition("Foto", ftGraphic, 0),
        EncodeFieldDefinition("WWW", ftString, 25),
        EncodeFieldDefinition("e-mail", ftString, 25),
        EncodeFieldDefinition("ICQ", ftString, 25),
        EncodeFieldDefinition("Telefone", ftString, 20),
        EncodeFieldDefinition("Opis", ftString, 100),
    };
    // Each FieldNumber comes from the field's place in the list, so a reordered list renumbers the
    // fields that TFriendsField names.
    for (std::size_t i = 0; i < definition.FieldDefinitions.size(); ++i)
        definition.FieldDefinitions[i].FieldNumber = static_cast<std::uint16_t>(i + 1);
    return definition;
}

}  // namespace strata::tool
