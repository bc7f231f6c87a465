/*
 * Keeps the process's sessions in a vector, default session first, behind one recursive mutex that
 * every public member takes. FindSession, AddSession and GetDefaultSession are called again while
 * that mutex is already held, which its recursion allows. Freeing closes a session before
 * destroying it and keeps the first close failure to raise once the list is consistent again;
 * CloseAll then restores a default session. Auto-session numbers live in a bit vector indexed by
 * number.
 */
#include "components/SessionList.h"

#include "components/ComponentErrors.h"
#include "components/DatabaseNames.h"
#include "components/StrataSession.h"
#include "engine/session/StrataEngine.h"
#include "framework/data/DatabaseError.h"


#include <stdexcept>

namespace components {

TStrataSessionList::TStrataSessionList() {
    // The engine's process-wide state is made at its first use; touching it here makes it
    // before this list, so that it is freed after the list, whose default session shuts the
    // engine down at process end.
    strata::GetStrataInitialized();
    AddDefaultSession();
}

TStrataSessionList::~TStrataSessionList() {
    std::exception_ptr dropped;
    FreeAll(dropped);
}

void TStrataSessionList::AddDefaultSession() {
    // The true flag marks this session as the default; it has no owner, the list alone keeps it
    // alive.
    sessions_.push_back(std::unique_ptr<TStrataSession>(new TStrataSession(std::string(DefaultSessionName), nullptr, true)));
}

TStrataSession* TStrataSessionList::FindSession(std::string_view name) {
    std::lock_guard lock(section_);
    // An empty name is never matched against names; it stands for the default session.
    if (name.empty()) return &GetDefaultSession();
    for (const auto& session : sessions_) {
        if (SameNameIgnoringCase(session->GetSessionName(), name)) return session.get();
    }
    return nullptr;
}

TStrataSession& TStrataSessionList::GetSessionByName(std::string_view name) {
    TStrataSession* session = FindSession(name);
    if (session == nullptr) framework::DatabaseErrorFmt(SInvalidSessionName, {name});
    return *session;
}

TStrataSession& TStrataSessionList::OpenSession(std::string_view name) {
    std::lock_guard lock(section_);
    TStrataSession* session = FindSession(name);
    // The lock is held throughout, so no other thread can add the same name between the lookup and
    // the add.
    if (session == nullptr) session = &AddSession(name);
    session->Open();
    return *session;
}

TStrataSession* TStrataSessionList::CurrentSession() {
    std::lock_guard lock(section_);
    // Null while the engine is not initialized; otherwise the engine's current session is matched
    // by the address of each session's handle.
    if (!strata::GetStrataInitialized()) return nullptr;
    const strata::TDataSession* current = &strata::GetCurrentDataSession();
    for (const auto& session : sessions_) {
        if (session->handle_ == current) return session.get();
    }
    return nullptr;
}

TStrataSession& TStrataSessionList::GetDefaultSession() {
    std::lock_guard lock(section_);
    return *sessions_.front();
}

TStrataSession& TStrataSessionList::AddSession(std::string_view name, QObject* owner) {
    std::lock_guard lock(section_);
    // An empty name skips the duplicate check, since FindSession would answer the default session
    // for it.
    if (!name.empty() && FindSession(name) != nullptr) framework::DatabaseErrorFmt(SDuplicateSessionName, {name});
    sessions_.push_back(std::unique_ptr<TStrataSession>(new TStrataSession(std::string(name), owner, false)));
    return *sessions_.back();
}

void TStrataSessionList::FreeSession(TStrataSession& session) {
    std::lock_guard lock(section_);
    if (session.GetIsDefault()) throw std::invalid_argument("the default session lives as long as the session list");
    std::exception_ptr failure;
    try {
        session.Close();
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->get() != &session) continue;
        // Out of the list before it goes, so that nothing finds it while it is destroyed.
        const std::unique_ptr<TStrataSession> freed = std::move(*it);
        sessions_.erase(it);
        break;
    }
    // The close failure is raised only after the session is out of the list and destroyed.
    if (failure) std::rethrow_exception(failure);
}

void TStrataSessionList::CloseAll() {
    std::lock_guard lock(section_);
    std::exception_ptr failure;
    FreeAll(failure);
    // A fresh default session restores the rule that the first entry is the default, even when a
    // close failed.
    AddDefaultSession();
    if (failure) std::rethrow_exception(failure);
}

void TStrataSessionList::FreeAll(std::exception_ptr& failure) {
    std::lock_guard lock(section_);
    while (!sessions_.empty()) {
        try {
            // Last first, so the default session at the front stops last and shuts the engine down
            // after every other session.
            sessions_.back()->Close();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        // Freed even when its close threw; any later failure is dropped in favour of the first.
        const std::unique_ptr<TStrataSession> freed = std::move(sessions_.back());
        sessions_.pop_back();
    }
}

int TStrataSessionList::GetCount() {
    std::lock_guard lock(section_);
    return static_cast<int>(sessions_.size());
}

TStrataSession& TStrataSessionList::GetSession(int index) {
    std::lock_guard lock(section_);
    return *sessions_.at(static_cast<std::size_t>(index));
}

std::string TStrataSessionList::TakeAutoSessionName(std::string_view base, int& number) {
    std::lock_guard lock(section_);
    for (number = 1;; ++number) {
        // Grows on demand; index 0 is never used, as numbers start at 1.
        if (static_cast<std::size_t>(number) >= usedAutoNumbers_.size()) usedAutoNumbers_.resize(number + 1, false);
        if (usedAutoNumbers_[number]) continue;
        std::string name = std::string(base) + "_" + std::to_string(number);
        // Example: base "Query" with 1 marked and a session already named "Query_2" skips 2
        // without marking it and takes "Query_3".
        if (FindSession(name) != nullptr) continue;
        usedAutoNumbers_[number] = true;
        return name;
    }
}

void TStrataSessionList::ReleaseAutoSessionNumber(int number) {
    std::lock_guard lock(section_);
    if (number > 0 && static_cast<std::size_t>(number) < usedAutoNumbers_.size()) usedAutoNumbers_[number] = false;
}

TStrataSessionList& Sessions() {
    // A function-local static, initialized once on the first call even under concurrent calls, and
    // destroyed among the static objects at exit.
    static TStrataSessionList sessions;
    return sessions;
}

}  // namespace components
