/*
 * Tests how engine errors are built and thrown. GetErrorString fills a code's message with the
 * database, table, field, index and detail names from a TErrorContexts. RaiseError throws an
 * EStrataEngineError that carries this message, the contexts, the detail as extra text, and the OS
 * error read from errno at that moment. Raised turns the throw into a returned value so that each
 * test can inspect it. The tests also cover codes without a message, the cutting of long texts,
 * RaiseCorruption's detail format, STRATA_ASSERT, and raises from several threads at once.
 */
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
    // Reached only if RaiseError returned; the test has already failed, and an empty error with
    // code 0 is returned so the caller can still read it.
    ADD_FAILURE() << "RaiseError returned";
    return EStrataEngineError(0, "", {}, 0);
}

TEST(EngineErrors, MessageNamesTheTable) {
    const EStrataEngineError error = Raised(STRATA_HEADERCORRUPT, {.Table = "base"});
    // what() is a fixed prefix, then the code's number, then the message, which names the table
    // from the context.
    EXPECT_STREQ(error.what(), "Strata Engine Error # 8961 Header information corrupt in the table 'base'");
    EXPECT_EQ(error.ErrorCode(), 8961);
    EXPECT_EQ(error.EngineMessage(), "Header information corrupt in the table 'base'");
    EXPECT_EQ(error.TableName(), "base");
}

TEST(EngineErrors, ContextsFillPlaceholdersInTheOrderOfEachMessage) {
    // The same full set of contexts serves every code, and each message uses only the contexts it
    // names, in its own order.
    const TErrorContexts contexts{.Database = "/data", .Table = "base",
                                  .Field = "Nick", .Index = "ByNick", .Detail = "slot 3: bad"};
    struct Case {
        TErrorCode code;
        const char* expected;
    } const cases[] = {
        {STRATA_INVALIDIDXDESC, "Invalid field number 'Nick' specified in the index 'ByNick' for the table 'base'"},
        {STRATA_KEYVIOL, "Duplicate key found in the index 'ByNick' of the table 'base'"},
        {STRATA_SEARCHCOLREQD, "Invalid field 'Nick' specified for the index 'ByNick' in the table 'base'"},
        {STRATA_MINVALERR, "The value for the field 'Nick' in the table 'base' is below the minimum allowable value"},
        {STRATA_INDEXCORRUPT, "Index page buffers corrupt in the table 'base'"},
        {STRATA_OSUNKNOWN, "An unknown operating system error occurred with the table 'base'"},
        {STRATA_INVALIDFILTER, "Filter error for the table 'base' - slot 3: bad"},
        {STRATA_SQLPARSE, "SQL error - slot 3: bad"},
        {STRATA_NOTINITIALIZED, "The database engine is not initialized"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetErrorString(c.code, contexts), c.expected) << c.code;
        // An OS error present when raising must not change the message text.
        errno = EIO;
        const EStrataEngineError error = Raised(c.code, contexts);
        EXPECT_EQ(error.EngineMessage(), c.expected) << c.code;
        EXPECT_EQ(error.what(), "Strata Engine Error # " + std::to_string(c.code) + " " + c.expected) << c.code;
        // The detail is carried as extra text even when the message does not show it.
        EXPECT_EQ(error.ExtraText(), "slot 3: bad") << c.code;
    }
}

TEST(EngineErrors, CodesWithoutMessageGiveTheUnknownText) {
    // Codes with no message, STRATA_NONE included, give the unknown text; TranslateErrorConstant
    // returns a code's constant name, or an empty string for an unnamed code.
    for (TErrorCode code : {TErrorCode{STRATA_NONE}, TErrorCode{1}, TErrorCode{11276}, TErrorCode{65535}})
        EXPECT_EQ(GetErrorString(code, {.Table = "base"}), "An unknown error occurred") << code;
    EXPECT_EQ(TranslateErrorConstant(11010), "STRATA_OSENOENT");
    EXPECT_EQ(TranslateErrorConstant(12345), "");
}

TEST(EngineErrors, EveryNamedCodeFillsAllItsPlaceholders) {
    const TErrorContexts contexts{.Database = "3", .Table = "4", .Field = "5",
                                  .Index = "6", .Detail = "7"};
    int named = 0;
    // The scan covers the whole 16-bit range: every code with a constant name must start with
    // STRATA_ and leave no %s unfilled, and at least one code must be named.
    for (int code = 1; code <= 65535; ++code) {
        const std::string constant = TranslateErrorConstant(static_cast<TErrorCode>(code));
        if (constant.empty()) continue;
        ++named;
        EXPECT_EQ(constant.rfind("STRATA_", 0), 0u) << code;
        EXPECT_EQ(GetErrorString(static_cast<TErrorCode>(code), contexts).find("%s"), std::string::npos) << code;
    }
    EXPECT_GT(named, 0);
}

TEST(EngineErrors, ContextsAreDataNotFormats) {
    // Percent signs in a context are copied as text, never read as format directives.
    EXPECT_EQ(GetErrorString(STRATA_OSENOENT, {.Table = "/tmp/%s%n%d"}), "Table '/tmp/%s%n%d' does not exist");
}

TEST(EngineErrors, LongTextsAreCut) {
    const std::string path(400, 'p');
    const EStrataEngineError error = Raised(STRATA_OSENOENT, {.Database = path, .Table = path, .Detail = path});
    // Contexts are cut to 255 characters and the message to 254.
    EXPECT_EQ(error.DatabaseName(), std::string(255, 'p'));
    EXPECT_EQ(error.TableName(), std::string(255, 'p'));
    EXPECT_EQ(error.ExtraText(), std::string(255, 'p'));
    EXPECT_EQ(error.EngineMessage().size(), 254u);
    EXPECT_EQ(error.EngineMessage(), ("Table '" + path).substr(0, 254));
}

TEST(EngineErrors, RaiseCarriesTheOSErrorAndOnlyTheGivenContexts) {
    errno = ENOENT;
    const EStrataEngineError error = Raised(STRATA_OSENOENT, {.Table = "/tmp/x.DAT"});
    // errno is read when the error is raised, and contexts that were not given stay empty.
    EXPECT_EQ(error.OSErrorCode(), ENOENT);
    EXPECT_EQ(error.TableName(), "/tmp/x.DAT");
    EXPECT_EQ(error.DatabaseName(), "");
    EXPECT_EQ(error.FieldName(), "");
    EXPECT_EQ(error.IndexName(), "");

    errno = 0;
    // With errno at 0, the error carries OS code 0.
    EXPECT_EQ(Raised(STRATA_KEYVIOL, {.Index = "ByNick"}).OSErrorCode(), 0);
}

TEST(EngineErrors, CorruptionNamesFileUnitAndProblemInTheDetailOnly) {
    try {
        // The detail is assembled as file, unit: problem, while the message still names only the
        // table and the database context is kept.
        RaiseCorruption(STRATA_INDEXCORRUPT, {.Database = "/data/", .Table = "base"}, "/data/base.IDX", "page 17",
                        "no keys on a leaf");
        ADD_FAILURE() << "RaiseCorruption returned";
    } catch (const EStrataEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), STRATA_INDEXCORRUPT);
        EXPECT_EQ(error.EngineMessage(), "Index page buffers corrupt in the table 'base'");
        EXPECT_EQ(error.DatabaseName(), "/data/");
        EXPECT_EQ(error.ExtraText(), "/data/base.IDX, page 17: no keys on a leaf");
    }
    try {
        // An empty unit drops both the comma and the unit.
        RaiseCorruption(STRATA_HEADERCORRUPT, {.Table = "base"}, "base.DAT", "", "too short");
        ADD_FAILURE() << "RaiseCorruption returned";
    } catch (const EStrataEngineError& error) {
        EXPECT_EQ(error.ExtraText(), "base.DAT: too short");
    }
}

TEST(EngineErrors, AssertionsThrowLogicErrorsNamingWhereTheyFailed) {
    EXPECT_NO_THROW(STRATA_ASSERT(1 + 1 == 2, "arithmetic"));
    try {
        STRATA_ASSERT(1 + 1 == 3, "a pin is held");
        ADD_FAILURE() << "the assertion passed";
    } catch (const std::logic_error& error) {
        // The message is the assertion's text, followed by the file name and line in parentheses;
        // __LINE__ - 3 is the line of the failing STRATA_ASSERT.
        const std::string expected = "a pin is held (ErrorsTest.cpp:" + std::to_string(__LINE__ - 3) + ")";
        EXPECT_EQ(error.what(), expected);
    }
}

TEST(EngineErrors, ConcurrentRaisesKeepTheirOwnMessages) {
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // Each thread counts into its own element, so no two threads write the same counter; a
        // mismatch would mean one thread's message showed another thread's table.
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
