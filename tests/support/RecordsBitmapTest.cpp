// The records bitmap, against a plain bit-by-bit model of it.
#include "support/RecordsBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace strata {
namespace {

// Record number n is Bits[n - 1].
using TModel = std::vector<bool>;

// Tests TRecordsBitmap, whose record numbers run from 1 to its number of bits, against a
// vector<bool> model in which record n is element n - 1. Load writes a model into a bitmap, and
// ExpectSame runs the bitmap's own invariant check and then compares the two bit by bit. ModelWalk
// restates the forward and backward walks as single-bit loops, so that BitmapWalk's results can be
// compared field by field. The tests cover walks and counts over many sizes and densities, and the
// and, or, xor, not and assign operations on operands of differing sizes. They also cover the
// block counts under mixed changes and the growth steps of the buffer, with fixed seeds so that
// every failure repeats.
TModel RandomModel(std::int32_t size, double density, unsigned seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution set(density);
    TModel model(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < model.size(); ++i) model[i] = set(random);
    return model;
}

void Load(TRecordsBitmap& bitmap, const TModel& model) {
    bitmap.SetNumOfBits(static_cast<std::int32_t>(model.size()));
    // Clearing after the resize makes the bitmap equal the model, whatever it held before.
    bitmap.ClearBits();
    for (std::size_t i = 0; i < model.size(); ++i)
        if (model[i]) bitmap.SetBit(static_cast<std::int32_t>(i + 1));
}

void ExpectSame(const TRecordsBitmap& bitmap, const TModel& model) {
    bitmap.CheckInvariants();
    ASSERT_EQ(bitmap.GetNumOfBits(), static_cast<std::int32_t>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(bitmap.IsBitSet(static_cast<std::int32_t>(i + 1)), model[i]) << "bit " << i + 1;
}

// Records a walk's outcome: whether enough set bits were found, plus the position and running
// counter the walk left; the defaulted == lets one assertion compare two walks.
struct TWalk {
    bool found;
    std::int32_t pos;
    std::int32_t counter;
    bool operator==(const TWalk&) const = default;
};

// Lets gtest print both walks when they differ.
std::ostream& operator<<(std::ostream& out, const TWalk& walk) {
    return out << (walk.found ? "found" : "not found") << " pos " << walk.pos << " counter " << walk.counter;
}

// The walks as plain loops over the bits, one at a time.
TWalk ModelWalk(const TModel& model, std::int32_t pos, std::int32_t count, std::int32_t counter, bool forward) {
    const std::int64_t size = static_cast<std::int64_t>(model.size());
    const std::int64_t step = forward ? 1 : -1;
    // Walks begin next to pos, never on it: forward from pos + 1 but not below 1, backward from
    // pos - 1 but not past the last bit; 64-bit arithmetic keeps INT32_MAX + 1 and INT32_MIN - 1
    // from overflowing.
    const std::int64_t first = forward ? std::max<std::int64_t>(pos + std::int64_t{1}, 1) : std::min<std::int64_t>(pos - std::int64_t{1}, size);
    // A count of 0 or less asks for a single set bit.
    const std::int32_t needed = std::max(count, 1);
    std::int32_t found = 0;
    TWalk walk{false, pos, counter};
    for (std::int64_t n = first; n >= 1 && n <= size; n += step) {
        if (!model[static_cast<std::size_t>(n - 1)]) continue;
        // The counter goes up by one per set bit passed going forward and down by one going
        // backward, and pos follows the last set bit met, so a walk that runs out keeps what it
        // found: with bits 2 and 5 set, a forward walk from 0 for two bits is found at 5 with the
        // counter up 2, and a walk for three fails at 5 with the counter still up 2.
        walk.counter += static_cast<std::int32_t>(step);
        walk.pos = static_cast<std::int32_t>(n);
        if (++found == needed) {
            walk.found = true;
            break;
        }
    }
    return walk;
}

TWalk BitmapWalk(const TRecordsBitmap& bitmap, std::int32_t pos, std::int32_t count, std::int32_t counter,
                 bool forward) {
    // GetNextBitsSet and GetPreviousBitsSet update pos and counter in place, so the walk starts
    // them from the given values.
    TWalk walk{false, pos, counter};
    walk.found = forward ? bitmap.GetNextBitsSet(walk.pos, count, walk.counter)
                         : bitmap.GetPreviousBitsSet(walk.pos, count, walk.counter);
    return walk;
}

// Sizes around word boundaries and densities from empty through sparse and dense to full.
constexpr std::int32_t Sizes[] = {0, 1, 31, 32, 33, 95, 100, 1000, 4133};
// Densities 0.0 and 1.0 make every bit clear or every bit set, so each size is also walked empty
// and full.
constexpr double Densities[] = {0.0, 0.02, 0.5, 0.97, 1.0};

TEST(RecordsBitmap, WalksAndCountsMatchABitByBitScan) {
    // The seed rises with each case, so every size and density gets its own model.
    unsigned seed = 1;
    for (const std::int32_t size : Sizes) {
        for (const double density : Densities) {
            SCOPED_TRACE(::testing::Message() << size << " bits, density " << density);
            const TModel model = RandomModel(size, density, seed++);
            TRecordsBitmap bitmap;
            Load(bitmap, model);
            ExpectSame(bitmap, model);
            const auto total = static_cast<std::int32_t>(std::count(model.begin(), model.end(), true));
            EXPECT_EQ(bitmap.GetTotalBitsSet(), total);

            // Starts include both int32 extremes and the positions around 0 and the end; the set
            // drops duplicates, as for size 1, where size - 1 is 0.
            std::set<std::int32_t> starts{INT32_MIN, -1, 0, 1, 2, size - 1, size, size + 1, size + 2, INT32_MAX};
            // Every position is tested up to 100 bits; for larger sizes every 97th is.
            for (std::int32_t pos = 0; pos <= size; pos += size <= 100 ? 1 : 97) starts.insert(pos);
            // Counts range over invalid ones, values around word sizes, and values just under, at
            // and over the total, where a walk must fail after passing every set bit.
            std::set<std::int32_t> counts{-1, 0, 1, 2, 3, 31, 32, 33, 34, 64, 65, 100, total - 1, total, total + 1, total + 40};
            for (const std::int32_t pos : starts) {
                std::int32_t before = 0;
                // before counts the set bits strictly below pos, which is what
                // GetPreviousTotalBitsSet answers; GetFollowingTotalBitsSet answers the rest, from
                // pos on.
                for (std::int32_t n = 1; n < pos && n <= size; ++n) before += model[static_cast<std::size_t>(n - 1)];
                ASSERT_EQ(bitmap.GetPreviousTotalBitsSet(pos), before) << "before " << pos;
                ASSERT_EQ(bitmap.GetFollowingTotalBitsSet(pos), total - before) << "from " << pos;
                for (const std::int32_t count : counts)
                    for (const bool forward : {true, false})
                        ASSERT_EQ(BitmapWalk(bitmap, pos, count, 1000, forward), ModelWalk(model, pos, count, 1000, forward))
                            << (forward ? "next" : "previous") << " from " << pos << ", count " << count;
            }
        }
    }
}

TEST(RecordsBitmap, WordWiseOperationsMatchTheModelWhateverTheOperandSizes) {
    // The pairs include operands both shorter and longer than the bitmap being changed.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{100, 100}, {100, 40}, {40, 100}, {1000, 1000}, {33, 64}};
    unsigned seed = 100;
    for (const auto& [size, otherSize] : sizes) {
        SCOPED_TRACE(::testing::Message() << size << " bits with " << otherSize);
        const TModel a = RandomModel(size, 0.5, seed++);
        const TModel otherModel = RandomModel(otherSize, 0.5, seed++);
        TRecordsBitmap other;
        Load(other, otherModel);
        // Bits of other past this bitmap's end are dropped, and bits it lacks count as clear: with
        // sizes 100 and 40, bits 41 to 100 of b are clear, and with sizes 40 and 100, b keeps only
        // bits 1 to 40.
        TModel b = otherModel;
        b.resize(a.size(), false);  // what `other` means over this bitmap's bits
        const struct {
            const char* name;
            // A pointer to member lets each operation run through the same loop on a fresh copy of
            // a.
            void (TRecordsBitmap::*operation)(const TRecordsBitmap&);
            bool (*combine)(bool, bool);
        } operations[] = {
            {"and", &TRecordsBitmap::AndBits, [](bool x, bool y) { return x && y; }},
            {"or", &TRecordsBitmap::OrBits, [](bool x, bool y) { return x || y; }},
            {"xor", &TRecordsBitmap::XorBits, [](bool x, bool y) { return x != y; }},
        };
        for (const auto& operation : operations) {
            SCOPED_TRACE(operation.name);
            TRecordsBitmap bitmap;
            Load(bitmap, a);
            (bitmap.*operation.operation)(other);
            TModel expected(a.size());
            for (std::size_t i = 0; i < a.size(); ++i) expected[i] = operation.combine(a[i], b[i]);
            // The expected size is a's, so the operand's size must never change the bitmap's.
            ExpectSame(bitmap, expected);
            EXPECT_EQ(bitmap.GetTotalBitsSet(), std::count(expected.begin(), expected.end(), true));
        }
        TRecordsBitmap bitmap;
        Load(bitmap, a);
        // NotBits flips only the bits within the size, and the total shows that no bit past the
        // end was turned on.
        bitmap.NotBits();
        TModel inverted = a;
        inverted.flip();
        ExpectSame(bitmap, inverted);
        EXPECT_EQ(bitmap.GetTotalBitsSet(), std::count(inverted.begin(), inverted.end(), true));

        // Assign takes other's size as well as its bits, so afterwards the bitmap matches
        // otherModel, not b.
        bitmap.Assign(other);
        ExpectSame(bitmap, otherModel);
    }
}

// A large bitmap keeps counts of its blocks across single-bit changes and growth, and builds
// them again after changes of the whole: counts stay those of the model throughout.
TEST(RecordsBitmap, CountsHoldThroughBitChangesGrowthAndWholeBitmapChanges) {
    // One seeded generator drives both the probes and the changes, so every run repeats.
    std::mt19937 random(7);
    TModel model = RandomModel(50'000, 0.7, 3);
    TRecordsBitmap bitmap;
    Load(bitmap, model);
    TRecordsBitmap other;
    // other is longer than the model at every step, so the and step reads a bit of other for each
    // bit of the model.
    Load(other, RandomModel(60'000, 0.5, 4));
    const auto expectCounts = [&] {
        bitmap.CheckInvariants();
        const auto size = static_cast<std::int32_t>(model.size());
        const auto total = static_cast<std::int32_t>(std::count(model.begin(), model.end(), true));
        ASSERT_EQ(bitmap.GetTotalBitsSet(), total);
        for (int probe = 0; probe < 20; ++probe) {
            // Probes run up to size + 1, where nothing follows and every set bit lies before.
            const std::int32_t n = std::uniform_int_distribution<std::int32_t>(1, size + 1)(random);
            const auto before = static_cast<std::int32_t>(std::count(model.begin(), model.begin() + (n - 1), true));
            ASSERT_EQ(bitmap.GetPreviousTotalBitsSet(n), before) << "before " << n;
            ASSERT_EQ(bitmap.GetFollowingTotalBitsSet(n), total - before) << "from " << n;
        }
    };
    const auto changeBits = [&] {
        for (int change = 0; change < 500; ++change) {
            const std::int32_t n = std::uniform_int_distribution<std::int32_t>(1, static_cast<std::int32_t>(model.size()))(random);
            // Setting a set bit or clearing a clear one changes nothing.
            const bool set = std::bernoulli_distribution(0.5)(random);
            if (set) bitmap.SetBit(n);
            else bitmap.ClearBit(n);
            model[static_cast<std::size_t>(n - 1)] = set;
        }
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"bit changes", changeBits},
        {"growth a bit at a time", [&] {
             for (int i = 0; i < 3000; ++i) {
                 // Growing one bit at a time crosses many word and block boundaries; every seventh
                 // new bit is set, starting with the first.
                 bitmap.SetNumOfBits(bitmap.GetNumOfBits() + 1);
                 model.push_back(false);
                 if (i % 7 == 0) {
                     bitmap.SetBit(bitmap.GetNumOfBits());
                     model.back() = true;
                 }
             }
         }},
        {"bit changes after growth", changeBits},
        {"shrinking", [&] {
             // 20,001 is 625 words of 32 bits plus one bit, so the last word is almost empty and
             // must still be counted right.
             bitmap.SetNumOfBits(20'001);
             model.resize(20'001);
         }},
        {"bit changes after shrinking", changeBits},
        {"inversion", [&] {
             bitmap.NotBits();
             model.flip();
         }},
        {"and", [&] {
             bitmap.AndBits(other);
             for (std::size_t i = 0; i < model.size(); ++i) model[i] = model[i] && other.IsBitSet(static_cast<std::int32_t>(i + 1));
         }},
        {"bit changes after and", changeBits},
    };
    // Counts are checked before any step and after each one, so a failure names the step that
    // broke them.
    expectCounts();
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        expectCounts();
    }
}

TEST(RecordsBitmap, SizingGrowsInSteps256BytesAndAddedBitsAreClear) {
    TRecordsBitmap bitmap;
    // A bitmap with no bits has nothing to count, and a failed walk leaves pos and counter as they
    // were.
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 0);
    EXPECT_EQ(bitmap.GetPreviousTotalBitsSet(1), 0);
    std::int32_t pos = 0, counter = 0;
    EXPECT_FALSE(bitmap.GetNextBitsSet(pos, 1, counter));
    EXPECT_FALSE(bitmap.GetPreviousBitsSet(pos = 5, 1, counter));
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(counter, 0);

    bitmap.SetNumOfBits(40);
    // Forty bits take two 32-bit words, or 64 bits of capacity, while the buffer is allocated in
    // 256-byte steps.
    EXPECT_EQ(bitmap.GetBitCapacity(), 64);
    EXPECT_EQ(bitmap.GetWordCount(), 2);
    EXPECT_EQ(bitmap.GetBitsSize(), 256);
    bitmap.SetBits();
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 40);
    EXPECT_EQ(bitmap.GetPreviousTotalBitsSet(1), 0);

    // Growing within the buffer and beyond it: the bits kept stay, the bits added are clear.
    bitmap.SetNumOfBits(2049);
    bitmap.CheckInvariants();
    // 2049 bits need 65 words, or 260 bytes, which rounds up to 512.
    EXPECT_EQ(bitmap.GetBitsSize(), 512);
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 40);
    EXPECT_TRUE(bitmap.IsBitSet(40));
    EXPECT_FALSE(bitmap.IsBitSet(41));

    // Shrinking drops bits for good.
    bitmap.SetBit(2049);
    // Shrinking to 10 drops bit 2049 and bits 11 to 40; growing back to 2049 brings them back
    // clear, so only the 10 kept remain set.
    bitmap.SetNumOfBits(10);
    bitmap.CheckInvariants();
    EXPECT_EQ(bitmap.GetBitsSize(), 512);  // the buffer never shrinks ...
    bitmap.SetNumOfBits(2049);
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 10);

    // Inverting 2049 bits with 10 set leaves 2039 set; growing to 4000 adds only clear bits, so
    // the total stays at 2039.
    bitmap.NotBits();
    bitmap.SetNumOfBits(4000);  // inverting leaves nothing past the end either
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 2039);

    bitmap.ClearBits();
    bitmap.CheckInvariants();
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 0);
    bitmap.SetNumOfBits(0);
    bitmap.CheckInvariants();
    EXPECT_EQ(bitmap.GetBitsSize(), 0);  // ... except to nothing
    // A negative size is taken as 0.
    bitmap.SetNumOfBits(-3);
    EXPECT_EQ(bitmap.GetNumOfBits(), 0);
}

}  // namespace
}  // namespace strata
