// The address book's table with a secondary index on Nick, for the tests that write it and
// strike its writes.
#pragma once

#include "engine/format/TableDefinitionChecks.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "schema/FriendsTable.h"

#include <gtest/gtest.h>

#include <string>

namespace strata::testing_cursor {

// Makes the empty table "base", with the index "ByNick" on Nick, in the folder at path (which
// exists and ends with the path delimiter).
inline void CreateNickIndexedFriendsTable(const std::string& path) {
    TDataSession session(false);
    TDataDirectory& directory = session.OpenDataDirectory("BASE", path);
    TTableDefinition definition = schema::FriendsTableDefinition();
    TIndexDefinition& byNick = definition.IndexDefinitions[1];
    byNick.IndexName.Set("ByNick");
    byNick.KeyFields[0] = schema::ffNick;
    definition.IndexCount = 1;
    CheckNewTableDefinition(definition, {path, "base"});
    TDataTable* table = nullptr;
    ASSERT_EQ(directory.CreateDataTable("base", definition, false, false, table), 0);
    directory.CloseDataTable(table, false, false, false);
    session.FreeDataDirectories();
}

}  // namespace strata::testing_cursor
