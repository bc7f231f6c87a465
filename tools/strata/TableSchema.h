// A new table's definition read from a JSON schema, for `strata create`. A schema is one object:
//
//   { "description": "Friends", "language": "Russian", "sort": "Default Order",
//     "userVersion": "1.0", "blobBlockSize": 512, "encrypted": false,
//     "fields": [ { "name": "ID", "type": "AUTOINC" },
//                 { "name": "Nick", "type": "CHAR", "size": 25, "required": true,
//                   "charCase": "upper", "default": "", "minimum": "", "maximum": "",
//                   "description": "" },
//                 { "name": "Photo", "type": "BLOB", "subtype": "graphic" } ],
//     "primaryIndex": { "fields": ["ID"], "descending": false, "caseInsensitive": false,
//                       "compression": "none" },
//     "indexes": [ { "name": "ByNick", "fields": ["Nick"], "caseInsensitive": true,
//                    "unique": false, "descending": false, "compression": "full" } ] }
//
// Only "fields" is required, and each field's "name" and "type"; the rest default to an
// empty text, false, 0, no index, "ANSI Standard", "Default Order", "1.0" and 512. Types and
// subtypes are named as `strata info` shows them; index fields by name. Texts are UTF-8 and
// are stored in the table's code page. A key the reader does not know, a value of the wrong
// kind, or a text the file cannot hold is refused with a reason naming the key, so that a
// misspelt key never passes unnoticed; what remains to check is the engine's. A password is
// never taken from a schema: the file would keep it in the clear.
#pragma once

#include "engine/table/DataTable.h"

#include <string>

namespace strata::tool {

// Raises std::runtime_error with "schema key '<key>': <reason>" (or the parser's reason).
TTableDefinition ReadTableSchema(const std::string& path);

}  // namespace strata::tool
