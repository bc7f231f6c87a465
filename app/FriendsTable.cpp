#include "app/FriendsTable.h"

#include "app/FriendsLocation.h"
#include "components/StrataTable.h"
#include "engine/format/TableFileNames.h"
#include "engine/repair/TableRepair.h"
#include "framework/data/DatabaseError.h"
#include "framework/data/FieldText.h"
#include "schema/FriendsTable.h"
#include "support/errors/StrataErrors.h"

#include <ctime>
#include <filesystem>

namespace brisvel {

namespace {

// The persistent fields bind to the table's fields by name, so a table field that none of them
// names would go unseen: the table is not the friends table.
void CheckNoUnknownFields(const components::TStrataTable& table) {
    for (const strata::TFieldDefinition& definition : table.GetHandle()->GetFieldDefinitions()) {
        const std::string name = definition.FieldName.Get();
        if (table.FindField(name) == nullptr) {
            // Field names are table text; messages are Unicode.
            framework::DatabaseErrorFmt(SUnknownFriendsField, {framework::TableTextToUnicode(name).toStdString(),
                                                               table.GetDatabaseName() + table.GetTableName()});
        }
    }
}

}  // namespace

void OpenFriendsTable(components::TStrataTable& table, const std::string& folder) {
    table.SetDatabaseName(folder);
    // A name with a directory: the table component keeps the file name and takes the directory
    // as its database name, the same folder.
    table.SetTableName(folder + strata::schema::FriendsTableName);
    MakeFriendsFolder(folder);
    if (!table.Exists()) {
        table.CreateTable();
    }
    table.Open();
    try {
        CheckNoUnknownFields(table);
    } catch (...) {
        table.Close();
        throw;
    }
}

bool IsFriendsTableDamage(const std::exception& error, const std::string& folder) {
    const auto* engineError = dynamic_cast<const strata::EStrataEngineError*>(&error);
    if (engineError == nullptr) return false;
    const strata::TErrorCode code = engineError->ErrorCode();
    if (strata::IsCorruptionCode(code)) return true;
    // Beside an existing data file, a file missing or shorter than its contents was lost or cut:
    // damage too. A read error of a failing disk reaches the repair the same way, whose copy
    // then fails first.
    const bool tableExists = std::filesystem::is_regular_file(
        strata::GetTableFilePath(folder, strata::schema::FriendsTableName, strata::DataFileExtension));
    return tableExists && (code == strata::STRATA_OSENOENT || code == strata::STRATA_READERR);
}

std::string FriendsTableBackupFolder(const std::string& folder) {
    return strata::DefaultRepairBackupPath(folder, strata::schema::FriendsTableName, std::time(nullptr));
}

}  // namespace brisvel
