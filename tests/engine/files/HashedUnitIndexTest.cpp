// The hashed unit index against a model: runs of inserts and removals of numbers that crowd
// into few home slots, grow the table and wrap around its end keep every unit findable and the
// table sound, and a number held twice is refused.
#include "engine/files/HashedUnitIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace strata {
namespace {

struct TUnit {
    std::int32_t Number = 0;
};

TEST(HashedUnitIndexTest, FollowsAModelThroughInsertsRemovalsAndGrowth) {
    for (const std::int32_t spread : {64, 100000}) {  // few numbers (long runs, reuse) and many
        SCOPED_TRACE(spread);
        std::mt19937 random(static_cast<unsigned>(spread));
        std::map<std::int32_t, TUnit> model;
        THashedUnitIndex<TUnit> index;
        for (int step = 0; step < 20000; ++step) {
            const auto number = static_cast<std::int32_t>(random() % static_cast<unsigned>(spread));
            const auto held = model.find(number);
            if (random() % 3 != 0) {
                TUnit& unit = model[number];
                unit.Number = number;
                ASSERT_EQ(index.Insert(number, &unit), held == model.end()) << "step " << step;
            } else if (held != model.end()) {
                index.Erase(number);
                model.erase(held);
            }
            if (step % 997 == 0) {
                ASSERT_TRUE(index.IsSound()) << "step " << step;
                ASSERT_EQ(index.Size(), model.size());
                for (std::int32_t n = 0; n < std::min(spread, 2000); ++n) {
                    const auto expected = model.find(n);
                    ASSERT_EQ(index.Find(n), expected == model.end() ? nullptr : &expected->second) << n;
                }
            }
        }
        std::size_t visited = 0;
        index.ForEach([&](std::int32_t number, TUnit& unit) {
            EXPECT_EQ(unit.Number, number);
            EXPECT_EQ(&model.at(number), &unit);
            ++visited;
        });
        EXPECT_EQ(visited, model.size());
        index.Clear();
        EXPECT_EQ(index.Size(), 0u);
        EXPECT_TRUE(index.IsSound());
        EXPECT_EQ(index.Find(model.empty() ? 1 : model.begin()->first), nullptr);
    }
}

TEST(HashedUnitIndexTest, NegativeAndZeroNumbersAndRemovingWhatIsNotHeld) {
    THashedUnitIndex<TUnit> index;
    TUnit zero{0}, negative{-5}, large{2147483647};
    index.Erase(7);  // an empty table
    EXPECT_TRUE(index.Insert(0, &zero));
    EXPECT_TRUE(index.Insert(-5, &negative));
    EXPECT_TRUE(index.Insert(2147483647, &large));
    EXPECT_FALSE(index.Insert(0, &negative));
    index.Erase(7);  // not held: nothing changes
    EXPECT_EQ(index.Size(), 3u);
    EXPECT_EQ(index.Find(0), &zero);
    EXPECT_EQ(index.Find(-5), &negative);
    EXPECT_EQ(index.Find(2147483647), &large);
    index.Erase(0);
    EXPECT_EQ(index.Find(0), nullptr);
    EXPECT_EQ(index.Find(-5), &negative);
    EXPECT_TRUE(index.IsSound());
}

}  // namespace
}  // namespace strata
