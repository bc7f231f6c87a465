// Engine codes the components check, and what a database name says.
#include "components/ComponentErrors.h"
#include "components/DatabaseNames.h"
#include "support/errors/StrataErrors.h"

#include <gtest/gtest.h>

namespace components::testing {
namespace {

// Both signs of 11013 give STRATA_OSEACCES and the same message with the positive number, so the
// sign is dropped; ADD_FAILURE is reached only when Check does not throw.
TEST(ComponentErrorsTest, CheckRaisesTheEngineErrorOfANonZeroCodeWhicheverItsSign) {
    EXPECT_NO_THROW(Check(0));
    for (const int code : {11013, -11013}) {
        try {
            Check(code);
            ADD_FAILURE() << "no error for " << code;
        } catch (const strata::EStrataEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), strata::STRATA_OSEACCES);
            EXPECT_EQ(std::string(error.what()),
                      "Strata Engine Error # 11013 " + strata::GetErrorString(strata::STRATA_OSEACCES, {}));
        }
    }
    // DbiError raises the engine error for the code it is given.
    EXPECT_THROW(DbiError(strata::STRATA_NOTINITIALIZED), strata::EStrataEngineError);
}

TEST(DatabaseNamesTest, PathsAndAliases) {
    struct Case {
        const char* name;
        bool path;
    };
    const Case cases[] = {
        {"C:\\data", true}, {"C:data", true}, {"/srv/data", true}, {"BASE/", true},
        {"Friends", false}, {"", false},      {"Memory", false},
    };
    // Drive forms with or without a backslash, a rooted path and a trailing slash count as paths;
    // a bare or empty name does not. Memory is matched whole, ignoring case.
    for (const Case& c : cases) EXPECT_EQ(IsPathName(c.name), c.path) << c.name;
    EXPECT_TRUE(IsMemoryName("mEmOrY"));
    EXPECT_FALSE(IsMemoryName("Memory2"));
}

TEST(DatabaseNamesTest, AliasesIgnoreCaseAndPathsCountIt) {
    // Names without path characters match ignoring case, while paths must match exactly.
    EXPECT_TRUE(SameDatabaseName("Friends", "FRIENDS"));
    EXPECT_FALSE(SameDatabaseName("Friends", "Friend"));
    EXPECT_TRUE(SameDatabaseName("/srv/data/", "/srv/data/"));
    EXPECT_FALSE(SameDatabaseName("/srv/Data/", "/srv/data/"));
}

}  // namespace
}  // namespace components::testing
