// THashedUnitIndex: a cache's units by number in an open-addressing hash table (linear
// probing, removal by backward shift), for caches of thousands of units, where keeping them in
// a sorted array cost more per unit than reading it. A full cache replaces a unit for every
// unit it reads; here a lookup, an insertion and a removal each touch one short run of
// neighbouring slots of one flat array, with no node to allocate or to follow.
//
// Invariants (IsSound): the table is empty or a power of two of slots, at most three quarters
// full, so that every run of occupied slots ends; every unit sits in the run that begins at its
// number's home slot, with no empty slot between the two; no number twice; the count is the
// occupied slots. The index holds the units but does not own them (TUnitCache does).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace strata {

template <typename TUnit>
class THashedUnitIndex {
public:
    TUnit* Find(std::int32_t number) const { return Slots.empty() ? nullptr : Slots[Locate(number)].Unit; }
    // False, holding nothing new, when the number is there already. Strong guarantee: a failed
    // allocation leaves the table as it was.
    bool Insert(std::int32_t number, TUnit* unit) {
        if ((Count + 1) * 4 > Slots.size() * 3) Grow();
        const std::size_t i = Locate(number);
        if (Slots[i].Unit != nullptr) return false;
        Slots[i] = TSlot{number, unit};
        ++Count;
        return true;
    }
    // The unit numbered so must be held (nothing happens otherwise).
    void Erase(std::int32_t number) noexcept {
        if (Slots.empty()) return;
        std::size_t hole = Locate(number);
        if (Slots[hole].Unit == nullptr) return;
        // The run's later units move back into the hole when that keeps them between their home
        // and where they were, so that no lookup meets an empty slot before its unit.
        for (std::size_t i = Next(hole); Slots[i].Unit != nullptr; i = Next(i)) {
            const std::size_t home = Home(Slots[i].Number);
            if (((i - home) & Mask()) >= ((i - hole) & Mask())) {
                Slots[hole] = Slots[i];
                hole = i;
            }
        }
        Slots[hole] = TSlot{};
        --Count;
    }
    void Clear() noexcept {
        std::fill(Slots.begin(), Slots.end(), TSlot{});
        Count = 0;
    }
    std::size_t Size() const { return Count; }
    // Calls visit(number, unit) for every unit, in no particular order.
    template <typename TVisit>
    void ForEach(TVisit&& visit) const {
        for (const TSlot& slot : Slots)
            if (slot.Unit != nullptr) visit(slot.Number, *slot.Unit);
    }
    bool IsSound() const {
        if (Slots.empty()) return Count == 0;
        if ((Slots.size() & Mask()) != 0 || Count * 4 > Slots.size() * 3) return false;
        std::size_t occupied = 0;
        for (std::size_t i = 0; i < Slots.size(); ++i) {
            if (Slots[i].Unit == nullptr) continue;
            ++occupied;
            if (Find(Slots[i].Number) != Slots[i].Unit) return false;  // an empty slot or a twin before it
        }
        return occupied == Count;
    }
    friend void swap(THashedUnitIndex& a, THashedUnitIndex& b) noexcept {
        a.Slots.swap(b.Slots);
        std::swap(a.Count, b.Count);
        std::swap(a.Shift, b.Shift);
    }

private:
    struct TSlot {
        std::int32_t Number = 0;
        TUnit* Unit = nullptr;  // null: empty
    };

    // Fibonacci hashing: consecutive numbers, the common case, land far apart.
    std::size_t Home(std::int32_t number) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(number)) *
                                         0x9E3779B97F4A7C15ull) >>
                                        Shift);
    }
    std::size_t Mask() const { return Slots.size() - 1; }
    // The slot holding the number, or the empty slot that ends its run; the table is not empty.
    std::size_t Locate(std::int32_t number) const {
        std::size_t i = Home(number);
        while (Slots[i].Unit != nullptr && Slots[i].Number != number) i = Next(i);
        return i;
    }
    std::size_t Next(std::size_t i) const { return (i + 1) & Mask(); }

    // Twice the slots (16 at first), every unit placed again.
    void Grow() {
        const std::size_t size = std::max<std::size_t>(16, Slots.size() * 2);
        THashedUnitIndex grown;
        grown.Slots.resize(size);  // the only allocation: a failure changes nothing
        grown.Shift = 64 - static_cast<unsigned>(std::countr_zero(size));
        for (const TSlot& slot : Slots)
            if (slot.Unit != nullptr) grown.Slots[grown.Locate(slot.Number)] = slot;
        grown.Count = Count;
        swap(*this, grown);
    }

    std::vector<TSlot> Slots;
    std::size_t Count = 0;
    unsigned Shift = 64;  // 64 - log2 of the slot count
};

}  // namespace strata
