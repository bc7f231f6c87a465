// A filter's evaluation when another process changes the table underneath: the read lock its
// first transfer of records takes finds the change, the evaluation starts over on the table as
// it now is, and the filter ends up accepting exactly the records the table then holds.
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/support/ChildProcess.h"

#include "engine/table/DataTable.h"

#include <algorithm>
#include <string>
#include <vector>

namespace strata::testing_cursor {
namespace {

class FilterChangesTest : public CursorTest {};

// More records than the record cache holds.
constexpr std::int32_t InitialRecords = 300;

TEST_F(FilterChangesTest, AnotherProcessWritingBeforeTheEvaluationReadsMakesItStartOver) {
    for (std::int32_t amount = 1; amount <= InitialRecords; ++amount) AppendRecord(Writer(), amount);
    CloseWriter();
    session->SetStrictChangeDetection(false);
    testing_support::ChildProcess child;
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Ask("open " + dir.Path()), "ok");

    TDataCursor& cursor = OpenCursor();
    int asked = 0;
    cursor.ActivateFilter(cursor.AddFilter(TFilterCallback([&asked](TDataCursor& owner, std::span<const std::uint8_t> r) {
                                               ++asked;
                                               return AmountOf(*owner.GetTable(), r) % 3 == 0;
                                           }),
                                           {}));
    ASSERT_EQ(cursor.GetRecordCount(), InitialRecords / 3);

    // The table object learns of the first appends through another cursor's lock (and drops
    // its caches); the second ones it learns of only when the evaluation that the first ones
    // set off takes the read lock for its first transfer: that evaluation ends there and the
    // next one, on every record the table now holds, asks about each of them once.
    const std::int32_t live = InitialRecords + 40;
    ASSERT_EQ(child.Ask("append 20"), "ok " + std::to_string(InitialRecords + 20));
    OpenCursor().Refresh();
    ASSERT_EQ(child.Ask("append 20"), "ok " + std::to_string(live));
    asked = 0;
    cursor.SetToBegin();
    EXPECT_EQ(asked, live);

    std::vector<std::int32_t> expected;
    for (std::int32_t amount = 3; amount <= InitialRecords; amount += 3) expected.push_back(amount);
    for (std::int32_t amount = 100000; amount < 100040; ++amount)
        if (amount % 3 == 0) expected.push_back(amount);
    EXPECT_EQ(Walk(cursor, true), expected);
    EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(cursor.GetActualRecordCount(), live);
}

// A locate in physical order scans the table from memory once it has read it; what another
// process deletes or appends after that is what the next locate sees.
TEST_F(FilterChangesTest, ALocateSeesWhatAnotherProcessWroteSinceTheLastOne) {
    for (std::int32_t amount = 1; amount <= InitialRecords; ++amount) AppendRecord(Writer(), amount);
    CloseWriter();
    testing_support::ChildProcess child;
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Ask("open " + dir.Path()), "ok");

    TDataCursor& cursor = OpenCursor();
    const auto located = [&](std::int32_t amount) {
        const TLocateField field{2, std::to_string(amount)};
        return cursor.Locate({&field, 1}, {}) && Current(cursor) == amount;
    };
    ASSERT_TRUE(located(InitialRecords));  // the last record: the whole table has been read
    ASSERT_EQ(child.Ask("churn 5 200").rfind("ok ", 0), 0u);  // deletes and appends

    cursor.Refresh();  // the walk's own view: without strict detection a cursor learns on reads
    cursor.SetToBegin();
    const std::vector<std::int32_t> live = Walk(cursor, true);
    ASSERT_LT(live.size(), static_cast<std::size_t>(InitialRecords + 200));  // some went
    ASSERT_GT(live.size(), static_cast<std::size_t>(InitialRecords));        // some came
    for (const std::int32_t amount : {1, 2, 3, 50, 150, 299, InitialRecords, 100000, 100001, 100100, 100199}) {
        const bool isLive = std::find(live.begin(), live.end(), amount) != live.end();
        EXPECT_EQ(located(amount), isLive) << amount;
    }
}

}  // namespace
}  // namespace strata::testing_cursor
