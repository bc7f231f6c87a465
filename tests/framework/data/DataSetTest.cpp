// The dataset's state machine and buffer ring, over the in-memory double.
#include "tests/framework/data/MemoryDataSet.h"
#include "tests/framework/ErrorText.h"

#include "framework/data/DataSource.h"
#include "framework/data/DatabaseError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace framework::testing {
namespace {

// A control showing `rows` records at once, as a grid does: makes the dataset keep that many
// buffers.
class TWindowLink : public TDataLink {
public:
    // The buffer count is set before the link joins the source, so the dataset keeps that many
    // buffers as soon as it opens.
    TWindowLink(TDataSource& source, int rows) {
        SetBufferCount(rows);
        SetDataSource(&source);
    }
};

class DataSetTest : public ::testing::Test {
protected:
    // Google Test builds a new fixture for every test, so each starts with a closed dataset of
    // these two fields and no rows.
    DataSetTest() {
        dataSet.DefineField("Nick", ftString, 25);
        dataSet.DefineField("Note", ftString, 10);
    }

    void AddFriends(int count) {
        // Nicknames run nick1, nick2 and so on; every note is null.
        for (int number = 1; number <= count; ++number) dataSet.AddRow({Nick(number), std::nullopt});
    }
    static std::string Nick(int number) { return "nick" + std::to_string(number); }
    std::string Current() const { return dataSet.FieldByName("Nick").GetAsString(); }
    // Reads the stored row rather than the current record's buffer; null reads as "<null>".
    std::string StoredNick(int index) const { return dataSet.StoredRow(index)[0].value_or("<null>"); }

    // Records every event handler's call, in order.
    void RecordEvents() {
        // Each handler appends its own name, so events keeps the order in which they ran.
        auto record = [this](const char* name) { return [this, name](TDataSet&) { events.push_back(name); }; };
        dataSet.BeforeOpen = record("BeforeOpen");
        dataSet.AfterOpen = record("AfterOpen");
        dataSet.BeforeClose = record("BeforeClose");
        dataSet.AfterClose = record("AfterClose");
        dataSet.BeforeInsert = record("BeforeInsert");
        dataSet.AfterInsert = record("AfterInsert");
        dataSet.BeforeEdit = record("BeforeEdit");
        dataSet.AfterEdit = record("AfterEdit");
        dataSet.BeforePost = record("BeforePost");
        dataSet.AfterPost = record("AfterPost");
        dataSet.BeforeCancel = record("BeforeCancel");
        dataSet.AfterCancel = record("AfterCancel");
        dataSet.BeforeDelete = record("BeforeDelete");
        dataSet.AfterDelete = record("AfterDelete");
        dataSet.BeforeScroll = record("BeforeScroll");
        dataSet.AfterScroll = record("AfterScroll");
        dataSet.OnNewRecord = record("OnNewRecord");
    }
    // Returns the events recorded so far and leaves the list empty for the next step.
    std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }

    TMemoryDataSet dataSet;
    std::vector<std::string> events;
};

TEST_F(DataSetTest, ClosedDatasetRefusesWorkAndOpensOnItsFirstRecord) {
    AddFriends(3);
    EXPECT_EQ(ErrorOf([&] { dataSet.First(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(ErrorOf([&] { dataSet.Edit(); }), "Cannot perform this operation on a closed dataset");
    dataSet.Open();
    EXPECT_EQ(dataSet.GetState(), dsBrowse);
    // After Open the dataset stands at its first record: BOF is set and EOF is not, since there
    // are three records.
    EXPECT_TRUE(dataSet.GetBOF());
    EXPECT_FALSE(dataSet.GetEOF());
    EXPECT_EQ(Current(), "nick1");
    EXPECT_EQ(dataSet.GetFieldCount(), 2);
    dataSet.CheckInvariants();
    dataSet.Close();
    EXPECT_EQ(dataSet.GetState(), dsInactive);
    EXPECT_EQ(dataSet.GetFieldCount(), 0) << "default fields live while the dataset is open";
    dataSet.CheckInvariants();
}

TEST_F(DataSetTest, EmptyDatasetIsAtBothEnds) {
    dataSet.Open();
    EXPECT_TRUE(dataSet.IsEmpty());
    EXPECT_TRUE(dataSet.GetBOF() && dataSet.GetEOF());
    // With no records there is nowhere to move, so MoveBy reports zero steps.
    EXPECT_EQ(dataSet.MoveBy(1), 0);
    EXPECT_EQ(ErrorOf([&] { dataSet.Delete(); }), "Cannot perform this operation on an empty dataset");
    EXPECT_TRUE(dataSet.GetBookmark().empty());
    dataSet.CheckInvariants();
}

// Scrolling with fewer buffers than records: every step shows the right record and record
// number, in both directions and with jumps, and the window stays consistent.
TEST_F(DataSetTest, ScrollsBothWaysOverMoreRecordsThanBuffers) {
    AddFriends(10);
    TDataSource source(&dataSet);
    // Only three buffers for ten records, so scrolling has to recycle them.
    TWindowLink window(source, 3);
    dataSet.Open();
    for (int number = 1; number <= 10; ++number) {
        EXPECT_EQ(Current(), Nick(number));
        EXPECT_EQ(dataSet.GetRecNo(), number);
        dataSet.CheckInvariants();
        // Next from the last record sets EOF and stays there.
        dataSet.Next();
    }
    EXPECT_TRUE(dataSet.GetEOF());
    EXPECT_EQ(Current(), "nick10") << "running into the end stays on the last record";
    for (int number = 10; number >= 1; --number) {
        EXPECT_EQ(Current(), Nick(number));
        dataSet.CheckInvariants();
        dataSet.Prior();
    }
    EXPECT_TRUE(dataSet.GetBOF());
    // From nick1, six steps forward reach nick7, and all six are reported.
    EXPECT_EQ(dataSet.MoveBy(6), 6);
    EXPECT_EQ(Current(), "nick7");
    // Only six steps back are possible from nick7, so six is returned and the dataset stops at
    // nick1.
    EXPECT_EQ(dataSet.MoveBy(-100), 6);
    EXPECT_EQ(Current(), "nick1");
    dataSet.Last();
    EXPECT_EQ(Current(), "nick10");
    EXPECT_TRUE(dataSet.GetEOF());
    dataSet.Prior();
    EXPECT_EQ(Current(), "nick9");
    dataSet.First();
    EXPECT_EQ(Current(), "nick1");
    dataSet.CheckInvariants();
}

TEST_F(DataSetTest, BookmarksSurviveScrollsAndFailForDeletedRecords) {
    AddFriends(8);
    TDataSource source(&dataSet);
    // With two buffers, the records a bookmark refers to have long left the buffers by the time it
    // is used.
    TWindowLink window(source, 2);
    dataSet.Open();
    // Three steps from nick1 reach nick4.
    dataSet.MoveBy(3);
    TBookmark fourth = dataSet.GetBookmark();
    dataSet.Last();
    TBookmark last = dataSet.GetBookmark();
    dataSet.First();
    dataSet.GotoBookmark(fourth);
    EXPECT_EQ(Current(), "nick4");
    // An earlier record compares as -1, a later one as 1, and the same as 0.
    EXPECT_EQ(dataSet.CompareBookmarks(fourth, last), -1);
    EXPECT_EQ(dataSet.CompareBookmarks(last, fourth), 1);
    EXPECT_EQ(dataSet.CompareBookmarks(fourth, fourth), 0);
    dataSet.GotoBookmark(last);
    dataSet.Delete();
    EXPECT_FALSE(dataSet.BookmarkValid(last));
    EXPECT_EQ(ErrorOf([&] { dataSet.GotoBookmark(last); }), "Record not found");
    dataSet.CheckInvariants();
}

// The browse-mode check: moving away posts a modified record and cancels an untouched one.
TEST_F(DataSetTest, MovingAwayPostsAModifiedRecordAndCancelsAnUntouchedOne) {
    AddFriends(3);
    dataSet.Open();
    dataSet.Edit();
    dataSet.FieldByName("Note").SetAsString("changed");
    dataSet.Next();
    EXPECT_EQ(dataSet.GetState(), dsBrowse);
    // Moving away posted the edit, which now appears in the stored row.
    EXPECT_EQ(dataSet.StoredRow(0)[1], "changed");
    EXPECT_EQ(Current(), "nick2");

    dataSet.Calls.clear();
    dataSet.Edit();
    dataSet.Next();
    // Edit with nothing changed is cancelled on the move: there is no post.
    EXPECT_EQ(dataSet.Calls, (std::vector<std::string>{"InternalEdit", "InternalCancel"}));

    dataSet.Append();
    dataSet.First();
    // An appended record that was never changed is dropped when the dataset moves away.
    EXPECT_EQ(dataSet.StoredCount(), 3) << "an untouched new record is dropped";
    dataSet.Append();
    dataSet.FieldByName("Nick").SetAsString("new");
    dataSet.First();
    EXPECT_EQ(dataSet.StoredCount(), 4);
    // The changed new record was posted on the move and stored after the three others.
    EXPECT_EQ(StoredNick(3), "new");
    dataSet.CheckInvariants();
}

TEST_F(DataSetTest, EventsRunInTheirOrder) {
    AddFriends(2);
    RecordEvents();
    dataSet.Open();
    // Opening is followed by AfterScroll, since the dataset arrives at a record.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"BeforeOpen", "AfterOpen", "AfterScroll"}));
    dataSet.Append();
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    dataSet.FieldByName("Nick").SetAsString("third");
    dataSet.Post();
    // Posting does not move, so no scroll events are raised.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"BeforePost", "AfterPost"}));
    dataSet.Edit();
    dataSet.Cancel();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));
    dataSet.Next();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"BeforeScroll", "AfterScroll"}));
    dataSet.Delete();
    // Delete moves to another record, so the scroll events come between BeforeDelete and the end
    // of AfterDelete.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    dataSet.Close();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"BeforeClose", "AfterClose"}));
}

TEST_F(DataSetTest, FailingPostOrBeforePostKeepsTheTypedValues) {
    AddFriends(2);
    dataSet.Open();
    dataSet.Edit();
    dataSet.FieldByName("Note").SetAsString("typed");
    // From here the double's post fails with this message.
    dataSet.FailPostsWith("Record locked by another user.");
    EXPECT_EQ(ErrorOf([&] { dataSet.Post(); }), "Record locked by another user.");
    // The failed post leaves the dataset editing, and the typed value stays.
    EXPECT_EQ(dataSet.GetState(), dsEdit);
    EXPECT_EQ(dataSet.FieldByName("Note").GetAsString(), "typed");

    dataSet.FailPostsWith("");
    // An exception from BeforePost stops the post in the same way and keeps the dataset editing.
    dataSet.BeforePost = [](TDataSet&) { throw EDatabaseError("refused"); };
    EXPECT_EQ(ErrorOf([&] { dataSet.Post(); }), "refused");
    EXPECT_EQ(dataSet.GetState(), dsEdit);
    dataSet.BeforePost = nullptr;
    dataSet.Cancel();
    // Cancel brings back the stored value; the typed text never reached storage.
    EXPECT_EQ(dataSet.FieldByName("Note").GetAsString(), "");
    EXPECT_EQ(dataSet.StoredRow(0)[1], std::nullopt);
}

TEST_F(DataSetTest, RequiredFieldMustHaveAValue) {
    TMemoryDataSet required;
    // The fourth argument makes the field required.
    required.DefineField("Nick", ftString, 25, true);
    required.Open();
    required.Append();
    EXPECT_EQ(ErrorOf([&] { required.Post(); }), "Field 'Nick' must have a value");
    // The refused post leaves the new record pending, so it can still be completed.
    EXPECT_EQ(required.GetState(), dsInsert);
}

// Editing an empty dataset adds the missing record; a new record has no record number.
TEST_F(DataSetTest, EditOnAnEmptyDatasetInserts) {
    dataSet.Open();
    // Edit on an empty dataset changes to insert state, since there is no record to edit.
    dataSet.Edit();
    EXPECT_EQ(dataSet.GetState(), dsInsert);
    EXPECT_EQ(dataSet.GetRecNo(), -1);
    dataSet.FieldByName("Nick").SetAsString("first");
    dataSet.Post();
    EXPECT_EQ(dataSet.StoredCount(), 1);
    EXPECT_EQ(Current(), "first");
    // Once posted, the record has number 1.
    EXPECT_EQ(dataSet.GetRecNo(), 1);
}

TEST_F(DataSetTest, CancelledInsertReturnsToTheRecordItStoodBefore) {
    AddFriends(5);
    TDataSource source(&dataSet);
    TWindowLink window(source, 3);
    dataSet.Open();
    // Two steps from nick1 reach nick3.
    dataSet.MoveBy(2);
    // Insert starts a blank record before nick3.
    dataSet.Insert();
    EXPECT_EQ(dataSet.FieldByName("Nick").GetAsString(), "");
    dataSet.Cancel();
    EXPECT_EQ(Current(), "nick3");
    dataSet.Insert();
    // Delete on a new record cancels it, so nothing is removed from storage.
    dataSet.Delete();
    EXPECT_EQ(Current(), "nick3") << "deleting a new record cancels it";
    EXPECT_EQ(dataSet.StoredCount(), 5);
    dataSet.CheckInvariants();
}

TEST_F(DataSetTest, DeleteMovesToTheFollowingRecord) {
    AddFriends(3);
    dataSet.Open();
    dataSet.Next();
    // Deleting nick2 moves to the record after it.
    dataSet.Delete();
    EXPECT_EQ(Current(), "nick3");
    dataSet.Delete();
    EXPECT_EQ(Current(), "nick1") << "after the last record the one before it is current";
    dataSet.Delete();
    EXPECT_TRUE(dataSet.IsEmpty());
    dataSet.CheckInvariants();
}

TEST_F(DataSetTest, ReadOnlyDatasetRefusesChanges) {
    AddFriends(1);
    dataSet.SetReadOnlyTable(true);
    dataSet.Open();
    // Each of the four changes in turn is called through a pointer to member.
    for (auto change : {&TDataSet::Edit, &TDataSet::Append, &TDataSet::Insert, &TDataSet::Delete}) {
        EXPECT_EQ(ErrorOf([&] { (dataSet.*change)(); }), "Cannot modify a read-only dataset");
        // A refused change leaves the dataset browsing.
        EXPECT_EQ(dataSet.GetState(), dsBrowse);
    }
}

TEST_F(DataSetTest, ClosingDropsAPendingChange) {
    AddFriends(1);
    dataSet.Open();
    dataSet.Edit();
    dataSet.FieldByName("Note").SetAsString("lost");
    dataSet.Close();
    // The edit was never posted, so the stored note is still null.
    EXPECT_EQ(dataSet.StoredRow(0)[1], std::nullopt);
}

TEST_F(DataSetTest, RefreshShowsChangesMadeBehindTheDataset) {
    AddFriends(1);
    dataSet.Open();
    // A row added directly to the store while the dataset is open.
    dataSet.AddRow({"added", std::nullopt});
    // Refresh reads the rows again; without it the new row would not be reached.
    dataSet.Refresh();
    dataSet.Last();
    EXPECT_EQ(Current(), "added");
}

// A string field reads and writes its size in bytes of the record: one whose size differs from
// the table's stops the opening instead of cutting values or running past its data.
TEST_F(DataSetTest, PersistentStringFieldMustHaveTheTablesSize) {
    // 20 bytes, while the table's Nick field is 25.
    TStringField nick(20);
    nick.SetFieldName("Nick");
    // Attached before Open, the field is used instead of default fields, so Open checks its size
    // against the table.
    nick.SetDataSet(&dataSet);
    EXPECT_EQ(ErrorOf([&] { dataSet.Open(); }), "Size mismatch for field 'Nick', expecting: 20 actual: 25");
    // The failed Open leaves the dataset closed.
    EXPECT_EQ(dataSet.GetState(), dsInactive);
    dataSet.CheckInvariants();
}

// A BLOB written in one record is closed when that record's change ends, and the next record's
// BLOB starts unwritten.
TEST_F(DataSetTest, EndingAChangeClosesTheBlobsWrittenInIt) {
    TMemoryDataSet table;
    table.DefineField("Foto", ftGraphic);
    table.Open();
    // A graphic field is a BLOB field, so this cast gives access to GetModified.
    auto& foto = static_cast<TBlobField&>(table.FieldByName("Foto"));
    // The same check is run once ending with Post and once ending with Cancel.
    for (auto end : {&TDataSet::Post, &TDataSet::Cancel}) {
        table.Append();
        foto.SetAsString("picture");
        EXPECT_TRUE(foto.GetModified());
        // Cleared so that only the calls made by this ending are counted.
        table.Calls.clear();
        (table.*end)();
        EXPECT_FALSE(foto.GetModified());
        // Exactly one close of the Foto BLOB per ending.
        EXPECT_EQ(std::count(table.Calls.begin(), table.Calls.end(), "CloseBlob Foto"), 1);
    }
    // Only the posted record was stored; the cancelled one was dropped.
    EXPECT_EQ(table.StoredCount(), 1);
}

TEST_F(DataSetTest, CalculatedFieldsAreComputedForEveryRecordRead) {
    AddFriends(3);
    TStringField nick(25);
    nick.SetFieldName("Nick");
    // A persistent Nick field of the table's own size, 25, so Open accepts it.
    nick.SetDataSet(&dataSet);
    TStringField shout(30);
    shout.SetFieldName("Shout");
    // A calculated field is not stored; OnCalcFields sets it for each record.
    shout.SetFieldKind(fkCalculated);
    shout.SetDataSet(&dataSet);
    dataSet.OnCalcFields = [&](TDataSet&) { shout.SetAsString(nick.GetAsString() + "!"); };
    dataSet.Open();
    dataSet.Next();
    // After Next, the handler has computed the value for the second record.
    EXPECT_EQ(shout.GetAsString(), "nick2!");
    dataSet.Edit();
    nick.SetAsString("renamed");
    EXPECT_EQ(shout.GetAsString(), "renamed!") << "a changed field recomputes the calculated ones";
    dataSet.Close();  // while the fields its handler uses still exist
}

}  // namespace
}  // namespace framework::testing
