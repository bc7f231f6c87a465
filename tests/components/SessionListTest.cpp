// The process-wide session list: the default session, finding and opening sessions by name,
// the current session, freeing sessions and putting the list back with CloseAll.
#include "components/ComponentErrors.h"
#include "tests/components/ComponentsFixture.h"

#include <stdexcept>

namespace components::testing {
namespace {

using SessionListTest = ComponentsTest;

// The default session is at index 0, named Default, and inactive until started, so no session is
// current yet. FindSession maps the empty name to it and compares names without regard to case.
// Where FindSession returns null for an unknown name, GetSessionByName throws, and AddSession
// refuses a name that differs only in case.
TEST_F(SessionListTest, TheDefaultSessionIsFirstInactiveAndFoundWithoutAName) {
    TStrataSessionList& sessions = Sessions();
    TStrataSession& standard = sessions.GetDefaultSession();
    EXPECT_EQ(&sessions.GetSession(0), &standard);
    EXPECT_TRUE(standard.GetIsDefault());
    EXPECT_EQ(standard.GetSessionName(), "Default");
    EXPECT_FALSE(standard.GetActive());
    EXPECT_EQ(sessions.CurrentSession(), nullptr);

    EXPECT_EQ(sessions.FindSession(""), &standard);
    EXPECT_EQ(sessions.FindSession("dEFAULT"), &standard);
    EXPECT_EQ(sessions.FindSession("Other"), nullptr);
    EXPECT_EQ(DatabaseErrorOf([&] { sessions.GetSessionByName("Other"); }), "Session name Other is not valid.");
    EXPECT_EQ(DatabaseErrorOf([&] { sessions.AddSession("DEFAULT"); }), "Session name DEFAULT already exists.");
}

// Opening a second session starts the default session first and initializes the engine. Opening it
// again under a name in other case returns the existing session.
TEST_F(SessionListTest, StartingASecondSessionStartsTheDefaultOneFirst) {
    TStrataSession& second = Sessions().OpenSession("Second");
    TStrataSession& standard = Default();
    EXPECT_TRUE(second.GetActive());
    EXPECT_TRUE(standard.GetActive());
    EXPECT_TRUE(strata::GetStrataInitialized());
    EXPECT_EQ(&Sessions().OpenSession("SECOND"), &second);

    // Each has an engine session of its own; reaching one through the session lock makes it
    // the engine's current one.
    EXPECT_EQ(Sessions().CurrentSession(), &standard);
    strata::TDataSession& secondEngine = second.GetHandle();
    EXPECT_EQ(Sessions().CurrentSession(), &second);
    EXPECT_EQ(&strata::GetCurrentDataSession(), &secondEngine);
    // Reaching the default session's handle here makes it current again, as the next check shows.
    EXPECT_NE(&standard.GetHandle(), &secondEngine);
    EXPECT_EQ(Sessions().CurrentSession(), &standard);
    // LockSession makes the session current, and it stays current until it is unlocked.
    Sessions().GetSessionByName("second").LockSession();
    EXPECT_EQ(Sessions().CurrentSession(), &second);
    second.UnlockSession();
    // Closing the second session leaves the default one active and current.
    second.Close();
    EXPECT_EQ(Sessions().CurrentSession(), &standard);
    EXPECT_TRUE(standard.GetActive());
}

// Closing the default session stops every other session, shuts the engine down and leaves no
// session current.
TEST_F(SessionListTest, StoppingTheDefaultSessionStopsTheOthersFirstAndShutsTheEngineDown) {
    TStrataSession& second = Sessions().OpenSession("Second");
    Default().Close();
    EXPECT_FALSE(second.GetActive());
    EXPECT_FALSE(strata::GetStrataInitialized());
    EXPECT_EQ(Sessions().CurrentSession(), nullptr);
}

// FreeSession stops the session and removes it from the list, taking the count back to 1. The
// default session cannot be freed.
TEST_F(SessionListTest, FreeingASessionStopsItButTheDefaultOneStays) {
    TStrataSession& second = Sessions().OpenSession("Second");
    Sessions().FreeSession(second);
    EXPECT_EQ(Sessions().FindSession("Second"), nullptr);
    EXPECT_EQ(Sessions().GetCount(), 1);
    EXPECT_TRUE(Default().GetActive());
    EXPECT_THROW(Sessions().FreeSession(Default()), std::invalid_argument);
}

// CloseAll frees both the active and the inactive session and shuts the engine down. The new
// default session has KeepConnections true and is inactive, although the old one had
// KeepConnections turned off.
TEST_F(SessionListTest, CloseAllFreesEverySessionAndMakesAFreshDefaultSession) {
    Default().SetKeepConnections(false);
    Sessions().OpenSession("Active");
    Sessions().AddSession("Inactive");
    Sessions().CloseAll();

    EXPECT_FALSE(strata::GetStrataInitialized());
    ASSERT_EQ(Sessions().GetCount(), 1);
    EXPECT_EQ(Sessions().FindSession("Active"), nullptr);
    EXPECT_EQ(Sessions().FindSession("Inactive"), nullptr);
    EXPECT_TRUE(Default().GetIsDefault());
    EXPECT_TRUE(Default().GetKeepConnections());
    EXPECT_FALSE(Default().GetActive());
}

}  // namespace
}  // namespace components::testing
