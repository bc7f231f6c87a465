// The visible set's single-bit patches against a model: after any run of writes and deletes,
// inside and outside a range, accepted by the filters or not, the patched set is what a
// rebuild from the same live, range and accepted bits gives, and its count follows.
#include "engine/cursor/VisibleSet.h"
#include "support/SupportFunctions.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

namespace strata {
namespace {

struct TModel {
    std::vector<bool> Live;
    std::vector<bool> Range;
    std::vector<bool> Accepted;
    bool Visible(std::size_t n, bool ranged, bool filtered) const {
        return Live[n] && (!ranged || Range[n]) && (!filtered || Accepted[n]);
    }
};

class VisibleSetPatchTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {
    TSupportScope Support;  // the bitmaps come from the process pool
};

TEST_P(VisibleSetPatchTest, PatchesMatchARebuildOfTheSameBits) {
    const auto [ranged, filtered] = GetParam();
    std::mt19937 random((ranged ? 7u : 11u) + (filtered ? 100u : 0u));
    TVisibleSet set;
    set.SetFiltered(filtered);
    TModel model{std::vector<bool>(1, false), std::vector<bool>(1, false), std::vector<bool>(1, false)};  // slot 0 unused
    std::int32_t slots = 0;
    const auto liveCount = [&] {
        std::int32_t count = 0;
        for (std::int32_t n = 1; n <= slots; ++n) count += model.Live[n] ? 1 : 0;
        return count;
    };
    for (int step = 0; step < 400; ++step) {
        const bool append = slots == 0 || random() % 3 == 0;
        const std::int32_t record = append ? slots + 1 : static_cast<std::int32_t>(random() % slots) + 1;
        if (append) {
            ++slots;
            model.Live.push_back(false);
            model.Range.push_back(false);
            model.Accepted.push_back(false);
        }
        if (append || random() % 2 == 0) {
            const bool inside = random() % 2 == 0;
            const bool accepted = random() % 2 == 0;
            model.Live[record] = true;
            if (ranged) model.Range[record] = inside;
            if (filtered) model.Accepted[record] = accepted;
            set.PatchAccepted(record, slots, accepted);
            set.PatchWritten(record, slots, ranged, inside, liveCount());
        } else {
            model.Live[record] = false;
            if (ranged) model.Range[record] = false;
            model.Accepted[record] = false;
            set.PatchAccepted(record, slots, false);
            set.PatchDeleted(record, ranged, liveCount());
        }
        ASSERT_NO_THROW(set.CheckInvariants(ranged)) << "step " << step;
        std::int32_t visible = 0;
        for (std::int32_t n = 1; n <= slots; ++n) {
            ASSERT_EQ(set.GetVisible().IsBitSet(n), model.Visible(n, ranged, filtered))
                << "record " << n << " step " << step;
            visible += model.Visible(n, ranged, filtered) ? 1 : 0;
        }
        ASSERT_EQ(set.GetCount(), visible);
    }
    // A rebuild from the patched live, range and accepted bits changes nothing.
    const std::int32_t patchedCount = set.GetCount();
    set.Rebuild(ranged, liveCount());
    EXPECT_EQ(set.GetCount(), patchedCount);
    EXPECT_NO_THROW(set.CheckInvariants(ranged));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutRangeAndFilters, VisibleSetPatchTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST(VisibleSetTest, CheckerCatchesAVisibleBitWithoutItsLiveOrAcceptedBit) {
    TSupportScope support;
    TVisibleSet set;
    set.PatchWritten(1, 2, false, false, 1);
    set.PatchWritten(2, 2, false, false, 2);
    EXPECT_NO_THROW(set.CheckInvariants(false));
    set.LiveToFill().ClearBit(2);  // refilled, not yet rebuilt
    EXPECT_THROW(set.CheckInvariants(false), std::logic_error);
    set.Rebuild(false, 1);
    EXPECT_NO_THROW(set.CheckInvariants(false));
    set.SetFiltered(true);
    set.AcceptedToFill().SetNumOfBits(2);
    set.AcceptedToFill().SetBit(1);
    set.Rebuild(false, 1);
    EXPECT_NO_THROW(set.CheckInvariants(false));
    set.AcceptedToFill().ClearBit(1);  // a filter refilled, not yet rebuilt
    EXPECT_THROW(set.CheckInvariants(false), std::logic_error);
    set.Clear();
    EXPECT_EQ(set.GetSize(), 0);
    EXPECT_FALSE(set.GetFiltered());
    EXPECT_NO_THROW(set.CheckInvariants(false));
}

}  // namespace
}  // namespace strata
