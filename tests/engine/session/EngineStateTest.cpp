// The engine's process-wide state: initializing and exiting, the default and the current
// session, additional sessions, and what exiting writes.
#include "engine/session/StrataEngine.h"
#include "tests/engine/session/SessionFixture.h"

#include <gtest/gtest.h>

namespace strata::testing_session {
namespace {

// Each test ends by checking the engine's invariants and then exiting, so the next test starts
// uninitialized; this relies on ExitStrata being harmless when repeated.
class EngineStateTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_NO_THROW(CheckEngineInvariants());
        ExitStrata();
    }
};

TEST_F(EngineStateTest, NoSessionBeforeInitializationOrAfterExit) {
    // A session can be constructed before the engine is initialized; only the current-session
    // calls refuse.
    TDataSession other(false);
    EXPECT_FALSE(GetStrataInitialized());
    // Raised runs the call and returns what the thrown error carries, so the code can be compared.
    EXPECT_EQ(Raised([] { GetCurrentDataSession(); }).Code, STRATA_NOTINITIALIZED);
    EXPECT_EQ(Raised([&] { SetCurrentDataSession(other); }).Code, STRATA_NOTINITIALIZED);

    InitializeStrata();
    EXPECT_TRUE(GetStrataInitialized());
    EXPECT_NO_THROW(GetCurrentDataSession());
    ExitStrata();
    EXPECT_EQ(Raised([] { GetCurrentDataSession(); }).Code, STRATA_NOTINITIALIZED);
    // A second exit, with nothing initialized, does not throw.
    EXPECT_NO_THROW(ExitStrata());
}

TEST_F(EngineStateTest, InitializingMakesOneDefaultSessionThatTracksNoCursors) {
    InitializeStrata();
    TDataSession& session = GetCurrentDataSession();
    // The default session does not track cursors, unlike the sessions made with true elsewhere.
    EXPECT_FALSE(session.GetTrackCursors());
    // Initializing again keeps the existing default session rather than making a new one.
    InitializeStrata();
    EXPECT_EQ(&GetCurrentDataSession(), &session);
    EXPECT_NO_THROW(CheckEngineInvariants());
}

TEST_F(EngineStateTest, ClosingTheCurrentSessionMakesTheDefaultOneCurrentAgain) {
    InitializeStrata();
    TDataSession& standard = GetCurrentDataSession();
    // The caller owns the added session through the returned pointer.
    std::unique_ptr<TDataSession> added = StartDataSession(true);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->GetTrackCursors());
    SetCurrentDataSession(*added);
    EXPECT_EQ(&GetCurrentDataSession(), added.get());

    // Takes the pointer by reference and resets it to null, and the default session becomes
    // current again.
    CloseDataSession(added);
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(&GetCurrentDataSession(), &standard);
    // Closing an already-null pointer does nothing and does not throw.
    EXPECT_NO_THROW(CloseDataSession(added));
}

TEST_F(EngineStateTest, ExitingWritesWhatTheSessionsExclusiveTablesHaveCached) {
    testing_files::TestDirectory dir;
    InitializeStrata();
    // The directory belongs to the engine's current session, so exiting reaches it.
    TDataDirectory& directory = GetCurrentDataSession().OpenDataDirectory("BASE", dir.Path());
    TDataTable* table = nullptr;
    ASSERT_EQ(directory.CreateDataTable("base", FriendsTable(), false, false, table), 0);
    // Only cached by the open table; the file still holds just its header at this point.
    Append(*table, 9);
    ExitStrata();
    // One record on disk after the exit shows that exiting wrote the table's cache.
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(dir / "base.DAT")),
              FriendsFirstSlot + FriendsRecordSize);
}

}  // namespace
}  // namespace strata::testing_session
