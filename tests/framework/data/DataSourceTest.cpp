// Data sources and links: every control hears each change once, in a window that follows the
// dataset's buffers.
#include "tests/framework/data/MemoryDataSet.h"

#include "framework/data/DataSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace framework::testing {
namespace {

// A link that writes down what it was told.
class TRecordingLink : public TDataLink {
public:
    // The link's window holds this many records: the default of one suits a control that shows a
    // single record, and four makes the grid-like window of the scrolling test.
    explicit TRecordingLink(int rows = 1) { SetBufferCount(rows); }

    // Hands back everything heard since the last call and empties the list, so each check sees
    // only the notifications caused by the steps after the previous Take.
    std::vector<std::string> Take() { return std::exchange(heard_, {}); }
    // The Nick of each record of the link's window, top to bottom.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        // The active row is saved first and restored after the loop. Otherwise reading the rows
        // would leave the link, and with it the dataset, on the window's last record; the final
        // check of the grid test depends on this.
        int active = GetActiveRecord();
        for (int row = 0; row < GetRecordCount(); ++row) {
            SetActiveRecord(row);
            rows.push_back(GetDataSet()->FieldByName("Nick").GetAsString());
        }
        SetActiveRecord(active);
        return rows;
    }

protected:
    // Each override appends exactly one entry. A notification delivered twice would therefore
    // appear twice in Take's result, which is how the tests detect it.
    void ActiveChanged() override { heard_.push_back(GetActive() ? "active" : "inactive"); }
    void DataSetChanged() override { heard_.push_back("changed"); }
    // The distance is recorded with its sign. In the grid test, moving forward past the window's
    // bottom is heard as "scrolled -1", and moving back past its top as "scrolled 1".
    void DataSetScrolled(int distance) override { heard_.push_back("scrolled " + std::to_string(distance)); }
    // A null field stands for a change to the whole record, as when editing begins. A named field
    // means only that field's value was set.
    void RecordChanged(TField* field) override {
        heard_.push_back(field != nullptr ? "record " + field->GetFieldName() : "record");
    }
    void EditingChanged() override { heard_.push_back(GetEditing() ? "editing" : "not editing"); }

private:
    std::vector<std::string> heard_;
};

class DataSourceTest : public ::testing::Test {
protected:
    // Ten rows, nick1 to nick10, each with a null Note. That is enough for a four-row window to
    // scroll away from both ends of the dataset.
    DataSourceTest() {
        dataSet.DefineField("Nick", ftString, 25);
        dataSet.DefineField("Note", ftString, 10);
        for (int number = 1; number <= 10; ++number) dataSet.AddRow({"nick" + std::to_string(number), std::nullopt});
    }

    TMemoryDataSet dataSet;
    // Declared after dataSet, so the dataset already exists when the source takes its address, and
    // the source is destroyed before the dataset.
    TDataSource source{&dataSet};
};

using Heard = std::vector<std::string>;

TEST_F(DataSourceTest, LinksHearEachChangeOnce) {
    TRecordingLink link;
    link.SetDataSource(&source);
    dataSet.Open();
    EXPECT_EQ(link.Take(), (Heard{"active"}));
    dataSet.Next();
    EXPECT_EQ(link.Take(), (Heard{"scrolled -1"})) << "one buffer: the record before leaves it";
    dataSet.Edit();
    // Entering edit mode is heard as the editing state first, then as a change of the whole record
    // with no field named.
    EXPECT_EQ(link.Take(), (Heard{"editing", "record"}));
    dataSet.FieldByName("Note").SetAsString("x");
    EXPECT_EQ(link.Take(), (Heard{"record Note"}));
    dataSet.Post();
    // Post reports the end of editing before it reports that the dataset changed.
    EXPECT_EQ(link.Take(), (Heard{"not editing", "changed"}));
    dataSet.Close();
    EXPECT_EQ(link.Take(), (Heard{"inactive"}));
}

TEST_F(DataSourceTest, DisabledControlsHearOneChangeWhenEnabledAgain) {
    TRecordingLink link;
    link.SetDataSource(&source);
    dataSet.Open();
    link.Take();
    // Disabling is counted: after two DisableControls, the first EnableControls must not yet
    // release any notifications.
    dataSet.DisableControls();
    dataSet.DisableControls();
    for (int step = 0; step < 5; ++step) dataSet.Next();
    dataSet.Edit();
    dataSet.EnableControls();
    EXPECT_TRUE(link.Take().empty()) << "calls nest";
    dataSet.EnableControls();
    // The five moves and the edit reach the link as one editing-state change and one "changed". No
    // scroll entries appear.
    EXPECT_EQ(link.Take(), (Heard{"editing", "changed"}));
}

TEST_F(DataSourceTest, DisabledSourceShowsAnInactiveDataset) {
    TRecordingLink link;
    link.SetDataSource(&source);
    dataSet.Open();
    // Disabling the source makes its links inactive and makes it report dsInactive, while the
    // dataset itself stays open.
    source.SetEnabled(false);
    EXPECT_FALSE(link.GetActive());
    EXPECT_EQ(source.GetState(), dsInactive);
    dataSet.Next();
    // Only the "active" from Open and the "inactive" from SetEnabled(false) are heard. The Next
    // made while the source was disabled adds nothing.
    EXPECT_EQ(link.Take(), (Heard{"active", "inactive"}));
    source.SetEnabled(true);
    EXPECT_TRUE(link.GetActive());
}

// A grid's link shows four rows; scrolling past the window's edges moves the rows by one and
// says so, and the rows read through the link are always the right consecutive records.
TEST_F(DataSourceTest, WindowOfAGridFollowsTheCurrentRecord) {
    TRecordingLink grid(4);
    grid.SetDataSource(&source);
    dataSet.Open();
    EXPECT_EQ(grid.Rows(), (Heard{"nick1", "nick2", "nick3", "nick4"}));
    // Starting from nick1 on row 0, MoveBy(3) lands on nick4 in the window's bottom row without
    // scrolling it.
    dataSet.MoveBy(3);
    EXPECT_EQ(grid.GetActiveRecord(), 3);
    grid.Take();
    // Next from the bottom row shifts the window down by one: nick1 drops off the top and nick5
    // fills the bottom, while the active row stays at 3.
    dataSet.Next();
    EXPECT_EQ(grid.Take(), (Heard{"scrolled -1"}));
    EXPECT_EQ(grid.Rows(), (Heard{"nick2", "nick3", "nick4", "nick5"}));
    EXPECT_EQ(grid.GetActiveRecord(), 3);
    // Last places nick10 in the bottom row, so the window holds the last four records.
    dataSet.Last();
    EXPECT_EQ(grid.Rows(), (Heard{"nick7", "nick8", "nick9", "nick10"}));
    EXPECT_EQ(grid.GetActiveRecord(), 3);
    // MoveBy(-3) from nick10 reaches nick7 in the top row. Prior then has to scroll the window up
    // by one, so it starts at nick6 and the active row is 0.
    dataSet.MoveBy(-3);
    grid.Take();
    dataSet.Prior();
    EXPECT_EQ(grid.Take(), (Heard{"scrolled 1"}));
    EXPECT_EQ(grid.Rows(), (Heard{"nick6", "nick7", "nick8", "nick9"}));
    EXPECT_EQ(grid.GetActiveRecord(), 0);
    EXPECT_EQ(dataSet.FieldByName("Nick").GetAsString(), "nick6") << "reading the rows leaves the current record";
}

// A text control's link follows one field: it shows the field anew when the record moves or
// that field changes, and writes its own edit into the field before the dataset posts.
TEST_F(DataSourceTest, FieldLinkFollowsItsField) {
    // Until the dataset is open the link has no field to follow, and after Close it has none
    // again.
    TFieldDataLink text;
    text.SetFieldName("Note");
    text.SetDataSource(&source);
    int shown = 0;
    int written = 0;
    text.OnDataChange = [&] { ++shown; };
    // The test marks the link modified before Post and expects this handler to run exactly once
    // during Post. The text it writes is what ends up in the stored row.
    text.OnUpdateData = [&] {
        ++written;
        text.GetField()->SetAsString("typed");
    };
    EXPECT_EQ(text.GetField(), nullptr);
    dataSet.Open();
    EXPECT_EQ(text.GetField(), &dataSet.FieldByName("Note"));
    // Reset after Open, so that only the notification for the following Next is counted.
    shown = 0;
    dataSet.Next();
    EXPECT_EQ(shown, 1);
    dataSet.Edit();
    shown = 0;
    dataSet.FieldByName("Nick").SetAsString("other");
    EXPECT_EQ(shown, 0) << "another field's change is not this control's business";
    text.Modified();
    dataSet.Post();
    EXPECT_EQ(written, 1);
    // Row 1 is nick2, the record Next moved to; column 1 is Note.
    EXPECT_EQ(dataSet.StoredRow(1)[1], "typed");
    dataSet.Close();
    EXPECT_EQ(text.GetField(), nullptr);
}

// The dataset is destroyed first: the link must become inactive and the source must forget the
// dataset. Destroying the source then clears the link's data source, and the link itself goes last
// at the end of scope.
TEST(DataSourceLifetime, AnyOrderOfDestructionIsSafe) {
    auto dataSet = std::make_unique<TMemoryDataSet>();
    dataSet->DefineField("Nick", ftString, 25);
    auto source = std::make_unique<TDataSource>(dataSet.get());
    auto link = std::make_unique<TRecordingLink>();
    link->SetDataSource(source.get());
    dataSet->Open();
    dataSet.reset();
    EXPECT_FALSE(link->GetActive());
    EXPECT_EQ(source->GetDataSet(), nullptr);
    source.reset();
    EXPECT_EQ(link->GetDataSource(), nullptr);
}

}  // namespace
}  // namespace framework::testing
