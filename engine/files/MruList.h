// TMruList: the most-recently-used order of one cache's units. The links live in one array,
// not in the units, so that moving a unit to the front touches this small array rather than
// units scattered in memory; each link carries its unit's number too, so that looking at the
// front does not touch the units either.
//
// Invariants: Head and Tail are None exactly when the list is empty; following Older from
// Head meets every listed link once and ends at Tail, Newer mirrors it; every link is either
// listed or free, and the free list has room for all of them, so that Remove never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace strata {

template <typename TUnit>
class TMruList {
public:
    using TLink = std::int32_t;
    static constexpr TLink None = -1;

    struct TEntry {
        TUnit* Unit = nullptr;
        std::int32_t Number = 0;
        TLink Newer = None;
        TLink Older = None;
    };

    // Lists the unit at the front; its link. Strong guarantee: a failed allocation lists nothing.
    TLink Add(TUnit& unit, std::int32_t number) {
        TLink link;
        if (Free.empty()) {
            if (Entries.size() == Entries.capacity()) Entries.reserve(Entries.capacity() * 2 + 1);
            if (Free.capacity() < Entries.capacity()) Free.reserve(Entries.capacity());
            link = static_cast<TLink>(Entries.size());
            Entries.emplace_back();
        } else {
            link = Free.back();
            Free.pop_back();
        }
        Entries[link] = TEntry{&unit, number, None, None};
        AttachFront(link);
        return link;
    }
    void Remove(TLink link) noexcept {
        Detach(link);
        Entries[link].Unit = nullptr;
        Free.push_back(link);  // within the room reserved with the link
    }
    void MoveToFront(TLink link) noexcept {
        if (link == Head) return;
        Detach(link);
        AttachFront(link);
    }
    // The unit numbered so among the `probes` most recently used, or null.
    TUnit* FindNearFront(std::int32_t number, int probes) const noexcept {
        for (TLink link = Head; link != None && probes > 0; link = Entries[link].Older, --probes)
            if (Entries[link].Number == number) return Entries[link].Unit;
        return nullptr;
    }
    void Clear() noexcept {
        Entries.clear();
        Free.clear();
        Head = None;
        Tail = None;
    }

    TLink GetHead() const { return Head; }
    TLink GetTail() const { return Tail; }
    const TEntry& At(TLink link) const { return Entries[link]; }
    // Listed links plus free ones; every link there is.
    std::size_t GetLinkCount() const { return Entries.size(); }
    std::size_t GetFreeCount() const { return Free.size(); }

    friend void swap(TMruList& a, TMruList& b) noexcept {
        a.Entries.swap(b.Entries);
        a.Free.swap(b.Free);
        std::swap(a.Head, b.Head);
        std::swap(a.Tail, b.Tail);
    }

private:
    void Detach(TLink link) noexcept {
        TEntry& entry = Entries[link];
        (entry.Newer != None ? Entries[entry.Newer].Older : Head) = entry.Older;
        (entry.Older != None ? Entries[entry.Older].Newer : Tail) = entry.Newer;
        entry.Newer = None;
        entry.Older = None;
    }
    void AttachFront(TLink link) noexcept {
        TEntry& entry = Entries[link];
        entry.Newer = None;
        entry.Older = Head;
        (Head != None ? Entries[Head].Newer : Tail) = link;
        Head = link;
    }

    std::vector<TEntry> Entries;
    std::vector<TLink> Free;
    TLink Head = None;
    TLink Tail = None;
};

}  // namespace strata
