// One session: its name rules, auto-session names, settings and when they reach the engine
// session, starting, the session lock, passwords and the database listeners.
#include "components/ComponentErrors.h"
#include "components/StrataDatabase.h"
#include "tests/components/ComponentsFixture.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace components::testing {
namespace {

using SessionTest = ComponentsTest;

// A name another session holds is refused in any case, but a session may change the case of its
// own name. Only local sessions are accepted, and the type stays stLocal. While active, the
// session cannot be renamed; an auto-session gets its own message, and its auto naming cannot be
// turned off.
TEST_F(SessionTest, NameRules) {
    TStrataSession& other = Sessions().AddSession("Other");
    EXPECT_EQ(DatabaseErrorOf([&] { other.SetSessionName("default"); }), "Session name default already exists.");
    EXPECT_NO_THROW(other.SetSessionName("OTHER"));
    EXPECT_EQ(DatabaseErrorOf([&] { other.SetSessionType(stRemote); }), "Remote sessions are not supported.");
    EXPECT_EQ(other.GetSessionType(), stLocal);

    other.Open();
    EXPECT_EQ(DatabaseErrorOf([&] { other.SetSessionName("Renamed"); }),
              "Cannot perform this operation on an active session.");

    TStrataSession& automatic = Sessions().AddSession();
    automatic.SetAutoSessionName(true);
    automatic.Open();
    EXPECT_EQ(DatabaseErrorOf([&] { automatic.SetSessionName("Renamed"); }),
              "Cannot perform this operation on the active auto-session.");
    EXPECT_EQ(DatabaseErrorOf([&] { automatic.SetAutoSessionName(false); }),
              "Cannot perform this operation on an active session.");
}

// AddSession without a name gives a session that Open refuses to start.
TEST_F(SessionTest, ASessionWithoutANameDoesNotStart) {
    TStrataSession& unnamed = Sessions().AddSession();
    EXPECT_EQ(DatabaseErrorOf([&] { unnamed.Open(); }), "Session name is missing.");
    EXPECT_FALSE(unnamed.GetActive());
}

// An auto name is the owner's objectName, or "Session" without an owner, followed by an underscore
// and the lowest number no session's name uses. The numbers are shared across prefixes, so the
// ownerless session gets 3. Freeing Form1_1 frees 1 again, and a name taken by hand uses up its
// number too.
TEST_F(SessionTest, AutoSessionNamesTakeTheOwnersNameAndTheLowestFreeNumber) {
    QObject form;
    form.setObjectName("Form1");
    auto automatic = [&](QObject* owner) -> TStrataSession& {
        TStrataSession& session = Sessions().AddSession({}, owner);
        session.SetAutoSessionName(true);
        return session;
    };
    TStrataSession& first = automatic(&form);
    TStrataSession& second = automatic(&form);
    EXPECT_EQ(first.GetSessionName(), "Form1_1");
    EXPECT_EQ(second.GetSessionName(), "Form1_2");
    EXPECT_EQ(automatic(nullptr).GetSessionName(), "Session_3");

    Sessions().FreeSession(first);
    EXPECT_EQ(automatic(&form).GetSessionName(), "Form1_1");
    // A number whose name a session has taken by hand is passed over.
    Sessions().AddSession("Form1_4");
    EXPECT_EQ(automatic(&form).GetSessionName(), "Form1_5");
}

// Settings made while the engine is not initialized are stored, and GetHandle passes them on when
// it starts the engine. Setting 101 progress steps leaves the earlier 50 in place. While active,
// each accepted change reaches the engine at once.
TEST_F(SessionTest, SettingsReachTheEngineSessionWhenItStartsAndWhenTheyChangeWhileActive) {
    TStrataSession& session = Default();
    session.SetLockRetryCount(3);
    session.SetLockWaitTime(250);
    session.SetLockProtocol(strata::lpOptimistic);
    session.SetStrictChangeDetection(true);
    session.SetForceBufferFlush(true);
    session.SetPrivateDir(dir.Path());
    session.SetProgressSteps(50);
    session.SetProgressSteps(101);
    EXPECT_EQ(session.GetProgressSteps(), 50);
    EXPECT_FALSE(strata::GetStrataInitialized());

    strata::TDataSession& engine = session.GetHandle();
    EXPECT_EQ(engine.GetLockRetries(), 3);
    EXPECT_EQ(engine.GetLockWait(), 250);
    EXPECT_EQ(engine.GetLockProtocol(), strata::lpOptimistic);
    EXPECT_TRUE(engine.GetStrictChangeDetection());
    EXPECT_TRUE(engine.GetForceBufferFlush());
    EXPECT_EQ(engine.GetPrivateDirectory(), dir.Path());
    EXPECT_EQ(engine.GetProgressSteps(), 50);

    session.SetLockRetryCount(7);
    session.SetProgressSteps(101);
    session.SetProgressSteps(10);
    session.SetForceBufferFlush(false);
    EXPECT_EQ(engine.GetLockRetries(), 7);
    EXPECT_EQ(engine.GetProgressSteps(), 10);
    EXPECT_FALSE(engine.GetForceBufferFlush());

    // A value the session holds already is not passed on again.
    engine.SetLockWait(999);
    session.SetLockWaitTime(250);
    EXPECT_EQ(engine.GetLockWait(), 999);
}

// OnStartup runs while the session is inactive and the engine uninitialized. Its exception passes
// through Open and leaves both that way. Clearing the handler lets Open succeed.
TEST_F(SessionTest, OnStartupRunsFirstAndARaiseLeavesTheSessionStopped) {
    TStrataSession& session = Default();
    bool ranInactive = false;
    session.OnStartup = [&](TStrataSession& starting) {
        ranInactive = !starting.GetActive() && !strata::GetStrataInitialized();
        throw std::runtime_error("refused");
    };
    EXPECT_THROW(session.Open(), std::runtime_error);
    EXPECT_TRUE(ranInactive);
    EXPECT_FALSE(session.GetActive());
    EXPECT_FALSE(strata::GetStrataInitialized());

    session.OnStartup = nullptr;
    EXPECT_NO_THROW(session.Open());
}

// LockSession starts an inactive session, and nested locks raise the depth. An extra unlock at
// depth 0 leaves the depth at 0.
TEST_F(SessionTest, TheSessionLockNestsAndStartsTheSession) {
    TStrataSession& session = Default();
    session.LockSession();
    EXPECT_TRUE(session.GetActive());
    session.LockSession();
    EXPECT_EQ(session.GetLockDepth(), 2);
    session.UnlockSession();
    session.UnlockSession();
    EXPECT_EQ(session.GetLockDepth(), 0);
    session.UnlockSession();
    EXPECT_EQ(session.GetLockDepth(), 0);
}

// The lock is one section shared by all sessions. The other thread, locking a different session,
// waits until the first session's depth falls to zero, then enters and makes its session current.
TEST_F(SessionTest, AnotherThreadWaitsForTheLastUnlock) {
    TStrataSession& first = Default();
    TStrataSession& second = Sessions().OpenSession("Second");
    first.LockSession();
    first.LockSession();
    std::atomic<bool> entered = false;
    std::thread other([&] {
        TSessionLock lock(second);
        entered = true;
    });
    first.UnlockSession();
    // Long enough for the other thread to get in if the section let it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    first.UnlockSession();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(Sessions().CurrentSession(), &second);
}

// Passwords reach the engine session and are compared with case. Removing one leaves the others,
// and RemoveAllPasswords empties the list.
TEST_F(SessionTest, PasswordsGoToTheEngineSession) {
    TStrataSession& session = Default();
    session.AddPassword("Secret");
    session.AddPassword("other");
    strata::TDataSession& engine = session.GetHandle();
    EXPECT_TRUE(engine.CheckForPassword("Secret"));
    EXPECT_FALSE(engine.CheckForPassword("secret"));
    session.RemovePassword("Secret");
    EXPECT_FALSE(engine.CheckForPassword("Secret"));
    EXPECT_TRUE(engine.CheckForPassword("other"));
    session.RemoveAllPasswords();
    EXPECT_EQ(engine.GetPasswordCount(), 0u);
}

// The callback from GetPasswordCallback calls OnPassword with the flag already false and returns
// whatever the handler leaves in it. A password the handler adds reaches the engine either way.
TEST_F(SessionTest, OnPasswordAnswersThePasswordCallbackWithItsContinueFlagPresetToFalse) {
    TStrataSession& session = Default();
    bool answer = false;
    bool preset = true;
    session.OnPassword = [&](TStrataSession& asked, bool& continueOpening) {
        preset = continueOpening;
        asked.AddPassword("Secret");
        continueOpening = answer;
    };
    const strata::TPasswordCallback callback = session.GetPasswordCallback();
    EXPECT_FALSE(callback(session.GetHandle(), "base"));
    EXPECT_FALSE(preset);
    answer = true;
    EXPECT_TRUE(callback(session.GetHandle(), "base"));
    EXPECT_TRUE(session.GetHandle().CheckForPassword("Secret"));
}

// The listener hears Open as dcConnect and Close as dcDisconnect. After it is removed, the second
// Open is not heard.
TEST_F(SessionTest, DatabaseListenersHearConnectingAndDisconnecting) {
    TStrataSession& session = Default();
    std::vector<std::pair<std::string, TDatabaseEvent>> heard;
    const int id = session.AddDatabaseListener(
        [&](TStrataDatabase& database, TDatabaseEvent event) { heard.emplace_back(database.GetDatabaseName(), event); });
    TStrataDatabase database;
    database.SetDatabaseName("Friends");
    database.SetDirectory(dir.Path());
    database.Open();
    database.Close();
    session.RemoveDatabaseListener(id);
    database.Open();
    const std::vector<std::pair<std::string, TDatabaseEvent>> expected = {{"Friends", dcConnect},
                                                                         {"Friends", dcDisconnect}};
    EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace components::testing
