// TSortedUnitIndex: a cache's units by number, in two arrays sorted by number: the numbers,
// searched without touching the units, and the units. Putting a unit in or taking one out of
// the middle moves pointers with one memmove; a flush finds them in file order.
//
// Invariant: Numbers strictly increase and Numbers[i] is the number of Units[i]. The index
// holds the units but does not own them (TUnitCache does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace strata {

template <typename TUnit>
class TSortedUnitIndex {
public:
    TUnit* Find(std::int32_t number) const noexcept {
        const std::size_t found = Position(number);
        return found < Numbers.size() && Numbers[found] == number ? Units[found] : nullptr;
    }
    // Whether a unit numbered first ... last is held.
    bool HoldsAnyOf(std::int32_t first, std::int32_t last) const noexcept {
        const std::size_t found = Position(first);
        return found < Numbers.size() && Numbers[found] <= last;
    }
    // False, holding nothing new, when the number is there already. Strong guarantee: a failed
    // allocation leaves both arrays as they were.
    bool Insert(std::int32_t number, TUnit* unit) {
        const std::size_t position = Position(number);
        if (position < Numbers.size() && Numbers[position] == number) return false;
        Units.insert(Units.begin() + static_cast<std::ptrdiff_t>(position), unit);
        try {
            Numbers.insert(Numbers.begin() + static_cast<std::ptrdiff_t>(position), number);
        } catch (...) {
            Units.erase(Units.begin() + static_cast<std::ptrdiff_t>(position));
            throw;
        }
        return true;
    }
    // The unit numbered so must be held.
    void Erase(std::int32_t number) noexcept {
        const auto position = static_cast<std::ptrdiff_t>(Position(number));
        Units.erase(Units.begin() + position);
        Numbers.erase(Numbers.begin() + position);
    }
    void Clear() noexcept {
        Units.clear();
        Numbers.clear();
    }
    std::size_t Size() const { return Units.size(); }
    // Calls visit(number, unit) for every unit, in number order.
    template <typename TVisit>
    void ForEach(TVisit&& visit) const {
        for (std::size_t i = 0; i < Units.size(); ++i) visit(Numbers[i], *Units[i]);
    }
    // Whether the numbers strictly increase and the arrays agree in length.
    bool IsSound() const {
        if (Numbers.size() != Units.size()) return false;
        for (std::size_t i = 1; i < Numbers.size(); ++i)
            if (Numbers[i - 1] >= Numbers[i]) return false;
        return true;
    }

    friend void swap(TSortedUnitIndex& a, TSortedUnitIndex& b) noexcept {
        a.Units.swap(b.Units);
        a.Numbers.swap(b.Numbers);
    }

private:
    // The first position whose number is not below `number`. Every step of an index descent
    // searches here, so the search halves without branches, which the processor could not
    // predict.
    std::size_t Position(std::int32_t number) const noexcept {
        if (Numbers.empty()) return 0;
        const std::int32_t* base = Numbers.data();
        for (std::size_t count = Numbers.size(); count > 1;) {
            const std::size_t half = count / 2;
            base = base[half - 1] < number ? base + half : base;
            count -= half;
        }
        return static_cast<std::size_t>(base - Numbers.data()) + (*base < number ? 1 : 0);
    }

    std::vector<TUnit*> Units;
    std::vector<std::int32_t> Numbers;
};

}  // namespace strata
