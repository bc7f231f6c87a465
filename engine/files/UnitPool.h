// TUnitPool: the units of one file that no cache lists: its spares, reused instead of
// allocated, and the units its caches dropped while they were pinned, kept until their last
// pin goes. One pool serves every cache of the file, so that a unit's last pin finds it
// whichever cache dropped it.
//
// Invariants: every spare is unpinned, uncached and cleared for reuse (TUnitStack); every
// detached unit is uncached and pinned.
#pragma once

#include "engine/files/UnitStack.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace strata {

template <typename TFile, typename TUnit, std::size_t SpareCapacity>
class TUnitPool {
public:
    explicit TUnitPool(TFile& file) : Spares(file) {}
    TUnitPool(const TUnitPool&) = delete;
    TUnitPool& operator=(const TUnitPool&) = delete;

    // A spare unit, or a new one.
    std::unique_ptr<TUnit> GetNewInstance() { return Spares.GetNewInstance(); }
    // Keeps the unit as a spare when there is room, frees it otherwise.
    void ReturnInstance(std::unique_ptr<TUnit> unit) noexcept {
        unit->UseCount = 0;
        unit->Cached = false;
        unit->MruLink = -1;
        Spares.ReturnInstance(std::move(unit));
    }
    // Frees every spare (spares of an old unit size).
    void Clear() { Spares.Clear(); }
    std::size_t GetCount() const { return Spares.GetCount(); }

    // Room for `count` more detached units, so that a cache can drop its units without failing
    // halfway.
    void ReserveDetached(std::size_t count) { Detached.reserve(Detached.size() + count); }
    // Keeps a pinned unit a cache dropped (after ReserveDetached).
    void Detach(std::unique_ptr<TUnit> unit) noexcept {
        unit->Cached = false;
        unit->MruLink = -1;
        Detached.push_back(std::move(unit));
    }

    // Unpins (not below 0); a detached unit's last pin returns it to the spares.
    void Unpin(TUnit& unit) noexcept {
        if (unit.UseCount > 0) --unit.UseCount;
        if (unit.UseCount > 0 || unit.Cached) return;
        const auto held = std::find_if(Detached.begin(), Detached.end(),
                                       [&unit](const std::unique_ptr<TUnit>& kept) { return kept.get() == &unit; });
        if (held == Detached.end()) return;  // a unit of the file that no cache held (a private copy)
        std::unique_ptr<TUnit> released = std::move(*held);
        Detached.erase(held);
        ReturnInstance(std::move(released));
    }

    // Throws std::logic_error, prefixed with `name`, for a detached unit that is cached or unpinned.
    void CheckInvariants(const char* name) const {
        for (const std::unique_ptr<TUnit>& unit : Detached)
            if (unit->Cached || unit->MruLink >= 0 || unit->UseCount <= 0)
                throw std::logic_error(std::string(name) + ": a detached unit that is cached or unpinned");
    }

private:
    TUnitStack<TFile, TUnit, SpareCapacity> Spares;
    std::vector<std::unique_ptr<TUnit>> Detached;  // dropped while pinned
};

}  // namespace strata
