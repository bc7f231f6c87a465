#include "support/errors/StrataErrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace strata {
namespace {

EStrataEngineError Raised(TErrorCode code, const TErrorContexts& contexts) {
    try {
        RaiseError(code, contexts);
    } catch (const EStrataEngineError& error) {
        return error;
    }
    ADD_FAILURE() << "RaiseError returned";
    return EStrataEngineError(0, "", {}, 0, 0);
}

TEST(EngineErrors, MessageNamesTheTable) {
    const EStrataEngineError error = Raised(STRATA_HEADERCORRUPT, {.Table = "base"});
    EXPECT_STREQ(error.what(), "Strata Engine Error # 8961 Header information corrupt in the table 'base'");
    EXPECT_EQ(error.ErrorCode(), 8961);
    EXPECT_EQ(error.EngineMessage(), "Header information corrupt in the table 'base'");
    EXPECT_EQ(error.TableName(), "base");
    EXPECT_EQ(GetLastErrorNumber(), 8961);
}

TEST(EngineErrors, ContextsFillPlaceholdersInTheOrderOfEachMessage) {
    const TErrorContexts contexts{.Server = "srv", .User = "anna", .Database = "/data", .Table = "base",
                                  .Field = "Nick", .Index = "ByNick", .Detail = "Nick = 'x'"};
    struct Case {
        TErrorCode code;
        const char* expected;
    } const cases[] = {
        {STRATA_INVALIDIDXDESC, "Invalid field number 'Nick' specified in the index 'ByNick' for the table 'base'"},
        {STRATA_KEYVIOL, "Duplicate key found in the index 'ByNick' of the table 'base'"},
        {STRATA_INVALIDFILTER, "Filter error for the table 'base' - Nick = 'x'"},
        {STRATA_REMOTENOTAUTH,
         "The user 'anna' is not authorized to perform this operation with the database '/data' on the "
         "database server at 'srv'"},
        {STRATA_OSUNKNOWN, "An unknown operating system error occurred with the table 'base'"},
        {STRATA_NOTINITIALIZED, "The database engine is not initialized"},
        {STRATA_REMOTEINVUSER, "The user name is either invalid or blank"},
    };
    for (const Case& c : cases) {
        AssignErrorContexts(c.code, 5, 0, contexts);
        EXPECT_EQ(GetErrorString(c.code), c.expected) << c.code;
    }
}

TEST(EngineErrors, CodesWithoutMessageGiveTheUnknownText) {
    for (TErrorCode code : {TErrorCode{STRATA_REMOTECALLBACK}, TErrorCode{1}, TErrorCode{65535}})
        EXPECT_EQ(GetErrorString(code), "An unknown error occurred") << code;
    EXPECT_EQ(TranslateErrorConstant(11010), "STRATA_OSENOENT");
    EXPECT_EQ(TranslateErrorConstant(12345), "");
}

TEST(EngineErrors, EveryNamedCodeFillsAllItsPlaceholders) {
    AssignErrorContexts(0, 0, 0, {.Server = "1", .User = "2", .Database = "3", .Table = "4", .Field = "5",
                                  .Index = "6", .Detail = "7"});
    int named = 0;
    for (int code = 1; code <= 65535; ++code) {
        const std::string constant = TranslateErrorConstant(static_cast<TErrorCode>(code));
        if (constant.empty()) continue;
        ++named;
        EXPECT_EQ(constant.rfind("STRATA_", 0), 0u) << code;
        EXPECT_EQ(GetErrorString(static_cast<TErrorCode>(code)).find("%s"), std::string::npos) << code;
    }
    EXPECT_GT(named, 0);
}

TEST(EngineErrors, ContextsAreDataNotFormats) {
    AssignErrorContexts(STRATA_OSENOENT, 0, 0, {.Table = "/tmp/%s%n%d"});
    EXPECT_EQ(GetErrorString(STRATA_OSENOENT), "Table '/tmp/%s%n%d' does not exist");
}

TEST(EngineErrors, LongTextsAreCut) {
    const std::string path(400, 'p');
    const EStrataEngineError error = Raised(STRATA_OSENOENT, {.Table = path});
    EXPECT_EQ(GetErrorContext(3), std::string(255, 'p'));
    EXPECT_EQ(error.TableName(), std::string(255, 'p'));
    EXPECT_EQ(error.EngineMessage().size(), 254u);
    EXPECT_EQ(error.EngineMessage(), ("Table '" + path).substr(0, 254));
}

TEST(EngineErrors, RaiseRecordsTheOSErrorAndReplacesEarlierContexts) {
    AssignErrorContexts(STRATA_KEYVIOL, 1, 2, {.Field = "old", .Index = "old"});
    errno = ENOENT;
    const EStrataEngineError error = Raised(STRATA_OSENOENT, {.Table = "/tmp/x.DAT"});
    EXPECT_EQ(GetErrorContext(7), std::to_string(ENOENT));
    EXPECT_EQ(GetErrorContext(8), "0");
    EXPECT_EQ(error.OSErrorCode(), ENOENT);
    EXPECT_EQ(GetErrorContext(3), "/tmp/x.DAT");
    EXPECT_EQ(GetErrorContext(4), "");
    EXPECT_EQ(GetErrorContext(5), "");
    EXPECT_EQ(GetErrorContext(2), "");

    ClearErrorContexts();
    EXPECT_EQ(GetLastErrorNumber(), 0);
    EXPECT_EQ(GetErrorContext(3), "");
    EXPECT_EQ(GetErrorContext(7), "0");
}

TEST(EngineErrors, ConcurrentRaisesKeepTheirOwnMessages) {
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &mismatches] {
            const std::string table = "table" + std::to_string(t);
            for (int i = 0; i < 500; ++i) {
                try {
                    RaiseError(STRATA_TABLEOPEN, {.Table = table});
                } catch (const EStrataEngineError& error) {
                    if (error.EngineMessage() != "The table '" + table + "' is already in use") ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace strata
