// The process-wide list of sessions.
//
// States: the list is made at its first use with the default session ("Default", inactive)
// as its first entry, and freed at process end, which frees every session, last first; the
// default session's stop shuts the engine down. CloseAll does the same at any time and then
// makes a fresh default session, so the list is as at process start again.
//
// Invariants: the first session is the default session and the only one marked so; session
// names are unique without regard to case (an empty name only while inactive); each auto-session
// number is used by at most one session.
//
// Threads: every operation runs under the process-wide recursive mutex (Section()), which also
// serialises session starts, stops and session locks.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace components {

class TStrataSession;

class TStrataSessionList {
public:
    TStrataSessionList();
    // Frees every session, last first; failures have no one left to reach and are dropped.
    ~TStrataSessionList();
    TStrataSessionList(const TStrataSessionList&) = delete;
    TStrataSessionList& operator=(const TStrataSessionList&) = delete;

    std::recursive_mutex& Section() { return section_; }

    // No name: the default session; else the session of that name without regard to case, or
    // null.
    TStrataSession* FindSession(std::string_view name);
    // As FindSession; none raises "Session name %s is not valid.".
    TStrataSession& GetSessionByName(std::string_view name);
    // The session of that name, made when there is none, and activated.
    TStrataSession& OpenSession(std::string_view name);
    // The session whose engine session is the engine's current one; null when the engine is
    // not initialized or the current one is no session's.
    TStrataSession* CurrentSession();
    TStrataSession& GetDefaultSession();

    // A new, inactive session; a name already used raises "Session name %s already exists.".
    TStrataSession& AddSession(std::string_view name = {}, QObject* owner = nullptr);
    // Stops and frees a session other than the default one (which lives as long as the list);
    // a failure of the stop is raised once the session is freed.
    void FreeSession(TStrataSession& session);
    // Frees every session, last first, then makes a fresh default session; the first failure
    // is raised once all are freed.
    void CloseAll();

    int GetCount();
    TStrataSession& GetSession(int index);

    // Auto-session numbers, from 1: the lowest unused number whose name base + "_" + number
    // no session has is taken and the name made; the number is given back when the session
    // stops deriving its name or is freed.
    std::string TakeAutoSessionName(std::string_view base, int& number);
    void ReleaseAutoSessionNumber(int number);

private:
    void AddDefaultSession();
    // Frees every session, last first; the first failure is kept.
    void FreeAll(std::exception_ptr& failure);

    std::recursive_mutex section_;
    std::vector<std::unique_ptr<TStrataSession>> sessions_;
    std::vector<bool> usedAutoNumbers_;
};

// The process's session list, made at its first use.
TStrataSessionList& Sessions();

// The default session's name.
inline constexpr std::string_view DefaultSessionName = "Default";

}  // namespace components
