// The data access components between the windows and the engine: who owns what, and which
// thread may call what.
//
// Ownership:
//   - The session list (Sessions()) is made at its first use and freed at process end; it
//     owns every TStrataSession. The first session it holds is the default session
//     ("Default"), which owns the engine's global state (InitializeStrata / ExitStrata).
//     Other sessions are made by AddSession or OpenSession and freed by FreeSession or
//     CloseAll.
//   - A session owns its engine session while active and the temporary databases it makes
//     for datasets that name a directory instead of a database component. It refers to every
//     database of its list, its own and explicit ones alike.
//   - An explicit TStrataDatabase and every dataset belong to whoever made them (a form,
//     usually); a database refers to its session and to the datasets attached to it, a
//     dataset to the database it holds open. Whichever of them goes first detaches itself
//     from the others, so no pointer outlives its object.
//   - A database's engine data directory belongs to the engine session; the database holds
//     one use of it while connected.
//   - An open dataset owns its engine cursor on that directory; the BLOB streams it hands out
//     belong to their callers and live no longer than the record they were made for. An open
//     table also owns its lookup cursor, a clone of its cursor, freed before the cursor.
//   - At process end the list stops the sessions from its destructor, among the other static
//     objects' destructors; a program that wants to hear of a failure to write, or that ends
//     with engine objects of its own, calls CloseAll before main returns.
//
// Threads:
//   - The session list's operations (FindSession, GetSessionByName, OpenSession,
//     CurrentSession, AddSession, FreeSession, CloseAll) may be called from any thread; one
//     process-wide recursive mutex serialises them with every session start and stop and
//     every LockSession.
//   - A session, its databases and their datasets serve one thread at a time, as the engine
//     session under them does. Engine calls that depend on the engine's current session run
//     under the session's lock (TSessionLock), which makes it current.
//   - The password dialog belongs to the GUI thread.
#pragma once

#include "components/ComponentErrors.h"
#include "components/SessionList.h"
#include "components/StrataDBDataSet.h"
#include "components/StrataDataSet.h"
#include "components/StrataDatabase.h"
#include "components/StrataSession.h"
#include "components/StrataTable.h"
