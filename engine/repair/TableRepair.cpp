// The order of a repair's steps. Nothing is written before the data header's definitions have
// passed and the password has been given: up to there a refusal leaves the table as it was.
// The slots come first, since every later step reads them; the indexes before the BLOBs and
// the chain of deleted slots, since a rebuild may delete a record; the changes reach the disk
// together at the end, flushed.
#include "engine/repair/TableRepair.h"

#include "engine/repair/RepairParts.h"

namespace strata {

namespace {

void CheckPassword(TDataTable& table, const TRepairPasswordPrompt& askPassword) {
    if (!table.GetEncrypted()) return;
    const std::optional<std::string> given = askPassword ? askPassword(table.GetTableName()) : std::nullopt;
    if (!given || *given != table.GetDataFile().GetPassword())
        throw ERepairRefused("the table is encrypted and its password was not given");
}

}  // namespace

std::vector<std::string> RepairTable(const TSessionSettings& settings, const std::string& directoryPath,
                                     const std::string& tableName, const std::string& backupPath,
                                     const TRepairPasswordPrompt& askPassword) {
    CopyTableFiles(directoryPath, tableName, backupPath);
    TRepairLog log;
    TRepairOpening opening(settings, directoryPath, tableName, log);
    TDataTable& table = opening.Table();
    CheckDataHeaderReadable(table);
    CheckPassword(table, askPassword);
    opening.Keep();

    RepairDataCounters(table, log);
    TSlotState slots = RepairSlotFlags(table, log);
    RepairIndexes(table, opening.IndexLost(), slots, log);
    RepairBlobs(table, slots, log);
    RepairDeletedChain(table, slots, log);
    opening.Close();
    return log.Take();
}

}  // namespace strata
