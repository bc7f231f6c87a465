// Opening the friends table "base" in its folder, made on the first start.
//
// The table component comes with the thirteen persistent fields joined (the main window's);
// they are the table's structure when it is made, and they must be the whole structure of a
// table that is opened: a table missing one of them or holding one of another type is refused
// by the fields' binding, one with a field besides them is refused here. A refused table is
// left closed and its files as they were.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace components {
class TStrataTable;
}

namespace brisvel {

// Raised (as the framework's database error) for a table field no persistent field stands for;
// "%s" are the field's name and the table's path.
inline constexpr std::string_view SUnknownFriendsField = "Unknown field '%s' in table '%s'";

// Names the table in folder (which ends with the path delimiter), makes the folder, makes the
// table when it does not exist there, and opens it. Failures are raised with the table closed.
void OpenFriendsTable(components::TStrataTable& table, const std::string& folder);

// Whether the error, raised opening the friends table in `folder`, says the table's files are
// damaged (garbled, or, beside its data file, a file lost or cut short): what a repair can mend.
bool IsFriendsTableDamage(const std::exception& error, const std::string& folder);

// Where a repair of the table in folder keeps the files as they were: a new folder
// "base.bak-YYYYMMDD-HHMMSS" in folder, named by the time now.
std::string FriendsTableBackupFolder(const std::string& folder);

}  // namespace brisvel
