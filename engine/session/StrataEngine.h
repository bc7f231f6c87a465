// The engine's process-wide state: whether it is initialized, the default session that
// initializing makes, and the current session through which the components reach tables.
//
// States: not initialized -> initialized (InitializeStrata: the support library is up and
// the default session, which does not track cursors, is current) -> not initialized
// (ExitStrata: the default session is freed, then the support library shut down).
// Additional sessions belong to whoever starts them; while one is current it must outlive
// its turn, and closing it makes the default session current again.
//
// Invariants (CheckEngineInvariants checks them): initialized exactly while the default
// session exists; then the current session is set.
//
// Threads: any thread may call these; the state is guarded by one lock. The sessions
// themselves serve one thread at a time.
#pragma once

#include "engine/session/DataSession.h"

#include <memory>

namespace strata {

// Nothing when initialized already.
void InitializeStrata();
// Nothing when not initialized. The default session's tables are closed (their cached
// changes written) before the support library goes; the first failure to write is raised
// once the engine is down.
void ExitStrata();
bool GetStrataInitialized();

// Both raise 10758 when the engine is not initialized.
TDataSession& GetCurrentDataSession();
void SetCurrentDataSession(TDataSession& session);

std::unique_ptr<TDataSession> StartDataSession(bool trackCursors);
// Frees the session (nothing for none), raising the first failure of closing its tables
// once it is freed. When it was current, the default session becomes current again.
void CloseDataSession(std::unique_ptr<TDataSession>& session);

// Throws std::logic_error naming the first broken invariant.
void CheckEngineInvariants();

}  // namespace strata
