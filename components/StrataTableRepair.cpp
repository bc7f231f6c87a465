// Mending a damaged table through the engine's repair.
#include "components/ComponentErrors.h"
#include "components/StrataDatabase.h"
#include "components/StrataTable.h"
#include "engine/repair/TableRepair.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "framework/data/DatabaseError.h"

namespace components {

std::vector<std::string> TStrataTable::Repair(const std::string& backupPath) {
    CheckInactive();
    // Checked before the flag is raised, so an empty name fails without touching the database.
    if (tableName_.empty()) framework::DatabaseError(std::string(SMissingTableName));
    TDBFlagScope flag(*this, dfTableWork);
    const strata::TDataDirectory* directory = GetDatabase()->GetHandle();
    if (directory == nullptr) framework::DatabaseError(std::string(SDatabaseClosed));
    // The repair is given the engine session's settings, the directory path and the table name
    // rather than a cursor.
    return strata::RepairTable(directory->GetSession().GetSettings(), directory->GetDirectoryPath(), tableName_,
                               backupPath);
}

}  // namespace components
