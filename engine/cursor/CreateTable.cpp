/*
 * Creates a table through the closed cursor that names it. The cursor's state and the definition
 * are checked before anything is made; then the directory creates the table and closes it straight
 * away.
 */
#include "engine/cursor/CreateTable.h"

#include "engine/cursor/CursorErrorNames.h"
#include "engine/cursor/DataCursor.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/session/DataDirectory.h"
#include "support/errors/StrataErrors.h"

namespace strata {

void CreateTable(TDataCursor& cursor, TTableDefinition definition, bool replaceExisting) {
    TDataDirectory& directory = cursor.GetDirectory();
    const std::string& tableName = cursor.GetTableName();
    const TCursorErrorNames names(directory, tableName);
    if (cursor.GetIsOpen()) names.Raise(STRATA_TABLEOPEN);
    if (!cursor.GetExclusive() || cursor.GetReadOnly()) names.Raise(STRATA_OSEACCES);
    CheckNewTableDefinition(definition, {names.GetDatabaseName(), tableName});
    // This check is skipped with replaceExisting, so the existing table is left for
    // CreateDataTable to replace.
    if (!replaceExisting && directory.DataTableExists(tableName, cursor.GetInMemory()))
        names.Raise(STRATA_TABLEEXISTS);
    TDataTable* table = nullptr;
    const int created =
        directory.CreateDataTable(tableName, definition, cursor.GetIsTemporary(), cursor.GetInMemory(), table);
    // Both directory calls return 0 or a negated error code; a return of -13060 raises 13060.
    if (created != 0) names.Raise(static_cast<TErrorCode>(-created));
    // The table's only user closes it: the close writes the new table's headers and definitions.
    const int closed = directory.CloseDataTable(table, false, false, false);
    if (closed != 0) names.Raise(static_cast<TErrorCode>(-closed));
}

}  // namespace strata
