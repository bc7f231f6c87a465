/*
 * Keeps the engine's process-wide state in one function-local static guarded by a mutex, and
 * builds the initialize/exit cycle and the choice of current session on top of it.
 * InitializeStrata makes the support scope and the default session. ExitStrata takes both out
 * under the lock and frees the session's directories outside it, so tables close without the lock
 * held. Callers own any further sessions; closing one that is current makes the default session
 * current again.
 */
#include "engine/session/StrataEngine.h"

#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"

#include <mutex>

namespace strata {

namespace {

struct TEngineState {
    std::mutex Section;
    // Before the session: members go in reverse order, so the session's files close first.
    std::unique_ptr<TSupportScope> SupportLibrary;
    std::unique_ptr<TDataSession> DefaultSession;
    TDataSession* CurrentSession = nullptr;
};

// Made at the first use, after the support library's own process-wide objects, so that a
// program ending without ExitStrata frees the engine before them.
TEngineState& State() {
    static TEngineState state;
    return state;
}

}  // namespace

void InitializeStrata() {
    TEngineState& state = State();
    std::lock_guard guard(state.Section);
    if (state.DefaultSession != nullptr) return;
    // The scope is made first but stored only after the session exists. If making the session
    // throws, the state stays untouched and the local scope is destroyed.
    auto support = std::make_unique<TSupportScope>();
    state.DefaultSession = std::make_unique<TDataSession>(false);
    state.SupportLibrary = std::move(support);
    state.CurrentSession = state.DefaultSession.get();
}

void ExitStrata() {
    // Locals go in reverse order: the session's files close before the file list goes.
    std::unique_ptr<TSupportScope> support;
    std::unique_ptr<TDataSession> session;
    {
        TEngineState& state = State();
        std::lock_guard guard(state.Section);
        support = std::move(state.SupportLibrary);
        session = std::move(state.DefaultSession);
        state.CurrentSession = nullptr;
    }
    // If this throws, the engine is already down: during unwinding `session` is destroyed, then
    // `support`.
    if (session != nullptr) session->FreeDataDirectories();
}

bool GetStrataInitialized() {
    TEngineState& state = State();
    std::lock_guard guard(state.Section);
    return state.DefaultSession != nullptr;
}

TDataSession& GetCurrentDataSession() {
    TEngineState& state = State();
    std::lock_guard guard(state.Section);
    if (state.DefaultSession == nullptr) RaiseError(STRATA_NOTINITIALIZED);
    // The reference outlives the lock, so the session must stay alive for as long as the caller
    // uses it.
    return *state.CurrentSession;
}

void SetCurrentDataSession(TDataSession& session) {
    TEngineState& state = State();
    std::lock_guard guard(state.Section);
    if (state.DefaultSession == nullptr) RaiseError(STRATA_NOTINITIALIZED);
    // Only the address is stored; the caller keeps ownership.
    state.CurrentSession = &session;
}

std::unique_ptr<TDataSession> StartDataSession(bool trackCursors) {
    return std::make_unique<TDataSession>(trackCursors);
}

void CloseDataSession(std::unique_ptr<TDataSession>& session) {
    if (session == nullptr) return;
    {
        TEngineState& state = State();
        std::lock_guard guard(state.Section);
        if (state.CurrentSession == session.get()) state.CurrentSession = state.DefaultSession.get();
    }
    // Moving out first leaves the caller's pointer null even when freeing the directories throws.
    const std::unique_ptr<TDataSession> freed = std::move(session);
    freed->FreeDataDirectories();
}

void CheckEngineInvariants() {
    TEngineState& state = State();
    std::lock_guard guard(state.Section);
    STRATA_ASSERT((state.DefaultSession != nullptr) == (state.SupportLibrary != nullptr),
                  "engine: the support library is up exactly while initialized");
    STRATA_ASSERT(state.DefaultSession == nullptr || state.CurrentSession != nullptr,
                  "engine: a current session while initialized");
    STRATA_ASSERT(state.DefaultSession != nullptr || state.CurrentSession == nullptr,
                  "engine: no current session while not initialized");
}

}  // namespace strata
