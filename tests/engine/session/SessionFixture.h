// Common ground of the session and directory tests: an initialised support library, a
// private directory opened as a data directory of a fresh session, the address book's table
// definition (it has a BLOB field, so its tables have all three files) and helpers to make,
// open and fill tables.
#pragma once

#include "engine/format/TableFileNames.h"
#include "engine/record/RecordCursor.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "support/FileLayer.h"
#include "tests/engine/record/DataFileFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace strata::testing_session {

using testing_table::FriendsDefinitions;
using schema::FriendsFirstSlot;
using schema::FriendsRecordSize;
using testing_table::Raised;

inline constexpr int Refused = -static_cast<int>(STRATA_OSEACCES);
inline constexpr int NotRegistered = -static_cast<int>(STRATA_OSENOENT);

inline TTableDefinition FriendsTable() {
    TTableDefinition definition;
    definition.FieldDefinitions = FriendsDefinitions();
    return definition;
}

// Whether this build's file layer has in-memory files; the tests of in-memory tables skip
// while it has none (creating one answers 11023).
inline bool MemoryFilesAvailable() {
    TAbstractFile* file = nullptr;
    const std::int32_t handle = FileList().CreateFile("probe", true, file, true);
    if (handle == -static_cast<std::int32_t>(STRATA_OSENODEV)) return false;
    if (handle > 0) FileList().CloseFile(file, true, handle);  // temporary: gone once closed
    return true;
}

// Appends a record whose field bytes are all `value`, as every change ends.
inline void Append(TDataTable& table, std::uint8_t value) {
    TRecordCursor cursor;
    TPinnedRecord record;
    ASSERT_TRUE(table.GetNextFreeRecord(cursor, record));
    record->Initialize(true);
    std::vector<std::uint8_t> image(record->GetRecordSize(), value);
    record->CopyRecordBuffer(image);
    record.Release();
    table.FlushAfterWrite(false);
}

class SessionTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (session != nullptr) {
            EXPECT_NO_THROW(session->CheckInvariants());
        }
    }

    // Makes the table's files as table creation does: created, then closed (which writes them).
    void Create(const std::string& name, bool inMemory = false) {
        TDataTable* table = nullptr;
        ASSERT_EQ(directory->CreateDataTable(name, FriendsTable(), false, inMemory, table), 0);
        ASSERT_EQ(directory->CloseDataTable(table, false, false, false), 0);
    }

    TDataTable* Open(const std::string& name, bool exclusive, bool inMemory = false) {
        TDataTable* table = nullptr;
        EXPECT_EQ(directory->OpenDataTable(name, table, false, false, false, inMemory, false, exclusive), 0);
        return table;
    }

    bool OnDisk(const std::string& fileName) const { return testing_files::PathExists(dir / fileName); }
    std::int64_t DiskSize(const std::string& fileName) const {
        return static_cast<std::int64_t>(std::filesystem::file_size(dir / fileName));
    }

    TSupportScope support;
    testing_files::TestDirectory dir;
    std::unique_ptr<TDataSession> session = std::make_unique<TDataSession>(false);
    TDataDirectory* directory = &session->OpenDataDirectory("BASE", dir.Path());
};

}  // namespace strata::testing_session
