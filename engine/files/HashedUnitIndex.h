// THashedUnitIndex: a cache's units by number in a hash map, for caches of thousands of units,
// where keeping them in a sorted array cost more per unit than reading it. The map's node of the
// last unit taken out is kept for the next one put in: a full cache replaces a unit for every
// unit it reads, and should not allocate for that.
//
// Invariant: every unit is held under its own number. The index holds the units but does not
// own them (TUnitCache does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace strata {

template <typename TUnit>
class THashedUnitIndex {
public:
    TUnit* Find(std::int32_t number) const {
        const auto found = Units.find(number);
        return found != Units.end() ? found->second : nullptr;
    }
    // False, holding nothing new, when the number is there already. Strong guarantee: a failed
    // allocation leaves the map as it was.
    bool Insert(std::int32_t number, TUnit* unit) {
        if (SpareNode.empty()) return Units.try_emplace(number, unit).second;
        SpareNode.key() = number;
        SpareNode.mapped() = unit;
        typename TMap::insert_return_type result = Units.insert(std::move(SpareNode));
        if (!result.inserted) SpareNode = std::move(result.node);
        return result.inserted;
    }
    // The unit numbered so must be held.
    void Erase(std::int32_t number) noexcept { SpareNode = Units.extract(number); }
    void Clear() noexcept { Units.clear(); }
    std::size_t Size() const { return Units.size(); }
    // Calls visit(number, unit) for every unit, in no particular order.
    template <typename TVisit>
    void ForEach(TVisit&& visit) const {
        for (const auto& [number, unit] : Units) visit(number, *unit);
    }
    bool IsSound() const { return true; }  // the map keeps itself

    friend void swap(THashedUnitIndex& a, THashedUnitIndex& b) noexcept {
        a.Units.swap(b.Units);
        std::swap(a.SpareNode, b.SpareNode);
    }

private:
    using TMap = std::unordered_map<std::int32_t, TUnit*>;
    TMap Units;
    typename TMap::node_type SpareNode;
};

}  // namespace strata
