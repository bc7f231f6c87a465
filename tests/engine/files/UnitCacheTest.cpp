// What every cache of file units does alike, for index pages, BLOB blocks and records: hits and
// misses, flushing in runs, pins against flushing and eviction, the eviction order, growth and
// trimming, making room by flushing (never inside a transaction), failed writes and reads,
// units dropped while pinned, and a unit cached twice.
#include "platform/FaultInjection.h"
#include "tests/engine/files/UnitCacheKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace strata::unit_cache_testing {
namespace {

using blob_testing::RaisedBy;

template <typename TKind>
class UnitCacheTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_NO_THROW(kind.CheckInvariants()); }

    // Appends `count` units, each valued with its own number, and leaves them modified.
    void Append(int count) {
        for (int i = 0; i < count; ++i) kind.Append(kind.GetNextNumber());
    }
    bool Modified(std::int32_t number) { return kind.Get(number)->GetModified(); }
    std::int32_t ValueOf(std::int32_t number) { return TKind::GetValue(*kind.Get(number)); }
    std::int64_t Reads() const { return kind.GetStatistics().Reads; }
    int Capacity() const { return static_cast<int>(kind.GetCapacity()); }

    TKind kind;
};

using TUnitKinds = ::testing::Types<TPageKind, TBlockKind, TRecordKind>;
TYPED_TEST_SUITE(UnitCacheTest, TUnitKinds);

TYPED_TEST(UnitCacheTest, HitsComeFromTheCacheAndMissesFromTheFile) {
    this->Append(3);
    EXPECT_EQ(this->kind.GetStatistics().Hits, 3);  // appends
    this->kind.Flush();
    EXPECT_EQ(this->ValueOf(2), 2);
    EXPECT_EQ(this->Reads(), 0);
    EXPECT_EQ(this->kind.GetStatistics().Hits, 4);
    this->kind.Drop();
    EXPECT_EQ(this->kind.GetCount(), 0u);
    EXPECT_EQ(this->ValueOf(2), 2);
    EXPECT_FALSE(this->Modified(2));
    const TUnitCacheStatistics& statistics = this->kind.GetStatistics();
    EXPECT_EQ(statistics.Misses, 1);
    EXPECT_EQ(statistics.Reads, 1);
    EXPECT_EQ(statistics.Hits, 5);  // the second look at 2
    EXPECT_EQ(this->kind.GetCount(), 1u);
}

TYPED_TEST(UnitCacheTest, FlushWritesEachRunOfConsecutiveUnitsOnceAndLeavesThemClean) {
    this->Append(6);
    this->kind.Get(2)->SetModified(false);
    this->kind.Get(5)->SetModified(false);
    {
        platform::FaultInjector faults;
        EXPECT_TRUE(this->kind.Flush());
        EXPECT_EQ(faults.CallCount(platform::Call::Write), 3);  // 1, 3 and 4, 6
    }
    EXPECT_EQ(this->kind.GetStatistics().Writes, 3);
    EXPECT_EQ(this->kind.GetStatistics().UnitsWritten, 4);
    for (std::int32_t number = 1; number <= 6; ++number) EXPECT_FALSE(this->Modified(number)) << number;
    EXPECT_FALSE(this->kind.Flush());
    EXPECT_TRUE(this->kind.GetWrittenSinceOpen());
}

// Numbers spread far wider than their count take the flush's other way to number order.
TYPED_TEST(UnitCacheTest, FlushOfScatteredUnitsWritesThemInNumberOrder) {
    const int count = std::min(this->Capacity(), 16);
    this->Append(count);
    for (std::int32_t number = 3; number < count; ++number) this->kind.Get(number)->SetModified(false);
    {
        platform::FaultInjector faults;
        EXPECT_TRUE(this->kind.Flush());
        EXPECT_EQ(faults.CallCount(platform::Call::Write), 2);  // 1 and 2, the last
    }
    EXPECT_EQ(this->kind.GetStatistics().UnitsWritten, 3);
    this->kind.Drop();
    for (const std::int32_t number : {1, 2, count}) EXPECT_EQ(this->ValueOf(number), number);
}

TYPED_TEST(UnitCacheTest, PinnedUnitIsNeitherWrittenNorEvicted) {
    this->Append(3);
    {
        typename TypeParam::TPinnedUnit pinned = this->kind.Get(2);
        EXPECT_TRUE(this->kind.Flush());
        EXPECT_TRUE(pinned->GetModified());
        EXPECT_FALSE(this->Modified(1));
        // Twice the capacity of appends, each written at once so that its unit may go.
        for (int i = 0; i < 2 * this->Capacity(); ++i) {
            this->kind.Append(this->kind.GetNextNumber());
            this->kind.Flush();
        }
        EXPECT_EQ(this->kind.GetCount(), this->kind.GetCapacity());
        EXPECT_EQ(this->kind.Get(2).Get(), pinned.Get());
        EXPECT_EQ(TypeParam::GetValue(*pinned), 2);
        EXPECT_TRUE(pinned->GetModified());
    }
    EXPECT_TRUE(this->kind.Flush());
    EXPECT_FALSE(this->Modified(2));
    this->kind.Reopen();
    EXPECT_EQ(this->ValueOf(2), 2);
}

TYPED_TEST(UnitCacheTest, FullCacheTakesTheLeastRecentlyUsedCleanUnit) {
    const int capacity = this->Capacity();
    this->Append(capacity + 2);
    this->kind.Reopen();
    for (std::int32_t number = 1; number <= capacity; ++number) this->kind.Get(number);
    this->kind.Get(1);               // now the most recently used
    this->kind.Get(capacity + 1);    // takes the place of 2
    EXPECT_EQ(this->kind.GetCount(), this->kind.GetCapacity());
    const std::int64_t before = this->Reads();
    this->kind.Get(1);
    this->kind.Get(3);
    EXPECT_EQ(this->Reads(), before);
    this->kind.Get(2);  // takes the place of 4
    this->kind.Get(capacity + 1);
    EXPECT_EQ(this->Reads(), before + 1);
    this->kind.Get(4);
    EXPECT_EQ(this->Reads(), before + 2);
}

TYPED_TEST(UnitCacheTest, CacheGrowsOnlyWhenEveryUnitIsPinnedAndTrimsBackFromTheOldEnd) {
    const int capacity = this->Capacity();
    this->Append(capacity + 1);
    this->kind.Reopen();
    {
        std::vector<typename TypeParam::TPinnedUnit> pinned;
        for (std::int32_t number = 1; number <= capacity + 1; ++number) pinned.push_back(this->kind.Get(number));
        EXPECT_EQ(this->kind.GetCount(), static_cast<std::size_t>(capacity + 1));
        EXPECT_GT(this->Capacity(), capacity);
        EXPECT_NO_THROW(this->kind.CheckInvariants());
    }
    this->kind.Adjust();
    EXPECT_EQ(this->Capacity(), capacity);
    EXPECT_EQ(this->kind.GetCount(), static_cast<std::size_t>(capacity));
    const std::int64_t before = this->Reads();
    for (std::int32_t number = 2; number <= capacity + 1; ++number) this->kind.Get(number);
    EXPECT_EQ(this->Reads(), before);  // unit 1, the least recently used, went
}

TYPED_TEST(UnitCacheTest, FullCacheOfModifiedUnitsFlushesToMakeRoomButNotInATransaction) {
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction);
        const int capacity = this->Capacity();
        this->kind.SetInTransaction(inTransaction);
        const std::int32_t first = this->kind.GetNextNumber();
        {
            platform::FaultInjector faults;
            this->Append(capacity + 1);
            EXPECT_EQ(faults.CallCount(platform::Call::Write) > 0, !inTransaction);
        }
        EXPECT_EQ(this->kind.GetCount() > static_cast<std::size_t>(capacity), inTransaction);
        EXPECT_EQ(this->Capacity() > capacity, inTransaction);
        this->kind.SetInTransaction(false);
        this->kind.Reopen();
        for (std::int32_t number = first; number <= first + capacity; ++number) EXPECT_EQ(this->ValueOf(number), number);
    }
}

TYPED_TEST(UnitCacheTest, FailedWriteLeavesTheUnitsModifiedForTheNextFlush) {
    this->Append(4);
    {
        platform::FaultInjector faults;
        faults.Fail(platform::Call::Write, ENOSPC);
        EXPECT_EQ(RaisedBy([&] { this->kind.Flush(); }), STRATA_WRITEERR);
    }
    for (std::int32_t number = 1; number <= 4; ++number) EXPECT_TRUE(this->Modified(number)) << number;
    EXPECT_TRUE(this->kind.Flush());
    this->kind.Reopen();
    for (std::int32_t number = 1; number <= 4; ++number) EXPECT_EQ(this->ValueOf(number), number);
}

TYPED_TEST(UnitCacheTest, FailedReadLeavesTheCacheAsItWasAndNothingPinned) {
    this->Append(3);
    this->kind.Reopen();
    this->kind.Get(1);
    {
        platform::FaultInjector faults;
        faults.Fail(platform::Call::Read, EIO);
        EXPECT_EQ(RaisedBy([&] { this->kind.Get(2); }), STRATA_READERR);
    }
    EXPECT_EQ(this->kind.GetCount(), 1u);
    EXPECT_NO_THROW(this->kind.CheckInvariants());
    typename TypeParam::TPinnedUnit read = this->kind.Get(2);
    EXPECT_EQ(TypeParam::GetValue(*read), 2);
    EXPECT_EQ(read->GetUseCount(), 1);
}

TYPED_TEST(UnitCacheTest, UnitDroppedWhilePinnedLivesUntilItsPinGoes) {
    this->Append(2);
    typename TypeParam::TPinnedUnit pinned = this->kind.Get(2);
    this->kind.Drop();
    EXPECT_EQ(this->kind.GetCount(), 0u);
    TypeParam::SetValue(*pinned, 99);  // still a sound unit, outside the cache
    EXPECT_NO_THROW(this->kind.CheckInvariants());
    pinned.Release();
    EXPECT_NO_THROW(this->kind.CheckInvariants());
}

// Every unit enters the cache under a number the engine chose after a lookup missed it, so a
// second unit of one number is a fault of the engine, reported as a broken invariant; here a
// header put back over a unit appended since makes the file append that number again.
TYPED_TEST(UnitCacheTest, UnitCachedTwiceIsABrokenInvariantAndChangesNothing) {
    this->Append(1);
    this->kind.WithHeaderPutBack([&] { this->Append(1); });
    EXPECT_THROW(this->Append(1), std::logic_error);
    EXPECT_EQ(this->kind.GetCount(), 2u);
    this->kind.Drop();  // the unit past the restored header's end goes with the others
}

}  // namespace
}  // namespace strata::unit_cache_testing
