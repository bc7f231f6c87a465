// Common ground of the cursor tests: an initialised support library, a private directory
// with the cursor test table "base" in it, a session whose cursors the tests open (short
// application lock waits), and a second session whose own table object writes the records,
// as another program sharing the table would.
#pragma once

#include "engine/cursor/DataCursor.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "support/SupportFunctions.h"
#include "tests/engine/cursor/CursorTestTable.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace strata::testing_cursor {

// The code `action` raises; 0 when it raises none.
inline int RaisedCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const EStrataEngineError& error) {
        return error.ErrorCode();
    }
    return 0;
}

class CursorTest : public ::testing::Test {
protected:
    // Application locks: the first try and 2 retries, 5 ms apart.
    static constexpr std::uint8_t TestLockRetries = 2;
    static constexpr std::uint16_t TestLockWait = 5;

    CursorTest() : CursorTest(CursorTableDefinition()) {}
    // With "base" made from this definition.
    explicit CursorTest(const TTableDefinition& definition) {
        for (TDataSession* each : {session.get(), writerSession.get()}) {
            each->SetLockRetries(TestLockRetries);
            each->SetLockWait(TestLockWait);
        }
        CreateTable("base", definition);
    }

    void TearDown() override {
        for (const auto& cursor : cursors) EXPECT_NO_THROW(cursor->CheckInvariants());
    }

    void CreateTable(const std::string& name, const TTableDefinition& definition) {
        TDataTable* table = nullptr;
        ASSERT_EQ(directory->CreateDataTable(name, definition, false, false, table), 0);
        ASSERT_EQ(directory->CloseDataTable(table, false, false, false), 0);
    }

    // A cursor of the tests' session on "base" (kept for the invariant check at the end).
    TDataCursor& NewCursor() {
        cursors.push_back(std::make_unique<TDataCursor>(*directory));
        cursors.back()->SetTableName("base");
        return *cursors.back();
    }
    TDataCursor& OpenCursor() {
        TDataCursor& cursor = NewCursor();
        cursor.OpenCursor();
        return cursor;
    }

    // The writing session's table object on "base", opened at first use.
    TDataTable& Writer() {
        if (writer == nullptr) {
            EXPECT_EQ(writerDirectory->OpenDataTable("base", writer, false, false, false, false, false, false), 0);
        }
        return *writer;
    }
    void CloseWriter() {
        if (writer != nullptr) {
            EXPECT_EQ(writerDirectory->CloseDataTable(writer, false, false, false), 0);
        }
        writer = nullptr;
    }
    // Appends records with these Amounts; their record numbers.
    std::vector<std::int32_t> Append(std::initializer_list<std::int32_t> amounts) {
        std::vector<std::int32_t> numbers;
        for (std::int32_t amount : amounts) numbers.push_back(AppendRecord(Writer(), amount));
        return numbers;
    }

    // The Amount of the cursor's current record image; -1 for none or a damaged one.
    static std::int32_t Current(const TDataCursor& cursor) {
        return AmountOf(*cursor.GetTable(), cursor.GetCurrentRecordBuffer());
    }
    // The Amounts GetNextRecord (or GetPriorRecord) returns until it runs out.
    static std::vector<std::int32_t> Walk(TDataCursor& cursor, bool forward) {
        std::vector<std::int32_t> amounts;
        std::vector<std::uint8_t> buffer(cursor.GetRecordSize());
        while ((forward ? cursor.GetNextRecord(buffer) : cursor.GetPriorRecord(buffer)) == STRATA_NONE)
            amounts.push_back(AmountOf(*cursor.GetTable(), buffer));
        return amounts;
    }
    static std::int32_t Bookmark(const TDataCursor& cursor) {
        std::int32_t bookmark = 0;
        cursor.GetBookmark({reinterpret_cast<std::uint8_t*>(&bookmark), sizeof bookmark});
        return bookmark;
    }
    static bool GoToBookmark(TDataCursor& cursor, std::int32_t bookmark) {
        return cursor.SetToBookmark({reinterpret_cast<const std::uint8_t*>(&bookmark), sizeof bookmark});
    }

    TSupportScope support;
    testing_files::TestDirectory dir;
    std::unique_ptr<TDataSession> session = std::make_unique<TDataSession>(false);
    TDataDirectory* directory = &session->OpenDataDirectory("BASE", dir.Path());
    std::unique_ptr<TDataSession> writerSession = std::make_unique<TDataSession>(false);
    TDataDirectory* writerDirectory = &writerSession->OpenDataDirectory("BASE", dir.Path());
    TDataTable* writer = nullptr;
    std::vector<std::unique_ptr<TDataCursor>> cursors;
};

}  // namespace strata::testing_cursor
