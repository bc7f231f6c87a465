// The cursor's record writes: append, modify and delete in every order, checked against the
// index trees and the record counts; slot reuse; refused writes that leave the table as it
// was (duplicate keys, records changed or locked by others, failing files); the lock
// protocols between cursors and with another process.
#include "engine/index/IndexTreeCheck.h"
#include "engine/index/Page.h"
#include "platform/FaultInjection.h"
#include "tests/engine/cursor/CursorFixture.h"
#include "tests/engine/cursor/CursorTestValues.h"
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace strata::testing_cursor {
namespace {

using Amounts = std::vector<std::int32_t>;
using Image = std::vector<std::uint8_t>;

class EditingTest : public CursorTest {
protected:
    EditingTest() : CursorTest(IndexedCursorTableDefinition()) {}

    // A record image of the cursor's table with this Amount (and Tag, on the indexed table).
    static Image NewImage(const TDataCursor& cursor, std::int32_t amount, const std::string& tag = {}) {
        Image image(cursor.GetRecordSize());
        const std::vector<TFieldDefinition>& fields = cursor.GetFieldDefinitions();
        PutTestValues(image, fields[0], fields[1], amount);
        if (fields.size() >= 3) PutTestTag(image, fields[2], tag);
        return image;
    }
    static void Append(TDataCursor& cursor, std::int32_t amount, const std::string& tag = {}) {
        Image image = NewImage(cursor, amount, tag);
        cursor.AppendRecord(image, true);
    }
    // The current record, as a dataset holds it while editing.
    static Image Read(TDataCursor& cursor) {
        Image image(cursor.GetRecordSize());
        EXPECT_EQ(cursor.GetCurrentRecord(image), STRATA_NONE);
        return image;
    }
    static Amounts All(TDataCursor& cursor) {
        cursor.SetToBegin();
        return Walk(cursor, true);
    }
    // On the visible record with this Amount.
    static void GoTo(TDataCursor& cursor, std::int32_t amount) {
        cursor.SetToBegin();
        Image image(cursor.GetRecordSize());
        while (cursor.GetNextRecord(image) == STRATA_NONE)
            if (AmountOf(*cursor.GetTable(), image) == amount) return;
        FAIL() << "no record with the amount " << amount;
    }

    // Every tree of the index file is well formed, each index holds one key per live record
    // and the record-status index one per slot; the cursor's invariants hold.
    static void ExpectSound(TDataCursor& cursor) {
        TDataTable& table = *cursor.GetTable();
        TIndexFile& file = table.GetIndexFile();
        ASSERT_NO_THROW(CheckIndexFilePages(file));
        const std::int32_t live = file.GetActualRecordCount();
        if (!file.GetNoPrimaryIndex()) {
            EXPECT_EQ(CheckIndexTree(file, PrimaryIndexSlot).KeyCount, live);
        }
        for (std::uint8_t slot = 1; slot <= file.GetIndexCount(); ++slot)
            EXPECT_EQ(CheckIndexTree(file, slot).KeyCount, live) << "index " << int{slot};
        EXPECT_EQ(CheckIndexTree(file, RecordStatusIndexSlot).KeyCount, table.GetPhysicalRecordsUsed());
        EXPECT_NO_THROW(cursor.CheckInvariants());
    }
    // No table or record lock is left behind by a write.
    static void ExpectNoLocks(TDataCursor& cursor) {
        const TTableLockState& locks = cursor.GetTable()->GetLockState();
        EXPECT_FALSE(locks.WriteLocked);
        EXPECT_FALSE(locks.ReadLocked);
        EXPECT_EQ(locks.RecordLocks.GetTotalBitsSet(), 0);
        EXPECT_EQ(locks.CursorRecordLocks.GetTotalBitsSet(), 0);
        EXPECT_EQ(cursor.GetLockedRecordNumber(), 0);
    }
    TDataCursor& OpenOn(std::uint8_t indexPos, bool exclusive = false, const std::string& table = "base") {
        TDataCursor& cursor = NewCursor();
        cursor.SetTableName(table);
        cursor.SetExclusive(exclusive);
        cursor.OpenCursor();
        cursor.SetIndexPos(indexPos);
        return cursor;
    }
};

// --- Round trips ---

struct RoundTripCase {
    const char* name;
    std::uint8_t indexPos;
    bool exclusive;
    Amounts afterAppends;
    Amounts afterModify;  // 10 became 25, its Tag "d"
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class RoundTripTest : public EditingTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Appends 30 "a", 10 "c", 20 "b", changes 10 into 25 "d" (a new key in every index) and
// deletes the middle record of the order; the table reads back the same after a reopen.
TEST_P(RoundTripTest, AppendModifyDeleteKeepIndexesAndCounts) {
    const RoundTripCase& c = GetParam();
    TDataCursor& cursor = OpenOn(c.indexPos, c.exclusive);
    Append(cursor, 30, "a");
    EXPECT_EQ(Current(cursor), 30);
    Append(cursor, 10, "c");
    EXPECT_EQ(Current(cursor), 10);
    Append(cursor, 20, "b");
    EXPECT_EQ(All(cursor), c.afterAppends);
    EXPECT_EQ(cursor.GetRecordCount(), 3);
    EXPECT_EQ(cursor.GetActualRecordCount(), 3);
    ExpectSound(cursor);

    GoTo(cursor, 10);
    Image edited = Read(cursor);
    ASSERT_EQ(cursor.GetCurrentRecord(edited, true), STRATA_NONE);
    edited = NewImage(cursor, 25, "d");
    cursor.ModifyRecord(edited, true, true);
    EXPECT_EQ(Current(cursor), 25);
    EXPECT_EQ(All(cursor), c.afterModify);
    EXPECT_EQ(cursor.GetActualRecordCount(), 3);
    ExpectSound(cursor);

    GoTo(cursor, c.afterModify[1]);
    cursor.DeleteRecord(Read(cursor), true);
    EXPECT_EQ(Current(cursor), c.afterModify[2]) << "the cursor moves on to the following record";
    EXPECT_EQ(cursor.GetRecordNumber(), 2);
    const Amounts remaining = {c.afterModify[0], c.afterModify[2]};
    EXPECT_EQ(All(cursor), remaining);
    EXPECT_EQ(cursor.GetRecordCount(), 2);
    EXPECT_EQ(cursor.GetActualRecordCount(), 2);
    ExpectSound(cursor);
    ExpectNoLocks(cursor);

    cursor.CloseCursor(false);
    TDataCursor& reopened = OpenOn(c.indexPos);
    EXPECT_EQ(All(reopened), remaining);
    EXPECT_EQ(reopened.GetActualRecordCount(), 2);
    ExpectSound(reopened);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, RoundTripTest,
    ::testing::Values(RoundTripCase{"Physical", NoIndexPos, false, {30, 10, 20}, {30, 25, 20}},
                      RoundTripCase{"PhysicalExclusive", NoIndexPos, true, {30, 10, 20}, {30, 25, 20}},
                      RoundTripCase{"Primary", PrimaryIndexSlot, false, {10, 20, 30}, {20, 25, 30}},
                      RoundTripCase{"PrimaryExclusive", PrimaryIndexSlot, true, {10, 20, 30}, {20, 25, 30}},
                      RoundTripCase{"ByTag", 1, false, {30, 20, 10}, {30, 20, 25}},
                      RoundTripCase{"AmountDown", 2, true, {30, 20, 10}, {30, 25, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cursor's own writes patch the visible set one record at a time: records written into
// and out of the range appear and disappear, and the count follows.
TEST_F(EditingTest, WritesUnderARangeKeepTheVisibleSetAndItsCount) {
    TDataCursor& cursor = OpenOn(PrimaryIndexSlot, false);
    for (const std::int32_t amount : {5, 10, 20, 30}) Append(cursor, amount);
    cursor.SetRange(false, NewImage(cursor, 10), 0, NewImage(cursor, 25), 0);
    EXPECT_EQ(All(cursor), (Amounts{10, 20}));

    const auto modify = [&](std::int32_t from, std::int32_t to) {
        GoTo(cursor, from);
        Image edited = Read(cursor);
        ASSERT_EQ(cursor.GetCurrentRecord(edited, true), STRATA_NONE);
        edited = NewImage(cursor, to);
        cursor.ModifyRecord(edited, true, true);
    };
    struct TStep {
        const char* What;
        std::function<void()> Write;
        Amounts Visible;
    };
    const std::vector<TStep> steps = {
        {"append inside", [&] { Append(cursor, 15); }, {10, 15, 20}},
        {"append outside", [&] { Append(cursor, 40); }, {10, 15, 20}},
        {"modify out of the range", [&] { modify(15, 50); }, {10, 20}},
        {"modify within the range", [&] { modify(20, 22); }, {10, 22}},
        {"delete inside", [&] { GoTo(cursor, 10); cursor.DeleteRecord(Read(cursor), true); }, {22}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        step.Write();
        EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(step.Visible.size()));
        EXPECT_EQ(All(cursor), step.Visible);
        ExpectSound(cursor);
    }
    // Modifying the one visible record out of the range leaves nothing to see.
    modify(22, 60);
    EXPECT_EQ(cursor.GetRecordCount(), 0);
    ExpectSound(cursor);
    cursor.ResetRange();
    EXPECT_EQ(All(cursor), (Amounts{5, 30, 40, 50, 60}));
}

TEST_F(EditingTest, AppendingToAnEmptyTableStandsOnTheNewRecord) {
    for (std::uint8_t indexPos : {NoIndexPos, PrimaryIndexSlot}) {
        TDataCursor& cursor = OpenOn(indexPos);
        Append(cursor, 100 + indexPos, "x");
        EXPECT_FALSE(cursor.GetAtBOF() || cursor.GetAtEOF());
        EXPECT_EQ(Current(cursor), 100 + indexPos);
        cursor.DeleteRecord(Read(cursor), true);
        EXPECT_TRUE(cursor.GetAtBOF() && cursor.GetAtEOF()) << "nothing left to stand on";
        ExpectSound(cursor);
    }
}

// Deleted slots are reused only by a table with a primary index, the most recent first.
TEST_F(EditingTest, AppendAfterDeletesReusesASlotOnlyWithAPrimaryIndex) {
    CreateTable("plain", CursorTableDefinition());
    struct Case {
        const char* table;
        std::int32_t expectedSlot;
        std::int32_t expectedSlots;
    };
    for (const Case& c : {Case{"base", 2, 3}, Case{"plain", 4, 4}}) {
        SCOPED_TRACE(c.table);
        TDataCursor& cursor = NewCursor();
        cursor.SetTableName(c.table);
        cursor.OpenCursor();
        cursor.SetIndexPos(NoIndexPos);
        for (std::int32_t amount : {1, 2, 3}) Append(cursor, amount);
        for (std::int32_t amount : {1, 2}) {
            GoTo(cursor, amount);
            cursor.DeleteRecord(Read(cursor), true);
        }
        Append(cursor, 4);
        EXPECT_EQ(cursor.GetPhysicalRecordNumber(), c.expectedSlot);
        EXPECT_EQ(cursor.GetTable()->GetPhysicalRecordsUsed(), c.expectedSlots);
        EXPECT_EQ(All(cursor), (c.expectedSlot == 2 ? Amounts{4, 3} : Amounts{3, 4}));
        ExpectSound(cursor);
    }
}

// --- Refused writes ---

TEST_F(EditingTest, DuplicateUniqueKeyIsRefusedBeforeAnythingChanges) {
    TDataCursor& cursor = OpenOn(PrimaryIndexSlot);
    Append(cursor, 10, "a");
    Append(cursor, 20, "b");
    const std::int32_t lastID = cursor.GetTable()->GetDataFile().GetLastRecordID();

    EXPECT_EQ(RaisedCode([&] { Append(cursor, 10, "z"); }), STRATA_KEYVIOL);
    GoTo(cursor, 20);
    Image edited = NewImage(cursor, 10, "b");
    EXPECT_EQ(RaisedCode([&] { cursor.ModifyRecord(edited, true, true); }), STRATA_KEYVIOL);

    EXPECT_EQ(All(cursor), (Amounts{10, 20}));
    EXPECT_EQ(cursor.GetActualRecordCount(), 2);
    EXPECT_EQ(cursor.GetTable()->GetPhysicalRecordsUsed(), 2);
    EXPECT_EQ(cursor.GetTable()->GetDataFile().GetLastRecordID(), lastID);
    EXPECT_EQ(cursor.GetIndexPos(), PrimaryIndexSlot);
    ExpectSound(cursor);
    ExpectNoLocks(cursor);
}

TEST_F(EditingTest, ReadOnlyCursorRefusesEveryWrite) {
    { Append(OpenOn(PrimaryIndexSlot), 10); }
    TDataCursor& cursor = NewCursor();
    cursor.SetReadOnly(true);
    cursor.OpenCursor();
    GoTo(cursor, 10);
    Image image = Read(cursor);
    EXPECT_EQ(RaisedCode([&] { cursor.AppendRecord(image, true); }), STRATA_OSEACCES);
    EXPECT_EQ(RaisedCode([&] { cursor.ModifyRecord(image, true, true); }), STRATA_OSEACCES);
    EXPECT_EQ(RaisedCode([&] { cursor.DeleteRecord(image, true); }), STRATA_OSEACCES);
    EXPECT_EQ(cursor.GetActualRecordCount(), 1);
}

TEST_F(EditingTest, ModifyTouchesOnlyTheIndexesWhoseKeyChanged) {
    TDataCursor& cursor = OpenOn(PrimaryIndexSlot, true);
    for (std::int32_t amount : {10, 20, 30}) Append(cursor, amount, "t");
    TDataTable& table = *cursor.GetTable();
    TIndexFile& file = table.GetIndexFile();
    // The exclusive table keeps its changes cached: a page the modification touched is dirty.
    const auto rootModified = [&](std::uint8_t slot) {
        TIndexPath path;
        path.IndexSlot = slot;
        TPinnedPage root;
        EXPECT_TRUE(file.GetPage(path, file.GetRootPageNumber(slot), root));
        return root->GetModified();
    };
    struct Case {
        const char* change;
        std::string tag;
        bool tagIndexTouched;
    };
    for (const Case& c : {Case{"the Tag", "u", true}, Case{"nothing indexed", "u", false}}) {
        SCOPED_TRACE(c.change);
        table.FlushBuffers(false, false, false, false, false);
        GoTo(cursor, 20);
        Image edited = NewImage(cursor, 20, c.tag);
        cursor.ModifyRecord(edited, true, true);
        EXPECT_EQ(rootModified(1), c.tagIndexTouched);
        EXPECT_FALSE(rootModified(PrimaryIndexSlot));
        EXPECT_FALSE(rootModified(2));
        EXPECT_FALSE(rootModified(RecordStatusIndexSlot));
    }
    ExpectSound(cursor);
}

// --- Lock protocols between two cursors of one table ---

TEST_F(EditingTest, PessimisticEditStartFailsOnARecordChangedSinceItWasRead) {
    TDataCursor& editor = OpenOn(PrimaryIndexSlot);
    TDataCursor& other = OpenOn(PrimaryIndexSlot);
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "modified");
        const std::int32_t amount = deleted ? 30 : 10;
        Append(editor, amount, "a");
        Append(editor, amount + 10, "b");
        GoTo(editor, amount);
        Image seen = Read(editor);

        GoTo(other, amount);
        Image theirs = Read(other);
        ASSERT_EQ(other.GetCurrentRecord(theirs, true), STRATA_NONE);
        if (deleted) {
            other.DeleteRecord(theirs, true);
        } else {
            theirs = NewImage(other, amount, "x");
            other.ModifyRecord(theirs, true, true);
        }

        EXPECT_EQ(RaisedCode([&] { editor.GetCurrentRecord(seen, true); }), STRATA_KEYORRECDELETED);
        ExpectNoLocks(editor);
        // Read again, the record the cursor stands on can be edited.
        seen = Read(editor);
        EXPECT_EQ(editor.GetCurrentRecord(seen, true), STRATA_NONE);
        EXPECT_EQ(editor.GetLockedRecordNumber(), editor.GetPhysicalRecordNumber());
        editor.CancelRecord();
        ExpectNoLocks(editor);
    }
}

TEST_F(EditingTest, OptimisticPostFailsOnAChangedRecordUntilCancelled) {
    session->SetLockProtocol(lpOptimistic);
    TDataCursor& editor = OpenOn(PrimaryIndexSlot);
    TDataCursor& other = OpenOn(PrimaryIndexSlot);
    Append(editor, 10, "a");
    GoTo(editor, 10);
    Image seen = Read(editor);
    ASSERT_EQ(editor.GetCurrentRecord(seen, true), STRATA_NONE);
    EXPECT_EQ(editor.GetLockedRecordNumber(), 0) << "the optimistic edit locks nothing";

    GoTo(other, 10);
    Image theirs = NewImage(other, 10, "x");
    other.ModifyRecord(theirs, true, true);

    Image mine = NewImage(editor, 10, "y");
    EXPECT_EQ(RaisedCode([&] { editor.ModifyRecord(mine, true, true); }), STRATA_KEYORRECDELETED);
    // Even with the record read again the refused edit stays refused.
    Read(editor);
    EXPECT_EQ(RaisedCode([&] { editor.ModifyRecord(mine, true, true); }), STRATA_KEYORRECDELETED);
    EXPECT_TRUE(editor.GetModifyFailed());
    ExpectNoLocks(editor);

    editor.CancelRecord();
    seen = Read(editor);
    ASSERT_EQ(editor.GetCurrentRecord(seen, true), STRATA_NONE);
    editor.ModifyRecord(mine, true, true);
    GoTo(other, 10);
    EXPECT_EQ(Read(other), Read(editor));
    ExpectNoLocks(editor);
    ExpectSound(editor);
}

TEST_F(EditingTest, RecordEditedByAnotherCursorIsInUse) {
    TDataCursor& editor = OpenOn(PrimaryIndexSlot);
    TDataCursor& other = OpenOn(PrimaryIndexSlot);
    Append(editor, 10);
    Append(editor, 20);
    GoTo(editor, 10);
    Image seen = Read(editor);
    ASSERT_EQ(editor.GetCurrentRecord(seen, true), STRATA_NONE);

    GoTo(other, 10);
    Image theirs = Read(other);
    EXPECT_TRUE(other.RecordIsLocked());
    EXPECT_EQ(RaisedCode([&] { other.GetCurrentRecord(theirs, true); }), STRATA_RECLOCKFAILED);
    EXPECT_EQ(RaisedCode([&] { other.DeleteRecord(theirs, true); }), STRATA_RECLOCKFAILED);
    EXPECT_EQ(other.GetActualRecordCount(), 2);
    // The editor may delete what it holds; its lock goes with the record.
    editor.DeleteRecord(seen, true);
    EXPECT_EQ(Current(editor), 20);
    ExpectNoLocks(editor);

    ASSERT_EQ(editor.GetCurrentRecord(seen = Read(editor), true), STRATA_NONE);
    GoTo(other, 20);
    EXPECT_EQ(RaisedCode([&] { other.GetCurrentRecord(theirs = Read(other), true); }), STRATA_RECLOCKFAILED);
    // A cursor closed in the middle of an edit lets go of its record.
    editor.CloseCursor(false);
    EXPECT_EQ(other.GetCurrentRecord(theirs, true), STRATA_NONE);
    other.CancelRecord();
    ExpectNoLocks(other);
}

TEST_F(EditingTest, RecordLockedByAnotherProcessIsInUse) {
    TDataCursor& cursor = OpenOn(PrimaryIndexSlot);
    Append(cursor, 10);
    testing_support::ChildProcess child;
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Ask("open " + dir.Path()), "ok");
    ASSERT_EQ(child.Ask("lock 1"), "ok");

    GoTo(cursor, 10);
    Image seen = Read(cursor);
    EXPECT_EQ(RaisedCode([&] { cursor.GetCurrentRecord(seen, true); }), STRATA_RECLOCKFAILED);
    EXPECT_EQ(RaisedCode([&] { cursor.DeleteRecord(seen, true); }), STRATA_RECLOCKFAILED);
    EXPECT_EQ(cursor.GetActualRecordCount(), 1);
    ExpectNoLocks(cursor);

    ASSERT_EQ(child.Ask("unlock 1"), "ok");
    cursor.DeleteRecord(seen, true);
    EXPECT_EQ(cursor.GetActualRecordCount(), 0);
    ExpectSound(cursor);
}

// --- Failures while writing ---

// A file that fails in the middle of an append: on a shared table the flush's first write,
// to the data file (the files keep the table as before), on an exclusive one a page read
// after some keys were added (the changes are taken back one by one).
TEST_F(EditingTest, AppendThatFailsLeavesTheTableAsItWas) {
    struct Case {
        const char* name;
        bool exclusive;
        platform::Call call;
    };
    for (const Case& c : {Case{"shared, data file write", false, platform::Call::Write},
                          Case{"exclusive, index page read", true, platform::Call::Read}}) {
        SCOPED_TRACE(c.name);
        const std::string table = c.exclusive ? "exclusive" : "shared";
        CreateTable(table, IndexedCursorTableDefinition());
        {
            TDataCursor& writer = OpenOn(PrimaryIndexSlot, false, table);
            for (std::int32_t amount : {10, 20}) Append(writer, amount, "a");
            writer.CloseCursor(false);
        }
        TDataCursor& cursor = OpenOn(PrimaryIndexSlot, c.exclusive, table);
        // Only the user indexes cached: the exclusive append gets as far as the record-status
        // index before a page has to be read.
        cursor.GetTable()->FreeBuffers(false, false);
        cursor.SetIndexPos(1);
        cursor.SetIndexPos(2);
        cursor.SetIndexPos(PrimaryIndexSlot);
        {
            platform::FaultInjector faults;
            faults.Fail(c.call, EIO, {.times = -1});
            EXPECT_THROW(Append(cursor, 30, "b"), EStrataEngineError);
        }
        EXPECT_EQ(All(cursor), (Amounts{10, 20}));
        EXPECT_EQ(cursor.GetActualRecordCount(), 2);
        EXPECT_EQ(cursor.GetIndexPos(), PrimaryIndexSlot);
        ExpectSound(cursor);
        ExpectNoLocks(cursor);
        Append(cursor, 40, "c");
        cursor.CloseCursor(false);

        TDataCursor& reopened = OpenOn(PrimaryIndexSlot, false, table);
        EXPECT_EQ(All(reopened), (Amounts{10, 20, 40}));
        EXPECT_EQ(reopened.GetTable()->GetPhysicalRecordsUsed(), 3);
        ExpectSound(reopened);
    }
}

}  // namespace
}  // namespace strata::testing_cursor
