// TUnitStack: the spare unit objects (index pages, BLOB blocks) of one file, so that its cache
// reuses them instead of allocating.
//
// Invariant: at most Capacity spares, each cleared for reuse (the unit's ClearForReuse),
// unpinned and uncached.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace strata {

template <typename TFile, typename TUnit, std::size_t CapacityValue>
class TUnitStack {
public:
    static constexpr std::size_t Capacity = CapacityValue;

    // The room for every spare is taken at once, so that giving a unit back never fails.
    explicit TUnitStack(TFile& file) : File(file) { Spares.reserve(Capacity); }
    TUnitStack(const TUnitStack&) = delete;
    TUnitStack& operator=(const TUnitStack&) = delete;

    // The last spare unit, or a new one.
    std::unique_ptr<TUnit> GetNewInstance() {
        if (Spares.empty()) return std::make_unique<TUnit>(File);
        std::unique_ptr<TUnit> unit = std::move(Spares.back());
        Spares.pop_back();
        return unit;
    }
    // Keeps the unit, cleared for reuse, when there is room; frees it otherwise.
    void ReturnInstance(std::unique_ptr<TUnit> unit) noexcept {
        if (unit == nullptr || Spares.size() >= Capacity) return;
        unit->ClearForReuse();
        Spares.push_back(std::move(unit));
    }
    // Frees every spare (a BLOB file's blocks are of the old size when its block size changes).
    void Clear() { Spares.clear(); }

    std::size_t GetCount() const { return Spares.size(); }

private:
    TFile& File;
    std::vector<std::unique_ptr<TUnit>> Spares;
};

}  // namespace strata
