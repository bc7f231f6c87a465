// TUnitCache: the cache of one kind of unit of a file (index pages of one slot, BLOB blocks,
// record buffers): finding, pinning, adding and dropping units, the eviction order, making
// room, flushing modified units in runs, and the statistics. What differs between the kinds
// comes from TPolicy:
//   TFile, TPool                  the file and its unit pool (TUnitPool)
//   TIndex                        TSortedUnitIndex or THashedUnitIndex
//   Name                          the prefix of broken-invariant messages
//   MruProbes                     how many of the most recently used units a lookup tries
//                                 before the index
//   ReadInFileOrder               whether the units one read brings are added in file order
//                                 (AddRead)
//   Growth                        how much a cache whose units are all modified or pinned grows
//   NumberOf(unit)                the unit's number in the file
//   KeepWhileOthersCanGo(unit)    whether eviction passes over the unit while another can go
//   NormalCapacity(file)          the capacity before growth
//   FlushToMakeRoom(file)         writes the file's modified units; whether any were
//
// Invariants (CheckInvariants checks them):
//   - the index holds each cached unit once, under its own number, and the MRU list holds
//     exactly the same units; each of them is marked Cached, with its link;
//   - the cache never holds more units than its capacity (normal capacity plus growth);
//   - a pinned or modified unit is never taken for another number, and a pinned unit is never
//     written;
//   - units dropped while pinned wait in the pool, outside every list, until their last pin
//     goes.
// Making room: a full cache takes its least recently used clean, unpinned unit (passing over
// those the policy keeps while another can go, which move to the front); when there is none
// and the owner allows it (TTableFileOwner::FlushToMakeRoom) it flushes the file and
// tries again; only then it grows.
//
// Failures: a failed read or allocation leaves the cache consistent, and the unit taken for it
// back in the pool, neither leaked nor pinned; a failed write leaves its units modified for the
// next flush. A unit cached twice is an engine fault (every unit is added after a lookup missed
// it, under a number the cache chose, never one read from the file): a std::logic_error, as an
// invariant check reports it.
#pragma once

#include "engine/files/MruList.h"
#include "engine/files/UnitRuns.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace strata {

struct TUnitCacheStatistics {
    std::int64_t Hits = 0;          // units found in the cache, appends included
    std::int64_t Misses = 0;        // units asked for that had to be read
    std::int64_t Reads = 0;         // transfers from the file
    std::int64_t Writes = 0;        // transfers to the file
    std::int64_t UnitsWritten = 0;  // units those transfers carried
};

template <typename TUnit, typename TPolicy>
class TUnitCache;

// One cache per part of a file (an index's slots), all of one pool and one set of statistics.
template <typename TCache, std::size_t... Part>
std::array<TCache, sizeof...(Part)> MakeUnitCaches(typename TCache::TFile& file, typename TCache::TPool& pool,
                                                   TUnitCacheStatistics& statistics, std::index_sequence<Part...>) {
    return {{((void)Part, TCache(file, pool, statistics))...}};
}

template <typename TUnit, typename TPolicy>
class TUnitCache {
public:
    using TFile = typename TPolicy::TFile;
    using TPool = typename TPolicy::TPool;

    TUnitCache(TFile& file, TPool& pool, TUnitCacheStatistics& statistics)
        : File(&file), Pool(&pool), Statistics(&statistics) {}
    TUnitCache(const TUnitCache&) = delete;
    TUnitCache& operator=(const TUnitCache&) = delete;
    // Moving swaps, so that caches can change places (an index's slots) without freeing units.
    TUnitCache(TUnitCache&& other) noexcept : File(other.File), Pool(other.Pool), Statistics(other.Statistics) {
        swap(*this, other);
    }
    TUnitCache& operator=(TUnitCache&& other) noexcept {
        swap(*this, other);
        return *this;
    }
    // The file drops its units when it closes; any still here are freed.
    ~TUnitCache() {
        Index.ForEach([](std::int32_t, TUnit& unit) { delete &unit; });
    }

    friend void swap(TUnitCache& a, TUnitCache& b) noexcept {
        using std::swap;
        swap(a.File, b.File);
        swap(a.Pool, b.Pool);
        swap(a.Statistics, b.Statistics);
        swap(a.Index, b.Index);
        swap(a.Mru, b.Mru);
        swap(a.Growth, b.Growth);
    }

    // --- Lookups ---
    // The cached unit numbered so, or null; the order of use stays.
    TUnit* Find(std::int32_t number) const {
        if (TUnit* recent = Mru.FindNearFront(number, TPolicy::MruProbes)) return recent;
        return Index.Find(number);
    }
    // Whether a unit numbered first ... last is cached (a sorted index only).
    bool HoldsAnyOf(std::int32_t first, std::int32_t last) const { return Index.HoldsAnyOf(first, last); }
    // The cached unit numbered so, pinned and most recently used (a hit); null when it is not
    // cached.
    TUnit* PinCached(std::int32_t number) {
        TUnit* unit = Find(number);
        if (unit == nullptr) return nullptr;
        Mru.MoveToFront(unit->MruLink);
        ++unit->UseCount;
        ++Statistics->Hits;
        return unit;
    }
    static void Pin(TUnit& unit) { ++unit.UseCount; }

    // --- Adding units ---
    // A new unit at the file's end, given its contents by fill(unit, number); it comes back
    // pinned and most recently used.
    template <typename TFill>
    TUnit& Append(std::int32_t number, TFill&& fill) {
        TUnit& unit = AddPinned(number, fill);
        ++Statistics->Hits;
        return unit;
    }
    // Caches the units first ... first + count - 1 that one read of the file brings:
    // fill(unit, number) gives a unit the file's image of `number` (reading it, or taking it
    // from the read's buffer). A unit cached already takes it only when clean and unpinned;
    // otherwise it is newer than the file. Unit `wanted` among them comes back pinned and most
    // recently used; it is added first, so that making room for the others cannot take it. The
    // others follow in file order when the policy reads in file order: a stream read through
    // then takes the least recently used units in the order it used them, so that its units
    // keep one order in memory and copying through them runs forward. Otherwise they follow
    // from the farthest, so that those next to it are the most recently used, found among the
    // MRU probes.
    template <typename TFill>
    TUnit& AddRead(std::int32_t first, std::int32_t count, std::int32_t wanted, TFill&& fill) {
        ++Statistics->Misses;
        ++Statistics->Reads;
        TUnit& result = AddPinned(wanted, fill);
        struct TUnpinOnFailure {
            TPool& Pool;
            TUnit& Unit;
            bool Armed = true;
            ~TUnpinOnFailure() {
                if (Armed) Pool.Unpin(Unit);
            }
        } unpin{*Pool, result};
        const std::int32_t last = first + count - 1;
        if constexpr (TPolicy::ReadInFileOrder) {
            for (std::int32_t number = first; number <= last; ++number)
                if (number != wanted) AddOrRefresh(number, fill);
        } else {
            for (std::int32_t number = first; number < wanted; ++number) AddOrRefresh(number, fill);
            for (std::int32_t number = last; number > wanted; --number) AddOrRefresh(number, fill);
        }
        Mru.MoveToFront(result.MruLink);
        unpin.Armed = false;
        return result;
    }

    // --- Flushing ---
    // Adds every modified, unpinned unit to `units`.
    void CollectModified(std::vector<TUnit*>& units) const {
        Index.ForEach([&units](std::int32_t, TUnit& unit) {
            if (unit.GetModified() && unit.UseCount == 0) units.push_back(&unit);
        });
    }
    // Writes `units` in number order, each run of consecutive numbers (at most maxRun units)
    // with one writeRun(run); a unit's Modified is cleared only once its run is written.
    // Whether there were any.
    template <typename TWriteRun>
    static bool WriteRuns(std::vector<TUnit*>& units, std::size_t maxRun, TUnitCacheStatistics& statistics,
                          TWriteRun&& writeRun) {
        if (units.empty()) return false;
        SortByNumber(units);
        ForEachUnitRun(units, maxRun, [](const TUnit& unit) { return TPolicy::NumberOf(unit); },
                       [&](const std::vector<TUnit*>& run) {
                           writeRun(run);
                           ++statistics.Writes;
                           statistics.UnitsWritten += static_cast<std::int64_t>(run.size());
                       });
        return true;
    }
    // Writes this cache's modified, unpinned units (WriteRuns); whether there were any.
    template <typename TWriteRun>
    bool Flush(std::size_t maxRun, TWriteRun&& writeRun) {
        std::vector<TUnit*> units;
        CollectModified(units);
        return WriteRuns(units, maxRun, *Statistics, writeRun);
    }

    // --- Dropping units ---
    // Drops every unit, unsaved changes included; pinned ones wait in the pool for their last
    // pin. The growth stays.
    void DropAll() {
        std::size_t pinned = 0;
        Index.ForEach([&pinned](std::int32_t, TUnit& unit) { pinned += unit.UseCount > 0 ? 1 : 0; });
        Pool->ReserveDetached(pinned);
        Index.ForEach([this](std::int32_t, TUnit& unit) {
            std::unique_ptr<TUnit> dropped(&unit);
            if (unit.UseCount > 0)
                Pool->Detach(std::move(dropped));
            else
                Pool->ReturnInstance(std::move(dropped));
        });
        Index.Clear();
        Mru.Clear();
    }
    // Trims the cache to its normal capacity from the least recently used end, as far as clean,
    // unpinned units allow; the capacity then covers what is left.
    void Trim() {
        Growth = 0;
        const std::size_t normal = TPolicy::NormalCapacity(*File);
        while (Index.Size() > normal) {
            TUnit* unit = TakeReusable();
            if (unit == nullptr) break;
            Pool->ReturnInstance(std::unique_ptr<TUnit>(unit));
        }
        Growth = Index.Size() - std::min(Index.Size(), normal);
    }
    void ResetGrowth() { Growth = 0; }

    // --- State ---
    std::size_t GetCount() const { return Index.Size(); }
    std::size_t GetCapacity() const { return TPolicy::NormalCapacity(*File) + Growth; }
    // Calls visit(unit) for every cached unit (in number order for a sorted index).
    template <typename TVisit>
    void ForEach(TVisit&& visit) {
        Index.ForEach([&visit](std::int32_t, TUnit& unit) { visit(unit); });
    }

    // Throws std::logic_error naming the first broken invariant, each unit's own (its
    // CheckInvariants) included; no unit may be numbered below 1 or from `endNumber` on (the
    // file's next unit). checkUnit(unit) adds the file's own checks of each cached unit.
    template <typename TCheckUnit = void (*)(const TUnit&)>
    void CheckInvariants(std::int32_t endNumber, TCheckUnit&& checkUnit = [](const TUnit&) {}) const {
        if (Index.Size() > GetCapacity()) Broken("more units than its capacity");
        if (!Index.IsSound()) Broken("the index is not sorted");
        Index.ForEach([&](std::int32_t number, const TUnit& unit) {
            if (TPolicy::NumberOf(unit) != number) Broken("a unit held under another number");
            if (!unit.Cached || unit.MruLink < 0) Broken("a held unit not marked cached");
            if (unit.UseCount < 0) Broken("negative pin count");
            if (number <= 0 || number >= endNumber) Broken("a cached unit outside the file");
            unit.CheckInvariants();
            checkUnit(unit);
        });
        std::size_t listed = 0;
        for (auto link = Mru.GetHead(); link != TMruList<TUnit>::None; link = Mru.At(link).Older) {
            const typename TMruList<TUnit>::TEntry& entry = Mru.At(link);
            if (++listed > Index.Size()) Broken("MRU list longer than the cache");
            if (entry.Older == TMruList<TUnit>::None ? Mru.GetTail() != link : Mru.At(entry.Older).Newer != link)
                Broken("MRU links");
            if (entry.Unit == nullptr || entry.Unit->MruLink != link || Index.Find(entry.Number) != entry.Unit)
                Broken("MRU link and unit differ");
        }
        if (listed != Index.Size()) Broken("MRU list and cache differ");
        if (Mru.GetLinkCount() != listed + Mru.GetFreeCount()) Broken("MRU links lost");
        Pool->CheckInvariants(TPolicy::Name);
    }

private:
    [[noreturn]] static void Broken(const std::string& what) {
        throw std::logic_error(std::string(TPolicy::Name) + ": " + what);
    }

    // A unit for another number: a reused one as it was, or a spare. See "Making room" above.
    std::unique_ptr<TUnit> TakeRoom() {
        if (Index.Size() >= GetCapacity()) {
            TUnit* unit = TakeReusable();
            if (unit == nullptr && File->GetOwner().FlushToMakeRoom([this] { return TPolicy::FlushToMakeRoom(*File); }))
                unit = TakeReusable();
            if (unit != nullptr) return std::unique_ptr<TUnit>(unit);
            Growth += TPolicy::Growth;
        }
        return Pool->GetNewInstance();
    }

    // Takes the least recently used clean, unpinned unit out of the cache; the caller owns it.
    // Units the policy keeps while another can go are passed over and move to the front, so that
    // the next search starts among the others; the least recently used of them goes only when
    // no other can.
    TUnit* TakeReusable() {
        TUnit* victim = nullptr;
        TUnit* kept = nullptr;
        auto link = Mru.GetTail();
        for (std::size_t left = Index.Size(); link != TMruList<TUnit>::None && left > 0; --left) {
            const auto newer = Mru.At(link).Newer;
            TUnit& unit = *Mru.At(link).Unit;
            if (!unit.GetModified() && unit.UseCount == 0) {
                if (!TPolicy::KeepWhileOthersCanGo(unit)) {
                    victim = &unit;
                    break;
                }
                if (kept == nullptr) kept = &unit;
                Mru.MoveToFront(link);
            }
            link = newer;
        }
        if (victim == nullptr) victim = kept;
        if (victim == nullptr) return nullptr;
        Index.Erase(TPolicy::NumberOf(*victim));
        Mru.Remove(victim->MruLink);
        victim->Cached = false;
        victim->MruLink = -1;
        return victim;
    }

    // Lists `unit` (numbered already) at the front. On failure the unit stays with the caller.
    TUnit& Insert(std::unique_ptr<TUnit>& unit) {
        const std::int32_t number = TPolicy::NumberOf(*unit);
        if (!Index.Insert(number, unit.get())) Broken("unit " + std::to_string(number) + " cached twice");
        try {
            unit->MruLink = Mru.Add(*unit, number);
        } catch (...) {
            Index.Erase(number);
            throw;
        }
        unit->Cached = true;
        return *unit.release();
    }

    // Puts `units` in number order. The units of a flush mostly lie close together (a file
    // grows at its end, a walk changes neighbours): when their numbers span little more than
    // their count, each goes straight to its place; otherwise they are sorted, each number
    // read once, not through the units (scattered in memory) at every comparison.
    static void SortByNumber(std::vector<TUnit*>& units) {
        const auto [lowest, highest] = std::minmax_element(
            units.begin(), units.end(),
            [](const TUnit* a, const TUnit* b) { return TPolicy::NumberOf(*a) < TPolicy::NumberOf(*b); });
        const std::int32_t first = TPolicy::NumberOf(**lowest);
        const auto span = static_cast<std::size_t>(TPolicy::NumberOf(**highest) - first) + 1;
        if (span <= 2 * units.size()) {
            std::vector<TUnit*> places(span, nullptr);
            for (TUnit* unit : units) places[static_cast<std::size_t>(TPolicy::NumberOf(*unit) - first)] = unit;
            std::copy_if(places.begin(), places.end(), units.begin(), [](const TUnit* unit) { return unit != nullptr; });
            return;
        }
        std::vector<std::pair<std::int32_t, TUnit*>> numbered;
        numbered.reserve(units.size());
        for (TUnit* unit : units) numbered.emplace_back(TPolicy::NumberOf(*unit), unit);
        std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < units.size(); ++i) units[i] = numbered[i].second;
    }

    // Takes room for unit `number`, fills it and caches it pinned. A failure gives the unit
    // back to the pool.
    template <typename TFill>
    TUnit& AddPinned(std::int32_t number, TFill& fill) {
        std::unique_ptr<TUnit> unit = TakeRoom();
        struct TReturnOnFailure {
            TPool& Pool;
            std::unique_ptr<TUnit>& Unit;
            ~TReturnOnFailure() {
                if (Unit != nullptr) Pool.ReturnInstance(std::move(Unit));
            }
        } returning{*Pool, unit};
        fill(*unit, number);
        TUnit& added = Insert(unit);
        ++added.UseCount;
        return added;
    }

    // A unit read ahead of need: refreshed when cached clean and unpinned, cached otherwise.
    template <typename TFill>
    void AddOrRefresh(std::int32_t number, TFill& fill) {
        if (TUnit* cached = Find(number)) {
            if (!cached->GetModified() && cached->UseCount == 0) fill(*cached, number);
            return;
        }
        TUnit& added = AddPinned(number, fill);
        --added.UseCount;
    }

    TFile* File;
    TPool* Pool;
    TUnitCacheStatistics* Statistics;
    typename TPolicy::TIndex Index;
    TMruList<TUnit> Mru;
    std::size_t Growth = 0;  // units beyond the normal capacity
};

}  // namespace strata
