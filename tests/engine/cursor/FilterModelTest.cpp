// A model of filtered cursors: random filters (conditions the indexes answer, conditions read
// record by record, AND, OR, NOT, IN, BETWEEN, null tests) switched on and off while the
// cursor and another session write, in every order the table has; after every step the
// records the cursor shows, both ways, are those a plain evaluation of every live record
// accepts. Deterministic (fixed seeds), a few hundred steps.
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/engine/cursor/FilterTrees.h"

#include "engine/format/FieldTypeMap.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/TableDefinitionChecks.h"
#include "engine/table/DataTable.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace strata::testing_cursor {
namespace {

// Numbered from 1 in declaration order to match the FieldNumber each definition gets below, so
// these values can go straight to PutField, GetField and the index key fields.
enum TModelField : std::uint16_t { mfAmount = 1, mfRank, mfTag, mfNote };

// Amount: the primary index; Rank: only a descending index; Tag: a case-insensitive index
// (case-significant comparisons on it are read record by record); Note: no index.
TTableDefinition ModelTableDefinition() {
    TTableDefinition definition;
    definition.FieldDefinitions = {EncodeFieldDefinition("Amount", ftInteger, 0),
                                   EncodeFieldDefinition("Rank", ftInteger, 0),
                                   EncodeFieldDefinition("Tag", ftString, 6),
                                   EncodeFieldDefinition("Note", ftString, 6)};
    // Field numbers are the 1-based positions, Amount 1 through Note 4, which the TModelField
    // constants rely on.
    for (std::size_t i = 0; i < definition.FieldDefinitions.size(); ++i)
        definition.FieldDefinitions[i].FieldNumber = static_cast<std::uint16_t>(i + 1);
    CheckNewFieldDefinitions(definition.FieldDefinitions, {"", "base"});
    definition.IndexDefinitions[PrimaryIndexSlot].KeyFields[0] = mfAmount;
    TIndexDefinition& rank = definition.IndexDefinitions[1];
    rank.IndexName.Set("RankDown");
    rank.Descending = 1;
    rank.KeyFields[0] = mfRank;
    TIndexDefinition& tag = definition.IndexDefinitions[2];
    tag.IndexName.Set("ByTag");
    tag.CaseInsensitive = 1;
    tag.KeyFields[0] = mfTag;
    definition.IndexCount = 2;
    VerifyIndexInformation(definition.FieldDefinitions, definition.IndexDefinitions, definition.IndexCount, false,
                           {"", "base"});
    return definition;
}

// Drawn for Tag, Note and string constants. Mixed-case pairs such as "ab" and "AB" make
// case-insensitive and case-significant comparisons disagree, and MaybeText turns the empty entry
// into the null constant.
const std::vector<std::string> Texts = {"", "ab", "AB", "abc", "b", "ba", "Bz", "c"};

class FilterModelTest : public CursorTest, public ::testing::WithParamInterface<unsigned> {
protected:
    // The parameter seeds the generator, so each seed replays the same sequence of steps.
    FilterModelTest() : CursorTest(ModelTableDefinition()), Random(GetParam()) {}

    std::uint32_t Below(std::uint32_t count) { return static_cast<std::uint32_t>(Random() % count); }
    const std::string& AnyText() { return Texts[Below(static_cast<std::uint32_t>(Texts.size()))]; }
    std::optional<std::string> MaybeText() {
        const std::string& text = AnyText();
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    // 0 to 39; Amount constants double it, so they cover only the even values 0 to 78.
    std::int32_t AnyNumber() { return static_cast<std::int32_t>(Below(40)); }

    // A record image with a new Amount and random other fields (some null).
    std::vector<std::uint8_t> NewImage(TDataCursor& cursor, std::int32_t amount) {
        std::vector<std::uint8_t> image(cursor.GetRecordSize());
        cursor.ClearRecord(image);
        const auto putInteger = [&](std::uint16_t field, std::int32_t value) {
            cursor.PutField(field, image, false, false, {reinterpret_cast<const std::uint8_t*>(&value), sizeof value});
        };
        const auto putText = [&](std::uint16_t field, const std::string& text) {
            cursor.PutField(field, image, false, false, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        };
        putInteger(mfAmount, amount);
        // Rank stays null about one time in six, which gives the null tests and the null rules of
        // orderings something to find.
        if (Below(6) != 0) putInteger(mfRank, AnyNumber());
        putText(mfTag, AnyText());
        putText(mfNote, AnyText());
        return image;
    }

    TExpTokenPtr RandomLeaf(const TDataCursor& cursor) {
        static const TExpOperator orderings[] = {eoEQ, eoNE, eoLT, eoLE, eoGT, eoGE};
        const TExpOperator op = orderings[Below(6)];
        // Eight leaf kinds: integer orderings on the indexed Amount and the descending Rank,
        // case-insensitive lookups with a partial length of 0 to 2 on Tag, case-significant
        // equality on Tag, orderings on the unindexed Note, null tests, IN lists and BETWEEN
        // ranges.
        switch (Below(8)) {
            case 0: return Compare(op, FieldNode(cursor, "Amount"), IntegerNode(AnyNumber() * 2));
            case 1: return Compare(op, FieldNode(cursor, "Rank"), IntegerNode(AnyNumber()));
            case 2:
                return Lookup(Below(2) ? eoEQ : eoNE, FieldNode(cursor, "Tag"), StringNode(MaybeText()), true,
                              static_cast<std::uint16_t>(Below(3)));
            case 3: return Compare(Below(2) ? eoEQ : eoNE, FieldNode(cursor, "Tag"), StringNode(MaybeText()));
            case 4: return Compare(op, FieldNode(cursor, "Note"), StringNode(MaybeText()));
            case 5: return IsBlank(FieldNode(cursor, Below(2) ? "Rank" : "Tag"), Below(2) == 0);
            case 6: {
                std::vector<TExpTokenPtr> values;
                // One to three even values, so an IN list can hold duplicates.
                for (std::uint32_t i = 0, n = 1 + Below(3); i < n; ++i) values.push_back(IntegerNode(AnyNumber() * 2));
                return ListPredicate(Below(2) ? eoIN : eoNOTIN, FieldNode(cursor, "Amount"), std::move(values));
            }
            default: {
                std::vector<TExpTokenPtr> bounds;
                const std::int32_t low = AnyNumber();
                bounds.push_back(IntegerNode(low));
                // The upper bound is low plus 0 to 14 and is never below low; with equal bounds,
                // BETWEEN accepts only that one Rank.
                bounds.push_back(IntegerNode(low + static_cast<std::int32_t>(Below(15))));
                return ListPredicate(Below(2) ? eoBETWEEN : eoNOTBETWEEN, FieldNode(cursor, "Rank"), std::move(bounds));
            }
        }
    }
    TExpTokenPtr RandomTree(const TDataCursor& cursor, int depth) {
        // Depth 0 always gives a leaf, and each other level stops at a leaf one time in three, so
        // a tree has at most three operator levels above its leaves.
        if (depth == 0 || Below(3) == 0) return RandomLeaf(cursor);
        switch (Below(3)) {
            case 0: return And(RandomTree(cursor, depth - 1), RandomTree(cursor, depth - 1));
            case 1: return Or(RandomTree(cursor, depth - 1), RandomTree(cursor, depth - 1));
            default: return Not(RandomTree(cursor, depth - 1));
        }
    }

    // Amounts of the live records every active filter accepts, by a plain evaluation of each.
    std::vector<std::int32_t> Expected(TDataCursor& filtered, TDataCursor& plain) {
        std::vector<std::int32_t> amounts;
        std::vector<std::uint8_t> record(plain.GetRecordSize());
        plain.SetToBegin();
        while (plain.GetNextRecord(record) == STRATA_NONE) {
            // A record passes only if every active filter's tree accepts it; inactive filters are
            // skipped. Field definitions come from the filtered cursor, while the records come
            // from the plain one.
            const bool accepted = std::all_of(Trees.begin(), Trees.end(), [&](const auto& each) {
                return !each.second->GetActive() || PlainEvaluate(filtered, *each.first, record);
            });
            if (accepted) amounts.push_back(AmountOfImage(plain, record));
        }
        // Sorted because the plain cursor reads in physical order, while the filtered one follows
        // whichever index is set.
        std::sort(amounts.begin(), amounts.end());
        return amounts;
    }
    static std::int32_t AmountOfImage(const TDataCursor& cursor, std::span<const std::uint8_t> record) {
        std::int32_t amount = 0;
        bool isNull = true;
        // GetField's null flag is ignored; every image NewImage builds sets Amount, so the zero
        // default is not expected here.
        cursor.GetField(mfAmount, record, isNull, {reinterpret_cast<std::uint8_t*>(&amount), sizeof amount});
        return amount;
    }
    static std::vector<std::int32_t> Shown(TDataCursor& cursor, bool forward) {
        std::vector<std::int32_t> amounts;
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        if (forward)
            cursor.SetToBegin();
        else
            cursor.SetToEnd();
        // Forward reads from the beginning with GetNextRecord and backward from the end with
        // GetPriorRecord, stopping at the first result other than STRATA_NONE.
        while ((forward ? cursor.GetNextRecord(record) : cursor.GetPriorRecord(record)) == STRATA_NONE)
            amounts.push_back(AmountOfImage(cursor, record));
        return amounts;
    }

    std::string DescribeActive() const {
        std::string text;
        for (const auto& [tree, filter] : Trees)
            if (filter->GetActive()) text += Describe(*tree) + "; ";
        return text;
    }

    // Drives every random choice in the test; it is seeded before any image or tree is built.
    std::mt19937 Random;
    // The trees of the cursor's filters (the filters keep them: they are the caller's).
    std::vector<std::pair<TExpTokenPtr, TFilterHandle>> Trees;
};

TEST_P(FilterModelTest, FilteredCursorsShowWhatAPlainEvaluationAccepts) {
    // Every read takes the read lock, so that the other session's appends show at once.
    session->SetStrictChangeDetection(true);
    TDataCursor& cursor = OpenCursor();
    TDataCursor& plain = OpenCursor();
    // The plain cursor reads in physical order with no filters and is the source of every live
    // record for Expected.
    plain.SetIndexPos(NoIndexPos);
    std::int32_t nextAmount = 0;
    // Thirty starting records with Amounts 0 to 29; every later write takes the next nextAmount,
    // so each Amount stays unique.
    for (int i = 0; i < 30; ++i) {
        std::vector<std::uint8_t> image = NewImage(cursor, nextAmount++);
        cursor.AppendRecord(image, false);
    }
    static const std::uint8_t orders[] = {NoIndexPos, PrimaryIndexSlot, 1, 2};
    constexpr int Steps = 250;  // enough to switch, write and re-order many times over, still fast
    for (int step = 0; step < Steps; ++step) {
        // Ten outcomes: 0 adds and activates a filter, 1 drops or toggles one, 2 changes the
        // order, 3 to 5 append, 6 modifies and 7 deletes the current record, 8 appends through the
        // other session, and 9 jumps to a record number. A 0 with four filters, or a 1 with none,
        // falls through to an append; a 6 or 7 without a current record falls through to the jump.
        const std::uint32_t action = Below(10);
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        if (action == 0 && Trees.size() < 4) {
            TExpTokenPtr tree = RandomTree(cursor, 3);
            // AllowCounting is picked at random so that both settings of the filter are exercised.
            const TFilterHandle filter = cursor.AddFilter(*tree, {.AllowCounting = Below(2) == 0});
            Trees.emplace_back(std::move(tree), filter);
            cursor.ActivateFilter(filter);
        } else if (action == 1 && !Trees.empty()) {
            // Half the time the chosen filter is dropped and its tree forgotten; otherwise its
            // active state is flipped.
            const std::size_t which = Below(static_cast<std::uint32_t>(Trees.size()));
            if (Below(2) == 0) {
                cursor.DropFilter(Trees[which].second);
                Trees.erase(Trees.begin() + static_cast<std::ptrdiff_t>(which));
            } else if (Trees[which].second->GetActive()) {
                cursor.DeactivateFilter(Trees[which].second);
            } else {
                cursor.ActivateFilter(Trees[which].second);
            }
        } else if (action == 2) {
            cursor.SetIndexPos(orders[Below(4)]);
        } else if (action <= 5) {
            std::vector<std::uint8_t> image = NewImage(cursor, nextAmount++);
            cursor.AppendRecord(image, Below(2) == 0);
        } else if (action <= 7 && cursor.GetCurrentRecord(record, false) == STRATA_NONE) {
            if (action == 6) {
                std::vector<std::uint8_t> image = NewImage(cursor, nextAmount++);
                cursor.ModifyRecord(image, true, true);
            } else {
                cursor.DeleteRecord(record, true);
            }
        } else if (action == 8) {
            // Another session's append, absorbed by a rebuild.
            AppendRecordWith(Writer(), [&](std::span<std::uint8_t> image) {
                const std::vector<std::uint8_t> made = NewImage(cursor, nextAmount++);
                // Only the bytes after the record header are copied, so the writer's image keeps
                // its own header.
                std::copy(made.begin() + RecordHeaderSize, made.end(), image.begin() + RecordHeaderSize);
            });
        } else {
            // Record numbers 0 to 39, which include 0 and, early in a run, numbers that no record
            // has yet.
            cursor.SetToRecordNumber(static_cast<std::int32_t>(Below(40)));
        }
        const std::vector<std::int32_t> expected = Expected(cursor, plain);
        std::vector<std::int32_t> forward = Shown(cursor, true);
        std::vector<std::int32_t> backward = Shown(cursor, false);
        // Reversed so that a backward walk showing the same records in the opposite order compares
        // equal to the forward one.
        std::reverse(backward.begin(), backward.end());
        ASSERT_EQ(forward, backward) << "step " << step;
        ASSERT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(forward.size())) << "step " << step;
        // Sorted only after the count check, because the expected amounts are in ascending order
        // rather than in the index's order.
        std::sort(forward.begin(), forward.end());
        ASSERT_EQ(forward, expected) << "step " << step << ", index " << int(cursor.GetIndexPos()) << ", filters "
                                     << DescribeActive();
        ASSERT_NO_THROW(cursor.CheckInvariants()) << "step " << step;
    }
    CloseWriter();
}

// Each seed is its own test instance with its own deterministic sequence of actions.
INSTANTIATE_TEST_SUITE_P(Seeds, FilterModelTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace strata::testing_cursor
