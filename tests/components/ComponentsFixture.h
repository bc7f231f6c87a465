// Common ground of the component tests: a private directory, the process-wide session list
// put back as at process start after every test (all tests of a program share it), the
// messages of failed calls, and tables made through the engine in a directory.
#pragma once

#include "components/SessionList.h"
#include "components/StrataSession.h"
#include "engine/session/DataDirectory.h"
#include "engine/session/DataSession.h"
#include "engine/session/StrataEngine.h"
#include "framework/data/DatabaseError.h"
#include "schema/FriendsTable.h"
#include "support/errors/StrataErrors.h"
#include "tests/framework/ErrorText.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <string>

namespace components::testing {

// The message of the framework's database error an operation raises, the components' error for
// misuse.
template <typename Operation>
std::string DatabaseErrorOf(Operation&& operation) {
    return framework::testing::ErrorOf<framework::EDatabaseError>(operation);
}

class ComponentsTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_NO_THROW(Sessions().CloseAll());
        EXPECT_FALSE(strata::GetStrataInitialized());
        EXPECT_EQ(Sessions().GetCount(), 1);
    }

    static TStrataSession& Default() { return Sessions().GetDefaultSession(); }

    // The address book's table files under the name in the directory, made through the engine.
    static void MakeTable(const std::string& directory, const std::string& name) {
        strata::TDataSession& engine = Default().GetHandle();
        strata::TDataDirectory& made = engine.OpenDataDirectory(std::string(), directory);
        strata::TDataTable* table = nullptr;
        ASSERT_EQ(made.CreateDataTable(name, strata::schema::FriendsTableDefinition(), false, false, table), 0);
        ASSERT_EQ(made.CloseDataTable(table, false, false, false), 0);
        engine.CloseDataDirectory(&made);
    }

    testing_files::TestDirectory dir;
};

}  // namespace components::testing
