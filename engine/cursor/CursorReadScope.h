// The brackets of the cursor's operations.
//
// TCursorReadScope: every reading or positioning operation holds one for its duration; it
// releases the table's read lock at the end, on every path, when the operation is the
// outermost one (the lock was not held when it began), so that an operation run inside
// another keeps the outer one's lock. A scope on a closed cursor is a caller's fault
// (std::logic_error).
//
// TRunAtExit: runs a release at the end of a scope; its failure is raised unless another
// failure is already on its way, which it must not replace.
#pragma once

#include "engine/cursor/DataCursor.h"
#include "engine/table/DataTable.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

namespace strata {

template <typename TRelease>
class TRunAtExit {
public:
    explicit TRunAtExit(TRelease release) : Release(std::move(release)) {}
    TRunAtExit(const TRunAtExit&) = delete;
    TRunAtExit& operator=(const TRunAtExit&) = delete;
    ~TRunAtExit() noexcept(false) {
        if (std::uncaught_exceptions() > Exceptions) {
            try {
                Release();
            } catch (...) {  // the failure already on its way is the one to report
            }
        } else {
            Release();
        }
    }

private:
    TRelease Release;
    int Exceptions = std::uncaught_exceptions();
};

class TCursorReadScope {
public:
    explicit TCursorReadScope(TDataCursor& cursor) : Cursor(cursor) {
        if (cursor.Table == nullptr) throw std::logic_error("the cursor is not open");
        Outermost = !cursor.Table->GetLockState().ReadLocked;
    }
    TCursorReadScope(const TCursorReadScope&) = delete;
    TCursorReadScope& operator=(const TCursorReadScope&) = delete;

private:
    TDataCursor& Cursor;
    bool Outermost = false;
    TRunAtExit<std::function<void()>> Unlock{[this] {
        if (Outermost) Cursor.ReadUnlockTable();
    }};
};

}  // namespace strata
