// The cursor in index order against a sorted model of the table: the indexed test table (a
// unique Amount primary index, case-insensitive non-unique Tags, Amounts descending) filled
// with random records, some deleted again. For every order and random ranges, moving both
// ways, record numbers, counts, bookmarks, the visible set and searches must agree with the
// model; then the edges of choosing indexes and of ranges, cloning, and changes made by
// another session.
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/engine/cursor/CursorTestValues.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>

namespace strata::testing_cursor {
namespace {

enum class TOrder { Physical, Primary, Tag, AmountDown };

struct TRow {
    std::int32_t Record;
    std::int32_t Amount;
    std::string Tag;
};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Bounds in values: amounts, or tags compared without regard to case.
struct TBounds {
    std::int32_t LowAmount = 0;
    std::int32_t HighAmount = 0;
    std::string LowTag;
    std::string HighTag;
};

class IndexOrderTest : public CursorTest {
protected:
    IndexOrderTest() : CursorTest(IndexedCursorTableDefinition()) {}

    // `count` records with distinct random amounts and tags of 1 to 3 letters of "abAB"; about
    // a fifth deleted again.
    void Fill(int count, unsigned seed) {
        std::mt19937 random(seed);
        std::vector<std::int32_t> amounts;
        for (std::int32_t a = -300; a < 900; a += 2) amounts.push_back(a);
        std::shuffle(amounts.begin(), amounts.end(), random);
        for (int i = 0; i < count; ++i) {
            std::string tag;
            for (std::size_t n = 1 + random() % 3; n > 0; --n) tag += "abAB"[random() % 4];
            const std::int32_t amount = amounts[static_cast<std::size_t>(i)];
            rows.push_back({AppendRecord(Writer(), amount, tag), amount, tag});
        }
        for (int i = 0; i < count / 5; ++i) {
            const std::size_t victim = random() % rows.size();
            DeleteRecord(Writer(), rows[victim].Record);
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(victim));
        }
        CloseWriter();
    }

    // The live rows in the order, within the bounds when given.
    std::vector<TRow> Expected(TOrder order, const std::optional<TBounds>& bounds = {}) const {
        std::vector<TRow> result;
        for (const TRow& row : rows) {
            if (bounds) {
                const bool inside = order == TOrder::Tag ? Upper(row.Tag) >= Upper(bounds->LowTag) &&
                                                               Upper(row.Tag) <= Upper(bounds->HighTag)
                                                         : row.Amount >= bounds->LowAmount &&
                                                               row.Amount <= bounds->HighAmount;
                if (!inside) continue;
            }
            result.push_back(row);
        }
        std::sort(result.begin(), result.end(), [order](const TRow& a, const TRow& b) {
            switch (order) {
                case TOrder::Physical: return a.Record < b.Record;
                case TOrder::Primary: return a.Amount < b.Amount;
                case TOrder::AmountDown: return a.Amount > b.Amount;
                case TOrder::Tag: break;
            }
            // Equal tags in the order of their record IDs, given in the order of the appends.
            const std::string x = Upper(a.Tag), y = Upper(b.Tag);
            return x != y ? x < y : a.Record < b.Record;
        });
        return result;
    }

    static void Select(TDataCursor& cursor, TOrder order) {
        switch (order) {
            case TOrder::Physical: cursor.SetIndexPos(NoIndexPos); break;
            case TOrder::Primary: cursor.SetIndexName(""); break;
            case TOrder::Tag: cursor.SetIndexName(TagIndexName); break;
            case TOrder::AmountDown: cursor.SetIndexName(AmountDownIndexName); break;
        }
    }

    // A record image with these values, for searches and range bounds.
    static std::vector<std::uint8_t> Image(const TDataCursor& cursor, std::int32_t amount,
                                           const std::string& tag = "a") {
        std::vector<std::uint8_t> image(cursor.GetRecordSize());
        const auto& fields = cursor.GetFieldDefinitions();
        PutTestValues(image, fields[0], fields[1], amount);
        PutTestTag(image, fields[2], tag);
        return image;
    }

    // The range of the bounds, set on a cursor in that index order; a descending index takes
    // its larger value as the low bound.
    void SetRange(TDataCursor& cursor, TOrder order, const TBounds& bounds) {
        if (order == TOrder::Tag)
            cursor.SetRange(false, Image(cursor, 0, bounds.LowTag), 0, Image(cursor, 0, bounds.HighTag), 0);
        else if (order == TOrder::AmountDown)
            cursor.SetRange(false, Image(cursor, bounds.HighAmount), 0, Image(cursor, bounds.LowAmount), 0);
        else
            cursor.SetRange(false, Image(cursor, bounds.LowAmount), 0, Image(cursor, bounds.HighAmount), 0);
    }

    static std::vector<std::int32_t> Amounts(const std::vector<TRow>& rows) {
        std::vector<std::int32_t> amounts;
        for (const TRow& row : rows) amounts.push_back(row.Amount);
        return amounts;
    }

    static std::vector<std::uint8_t> BookmarkOf(const TDataCursor& cursor) {
        std::vector<std::uint8_t> bookmark(cursor.GetBookmarkSize());
        cursor.GetBookmark(bookmark);
        return bookmark;
    }

    // Everything that reads the order agrees with the model's rows, in order.
    void CheckAgainstModel(TDataCursor& cursor, const std::vector<TRow>& expected, std::mt19937& random) {
        const auto count = static_cast<std::int32_t>(expected.size());
        ASSERT_EQ(cursor.GetRecordCount(), count);
        std::vector<std::int32_t> amounts;
        for (const TRow& row : expected) amounts.push_back(row.Amount);
        cursor.SetToBegin();
        EXPECT_EQ(Walk(cursor, true), amounts);
        cursor.SetToEnd();
        std::reverse(amounts.begin(), amounts.end());
        EXPECT_EQ(Walk(cursor, false), amounts);

        // The visible set holds exactly the rows.
        EXPECT_EQ(cursor.GetFilterBitmap().GetTotalBitsSet(), count);
        for (const TRow& row : expected) EXPECT_TRUE(cursor.GetFilterBitmap().IsBitSet(row.Record)) << row.Record;

        if (count == 0) {
            cursor.SetToRecordNumber(1);
            EXPECT_TRUE(cursor.GetAtBOF() && cursor.GetAtEOF());
            return;
        }
        for (int trial = 0; trial < 6; ++trial) {
            const std::int32_t n = 1 + static_cast<std::int32_t>(random() % static_cast<unsigned>(count));
            cursor.SetToRecordNumber(n);
            ASSERT_EQ(Current(cursor), expected[n - 1].Amount) << "record number " << n;
            EXPECT_EQ(cursor.GetRecordNumber(), n);
            EXPECT_EQ(cursor.GetPhysicalRecordNumber(), expected[n - 1].Record);
        }
        cursor.SetToRecordNumber(count + 3);
        EXPECT_TRUE(cursor.GetAtEOF());
        EXPECT_EQ(Current(cursor), expected.back().Amount);
        EXPECT_EQ(cursor.GetCurrentRecord(), STRATA_EOF);

        // Bookmarks order as the rows do and lead back to their record.
        const std::int32_t i = static_cast<std::int32_t>(random() % static_cast<unsigned>(count));
        const std::int32_t j = static_cast<std::int32_t>(random() % static_cast<unsigned>(count));
        cursor.SetToRecordNumber(i + 1);
        const std::vector<std::uint8_t> first = BookmarkOf(cursor);
        cursor.SetToRecordNumber(j + 1);
        const std::vector<std::uint8_t> second = BookmarkOf(cursor);
        EXPECT_EQ(cursor.CompareBookmarks(first, second), i < j ? -1 : (i > j ? 1 : 0));
        EXPECT_TRUE(cursor.SetToBookmark(first));
        EXPECT_EQ(Current(cursor), expected[static_cast<std::size_t>(i)].Amount);
        EXPECT_NO_THROW(cursor.CheckInvariants());
    }

    std::vector<TRow> rows;  // the live records
};

TEST_F(IndexOrderTest, EveryOrderAndRangeAgreesWithTheModel) {
    Fill(260, 7);
    TDataCursor& cursor = OpenCursor();
    EXPECT_EQ(cursor.GetIndexPos(), PrimaryIndexSlot);
    EXPECT_EQ(cursor.GetIndexCount(), 2);
    std::mt19937 random(11);
    for (TOrder order : {TOrder::Physical, TOrder::Primary, TOrder::Tag, TOrder::AmountDown}) {
        SCOPED_TRACE(static_cast<int>(order));
        // The switch keeps the record the cursor stood on.
        const std::int32_t standing = Current(cursor);
        Select(cursor, order);
        EXPECT_EQ(Current(cursor), standing);
        CheckAgainstModel(cursor, Expected(order), random);
        if (order == TOrder::Physical) continue;
        for (int trial = 0; trial < 10; ++trial) {
            TBounds bounds;
            bounds.LowAmount = -320 + static_cast<std::int32_t>(random() % 1240);
            // Mostly proper ranges, some of one value, some reversed (empty).
            bounds.HighAmount = trial % 5 == 3 ? bounds.LowAmount
                                               : bounds.LowAmount + static_cast<std::int32_t>(random() % 1000) - 100;
            const auto tag = [&random] {
                std::string text;
                for (std::size_t n = 1 + random() % 2; n > 0; --n) text += "abAB"[random() % 4];
                return text;
            };
            bounds.LowTag = tag();
            bounds.HighTag = trial % 5 == 3 ? Upper(bounds.LowTag) : tag();
            SCOPED_TRACE(std::to_string(bounds.LowAmount) + ".." + std::to_string(bounds.HighAmount) + " " +
                         bounds.LowTag + ".." + bounds.HighTag);
            SetRange(cursor, order, bounds);
            ASSERT_TRUE(cursor.GetRangeActive());
            CheckAgainstModel(cursor, Expected(order, bounds), random);
        }
        cursor.ResetRange();
        EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(rows.size()));
    }
}

TEST_F(IndexOrderTest, FindAgreesWithTheModel) {
    Fill(200, 5);
    TDataCursor& cursor = OpenCursor();
    std::mt19937 random(3);
    std::vector<std::uint8_t> buffer(cursor.GetRecordSize());

    // Exact and nearest searches of amounts, present, deleted or never there.
    for (TOrder order : {TOrder::Primary, TOrder::AmountDown}) {
        Select(cursor, order);
        const std::vector<TRow> expected = Expected(order);
        for (int trial = 0; trial < 60; ++trial) {
            const std::int32_t amount = -310 + static_cast<std::int32_t>(random() % 1230);
            const auto at = std::find_if(expected.begin(), expected.end(), [&](const TRow& row) {
                return order == TOrder::Primary ? row.Amount >= amount : row.Amount <= amount;
            });
            const bool present = at != expected.end() && at->Amount == amount;
            SCOPED_TRACE(std::to_string(static_cast<int>(order)) + " amount " + std::to_string(amount));
            cursor.SetToRecordNumber(1);
            const bool nearest = trial % 2 == 0;
            EXPECT_EQ(cursor.Find(false, Image(cursor, amount), 0, nearest, 0, buffer), present);
            const std::int32_t landed = at == expected.end() ? expected.back().Amount : at->Amount;
            // A miss without `nearest` leaves the cursor where it was (a non-unique index
            // always searches the nearest key).
            const bool stays = !present && !nearest && order == TOrder::Primary;
            EXPECT_EQ(Current(cursor), stays ? expected.front().Amount : landed);
            EXPECT_EQ(AmountOf(*cursor.GetTable(), buffer), Current(cursor));
        }
    }

    // Tags: whole values and prefixes of one or two characters, in any letter case.
    Select(cursor, TOrder::Tag);
    const std::vector<TRow> expected = Expected(TOrder::Tag);
    for (int trial = 0; trial < 60; ++trial) {
        std::string text;
        for (std::size_t n = 1 + random() % 3; n > 0; --n) text += "abAB"[random() % 4];
        const bool partial = trial % 2 == 0 && text.size() <= 2;
        const auto at = std::find_if(expected.begin(), expected.end(),
                                     [&](const TRow& row) { return Upper(row.Tag) >= Upper(text); });
        const bool present = at != expected.end() && (partial ? Upper(at->Tag).starts_with(Upper(text))
                                                              : Upper(at->Tag) == Upper(text));
        SCOPED_TRACE(text + (partial ? " (partial)" : ""));
        const auto length = static_cast<std::uint16_t>(partial ? text.size() : 0);
        EXPECT_EQ(cursor.Find(false, Image(cursor, 0, text), 0, true, length), present);
        EXPECT_EQ(Current(cursor), at == expected.end() ? expected.back().Amount : at->Amount);
    }

    // Physical order has no key to search.
    Select(cursor, TOrder::Physical);
    EXPECT_FALSE(cursor.Find(false, Image(cursor, rows.front().Amount), 0, false, 0));
}

TEST_F(IndexOrderTest, SelectingIndexesByNameAndPosition) {
    Fill(20, 1);
    TDataCursor& cursor = OpenCursor();
    cursor.SetIndexName(TagIndexName);
    EXPECT_EQ(cursor.GetIndexPos(), 1);
    cursor.SetRange(false, Image(cursor, 0, "a"), 0, Image(cursor, 0, "a"), 0);
    // The selected index in other letters: nothing happens, the range stays.
    cursor.SetIndexName("BYTAG");
    EXPECT_TRUE(cursor.GetRangeActive());
    // An unknown name: 10022, the index stays, its range is gone.
    EXPECT_EQ(RaisedCode([&] { cursor.SetIndexName("NoSuchIndex"); }), STRATA_INVALIDINDEXNAME);
    EXPECT_EQ(cursor.GetIndexPos(), 1);
    EXPECT_EQ(cursor.GetIndexName(), TagIndexName);
    EXPECT_FALSE(cursor.GetRangeActive());
    EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(rows.size()));
    EXPECT_EQ(RaisedCode([&] { cursor.SetIndexPos(3); }), STRATA_INVALIDINDEXNAME);
    cursor.SetIndexPos(2);
    EXPECT_EQ(cursor.GetIndexName(), AmountDownIndexName);
    EXPECT_EQ(cursor.GetBookmarkSize(), cursor.GetIndexKeys().GetKeySize());

    // A source table opens in physical order, on a table with a primary index too.
    TDataCursor& source = NewCursor();
    source.SetIsSourceTable(true);
    source.OpenCursor();
    EXPECT_EQ(source.GetIndexPos(), NoIndexPos);
    EXPECT_TRUE(source.GetIsPhysicalNavigation());
}

TEST_F(IndexOrderTest, RangeEdges) {
    Writer();
    for (const auto& [amount, tag] : std::vector<std::pair<std::int32_t, std::string>>{
             {10, "ab"}, {20, "AB"}, {30, "b"}, {40, "Ab"}, {50, "a"}, {60, "ba"}})
        AppendRecord(Writer(), amount, tag);
    CloseWriter();
    TDataCursor& cursor = OpenCursor();

    // Equal bounds on a non-unique index: exactly the records of that value, in any case.
    cursor.SetIndexName(TagIndexName);
    cursor.SetRange(false, Image(cursor, 0, "aB"), 0, Image(cursor, 0, "aB"), 0);
    EXPECT_EQ(cursor.GetRecordCount(), 3);
    cursor.SetToBegin();
    EXPECT_EQ(Walk(cursor, true), (std::vector<std::int32_t>{10, 20, 40}));

    // A prefix of two characters finds the first key that begins with them.
    cursor.ResetRange();
    EXPECT_TRUE(cursor.Find(false, Image(cursor, 0, "Ba"), 0, true, 2));
    EXPECT_EQ(Current(cursor), 60);
    EXPECT_FALSE(cursor.Find(false, Image(cursor, 0, "bb"), 0, true, 2));
    EXPECT_EQ(Current(cursor), 60);  // nothing greater: the last key

    // Low above high: an empty range with no position.
    cursor.SetRange(false, Image(cursor, 0, "b"), 0, Image(cursor, 0, "a"), 0);
    EXPECT_EQ(cursor.GetRecordCount(), 0);
    cursor.SetToBegin();
    EXPECT_TRUE(cursor.GetAtBOF() && cursor.GetAtEOF());
    EXPECT_EQ(cursor.GetNextRecord(), STRATA_EOF);

    // On a descending index the low bound is the larger value.
    cursor.SetIndexName(AmountDownIndexName);
    EXPECT_FALSE(cursor.GetRangeActive());  // the range went with the switch
    cursor.SetRange(false, Image(cursor, 40), 0, Image(cursor, 20), 0);
    cursor.SetToBegin();
    EXPECT_EQ(Walk(cursor, true), (std::vector<std::int32_t>{40, 30, 20}));
    cursor.SetToRecordNumber(2);
    EXPECT_EQ(Current(cursor), 30);
    EXPECT_EQ(cursor.GetRecordNumber(), 2);
    cursor.SetRange(false, Image(cursor, 20), 0, Image(cursor, 40), 0);
    EXPECT_EQ(cursor.GetRecordCount(), 0);

    // Key intervals count by ordinals, whatever the range: the primary keys of 20 ... 50, and
    // of 50 ... 20, which is empty.
    cursor.SetIndexName("");
    TKeyBuffer low{};
    TKeyBuffer high{};
    cursor.GetKeyValues(Image(cursor, 20), low);
    cursor.GetKeyValues(Image(cursor, 50), high);
    bool changed = true;
    EXPECT_EQ(cursor.CountIndexedRecords(low, high, changed), 4);
    EXPECT_FALSE(changed);
    EXPECT_EQ(cursor.CountIndexedRecords(high, low, changed), 0);
    cursor.SetIndexName(AmountDownIndexName);

    // A clone takes the index, the range and the record.
    cursor.SetRange(false, Image(cursor, 50), 0, Image(cursor, 20), 0);
    cursor.SetToRecordNumber(3);
    std::unique_ptr<TDataCursor> clone = cursor.CloneCursor();
    EXPECT_EQ(clone->GetIndexPos(), cursor.GetIndexPos());
    EXPECT_EQ(Current(*clone), 30);
    EXPECT_EQ(clone->GetRecordCount(), 4);
    EXPECT_EQ(Walk(*clone, true), (std::vector<std::int32_t>{20}));
    EXPECT_NO_THROW(clone->CheckInvariants());
}

TEST_F(IndexOrderTest, ChangesOfAnotherSessionKeepTheCursorOnItsKey) {
    session->SetStrictChangeDetection(true);
    for (std::int32_t amount : {10, 20, 30}) AppendRecord(Writer(), amount, "b");
    TDataCursor& cursor = OpenCursor();
    cursor.SetIndexName(TagIndexName);
    cursor.SetRange(false, Image(cursor, 0, "b"), 0, Image(cursor, 0, "c"), 0);
    cursor.SetToRecordNumber(2);
    ASSERT_EQ(Current(cursor), 20);
    // A new first key in the range and the deletion of the next one.
    AppendRecord(Writer(), 5, "B");
    AppendRecord(Writer(), 7, "a");
    DeleteRecord(Writer(), 3);
    EXPECT_EQ(cursor.GetCurrentRecord(), STRATA_NONE);
    EXPECT_EQ(Current(cursor), 20);
    EXPECT_EQ(cursor.GetRecordCount(), 3);
    EXPECT_EQ(cursor.GetRecordNumber(), 2);
    EXPECT_EQ(Walk(cursor, true), std::vector<std::int32_t>{5});
    cursor.SetToBegin();
    EXPECT_EQ(Walk(cursor, true), (std::vector<std::int32_t>{10, 20, 5}));
}

}  // namespace
}  // namespace strata::testing_cursor
