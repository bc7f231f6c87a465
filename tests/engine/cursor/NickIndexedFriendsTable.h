// The address book's table with a secondary index on Nick, for the tests that write it and
// strike its writes, its made-up photos and their reading back.
#pragma once

#include "engine/cursor/DataCursor.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "schema/FriendsTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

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

// A made-up photo of that size: the same bytes for the same seed.
inline std::vector<std::uint8_t> PhotoBytes(std::uint32_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;  // a linear congruential step: cheap, repeatable
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

// The whole BLOB of the field in the record image; std::runtime_error when a BLOB call fails.
inline std::vector<std::uint8_t> ReadWholeBlob(TDataCursor& cursor, std::uint16_t field,
                                               std::span<std::uint8_t> record) {
    const auto check = [](TErrorCode code) {
        if (code != STRATA_NONE) throw std::runtime_error("BLOB call answered " + std::to_string(code));
    };
    check(cursor.OpenBlob(field, record, false, bmRead, false));
    std::uint32_t size = 0;
    check(cursor.GetBlobSize(field, record, false, size));
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t read = 0;
    if (size > 0) check(cursor.GetBlob(field, record, false, read, bytes, 0));
    check(cursor.FreeBlob(field, record, false, false));
    return bytes;
}

}  // namespace strata::testing_cursor
