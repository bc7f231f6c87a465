// The grid over a dataset: rows are records (not nicknames), the grid and the dataset follow each
// other, hidden columns come back through the header's menu, sorting follows the table's
// collation and dates, and showing a screen reads a screen's worth of records.
#include "framework/controls/GridView.h"
#include "framework/data/DataSource.h"
#include "framework/data/DateTime.h"
#include "framework/data/FieldText.h"
#include "tests/framework/data/MemoryDataSet.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <memory>

namespace framework::testing {
namespace {

// Counts the records and the BLOBs the framework reads from the table.
class TCountingDataSet : public TMemoryDataSet {
public:
    // Counts calls of GetRecord, which includes every move the framework makes across the table.
    int Reads = 0;
    // Counts opened BLOB streams, so a test can show that photos were never read.
    int BlobReads = 0;

    std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override {
        ++BlobReads;
        return TMemoryDataSet::CreateBlobStream(field, mode);
    }

protected:
    // Counts the call, then lets the in-memory dataset fetch the record as before.
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
        ++Reads;
        return TMemoryDataSet::GetRecord(buffer, mode, doCheck);
    }
};

// Converts a UTF-8 literal into the table's own text, ready to be a row value.
std::optional<std::string> Text(const char* unicode) { return UnicodeToTableText(QString::fromUtf8(unicode)); }

// Encodes the date, turns it into a day number and then into the stored form of a date field.
std::optional<std::string> Day(int year, int month, int day) {
    return TMemoryDataSet::DayValue(*DateTimeToDayNumber(EncodeDate(year, month, day)));
}

// A grid of Nick, Family and DR (DR hidden) over a dataset of the given rows.
struct TFixture {
    // The fields are defined and the rows added before Open, and the grid is attached only once
    // the dataset is open.
    explicit TFixture(const std::vector<TMemoryDataSet::TRow>& rows) {
        dataSet.DefineField("Nick", ftString, 25);
        dataSet.DefineField("Family", ftString, 25);
        dataSet.DefineField("DR", ftDate);
        for (const auto& row : rows) dataSet.AddRow(row);
        dataSet.Open();
        grid = std::make_unique<TGridView>();
        grid->resize(687, 248);
        grid->SetCaption(QStringLiteral("Друзья"));
        // Each column gives its field, caption and width; DR also gives centred alignment and
        // false, and starts hidden.
        grid->SetColumns({{"Nick", QStringLiteral("Ник"), 96},
                          {"Family", QStringLiteral("Фамилия"), 84},
                          {"DR", QStringLiteral("Дата Рождения"), 105, Qt::AlignCenter, false}});
        grid->SetDataSource(&source);
    }
    // The grid goes first, so it no longer follows the dataset when Close runs; the source still
    // exists at that point.
    ~TFixture() {
        grid.reset();
        dataSet.Close();
    }

    QTableView& Table() { return grid->GetTable(); }
    // Reads the display text from the grid's model, not from the dataset.
    QString Cell(int row, int column) { return grid->GetModel().index(row, column).data().toString(); }
    QStringList Column(int column) {
        QStringList texts;
        for (int row = 0; row < grid->GetModel().rowCount(); ++row) texts << Cell(row, column);
        return texts;
    }
    // Reads the dataset's current record, so a test can check where the grid has moved it.
    QString Current(const char* field) { return FieldDisplayText(dataSet.FieldByName(field)); }

    // Declared before source, which takes its address, and so destroyed after it.
    TCountingDataSet dataSet;
    TDataSource source{&dataSet};
    std::unique_ptr<TGridView> grid;
};

class GridViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void RowsAreRecordsEvenWithDuplicateNicknames() {
        TFixture fixture({{"pilot", "First", {}}, {"other", "Second", {}}, {"pilot", "Third", {}}});
        fixture.grid->show();
        // Rows come in table order, duplicates included.
        QCOMPARE(fixture.Column(0), QStringList({"pilot", "other", "pilot"}));

        // Choosing the third row moves the dataset to the third record, although its nickname
        // equals the first row's.
        fixture.Table().setCurrentIndex(fixture.grid->GetModel().index(2, 0));
        QCOMPARE(fixture.Current("Family"), QStringLiteral("Third"));
        fixture.Table().setCurrentIndex(fixture.grid->GetModel().index(0, 1));
        QCOMPARE(fixture.Current("Family"), QStringLiteral("First"));

        // Sorted by nickname, the two "pilot" rows still reach their own records.
        fixture.grid->GetTable().horizontalHeader()->sectionClicked(0);
        // Sorted ascending, "other" comes before both "pilot" rows, and the two keep their table
        // order: First, then Third.
        QCOMPARE(fixture.Column(1), QStringList({"Second", "First", "Third"}));
        fixture.Table().setCurrentIndex(fixture.grid->GetModel().index(2, 0));
        QCOMPARE(fixture.Current("Family"), QStringLiteral("Third"));
    }

    void GridFollowsTheDataSetsOwnMoves() {
        TFixture fixture({{"a", "1", {}}, {"b", "2", {}}, {"c", "3", {}}, {"d", "4", {}}});
        fixture.grid->show();
        // The dataset moves on its own, and the grid's current row follows; QTRY waits while that
        // happens through events.
        fixture.dataSet.Last();
        QTRY_COMPARE(fixture.Table().currentIndex().row(), 3);
        QVERIFY(fixture.dataSet.Locate("Nick", {TVariant(std::string("b"))}, {}));
        QTRY_COMPARE(fixture.Table().currentIndex().row(), 1);
        QCOMPARE(fixture.Current("Nick"), QStringLiteral("b"));

        // In descending order d, c, b, a the current record b moves to row 2.
        fixture.grid->GetModel().sort(0, Qt::DescendingOrder);  // d c b a
        QTRY_COMPARE(fixture.Table().currentIndex().row(), 2);
        fixture.dataSet.First();
        // The first record, a, is the last row in descending order.
        QTRY_COMPARE(fixture.Table().currentIndex().row(), 3);
        QCOMPARE(fixture.Current("Nick"), QStringLiteral("a"));
    }

    void HiddenColumnsComeBackThroughTheHeaderMenu() {
        TFixture fixture({{"a", "1", Day(2000, 1, 2)}});
        // DR was declared hidden in the fixture.
        QVERIFY(fixture.Table().isColumnHidden(2));
        // The menu is created without a parent, so the unique_ptr owns and frees it.
        std::unique_ptr<QMenu> menu(fixture.grid->CreateColumnsMenu(nullptr));
        QList<QAction*> actions = menu->actions();
        // One checkable action per column, in column order, hidden columns included.
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[2]->text(), QStringLiteral("Дата Рождения"));
        QVERIFY(!actions[2]->isChecked());
        // Showing a hidden column also gives it a width above zero, so it can be seen.
        actions[2]->trigger();
        QVERIFY(!fixture.Table().isColumnHidden(2));
        QVERIFY(fixture.Table().columnWidth(2) > 0);
        actions[0]->trigger();
        QVERIFY(fixture.Table().isColumnHidden(0));

        // The last shown column cannot be hidden.
        menu.reset(fixture.grid->CreateColumnsMenu(nullptr));
        // Hiding DR leaves Family as the only column shown.
        menu->actions()[2]->trigger();
        menu.reset(fixture.grid->CreateColumnsMenu(nullptr));
        // Its action is disabled so the last column cannot be hidden too.
        QVERIFY(!menu->actions()[1]->isEnabled());
    }

    void SortsByTheTablesCollationNotByCodePoints() {
        const char* nicks[] = {"Жук", "ёж", "Ель", "абв", "Его", "еж", "ель", "Яша", "Ёлка"};
        std::vector<TMemoryDataSet::TRow> rows;
        // Only the nickname is set; the other two fields stay null.
        for (const char* nick : nicks) rows.push_back({Text(nick), {}, {}});
        // One record with a null nickname as well.
        rows.push_back({std::nullopt, {}, {}});
        TFixture fixture(rows);
        fixture.grid->GetModel().sort(0, Qt::AscendingOrder);
        // Nulls first; Ё and Е as one letter (equal words keep the table's order); case decides
        // only between words equal but for it.
        QCOMPARE(fixture.Column(0), QStringList({"", "абв", "Его", "ёж", "еж", "Ёлка", "ель", "Ель", "Жук", "Яша"}));
        // Descending order simply reverses it: Яша first and the null, shown as empty, last.
        fixture.grid->GetModel().sort(0, Qt::DescendingOrder);
        QCOMPARE(fixture.Column(0).first(), QStringLiteral("Яша"));
        QCOMPARE(fixture.Column(0).last(), QString());
    }

    void SortsDatesAsDates() {
        TFixture fixture({{"mid", {}, Day(1990, 5, 1)},
                          {"old", {}, Day(1985, 12, 31)},
                          {"none", {}, std::nullopt},
                          {"new", {}, Day(2001, 1, 15)}});
        // Column 2 is DR; nicknames are read to show the order: null first, then 1985, 1990, 2001
        // by date.
        fixture.grid->GetModel().sort(2, Qt::AscendingOrder);
        QCOMPARE(fixture.Column(0), QStringList({"none", "old", "mid", "new"}));
    }

    void ShowingAScreenReadsAScreensWorth() {
        std::vector<TMemoryDataSet::TRow> rows;
        for (int number = 0; number < 5000; ++number) rows.push_back({"nick" + std::to_string(number), {}, {}});
        TFixture fixture(rows);
        // Reads made while building the fixture are not counted.
        fixture.dataSet.Reads = 0;
        fixture.grid->show();
        // Waits until the window has been shown and painted, then lets pending events run.
        QVERIFY(QTest::qWaitForWindowExposed(fixture.grid.get()));
        QCoreApplication::processEvents();
        QCOMPARE(fixture.grid->GetModel().rowCount(), 5000);
        // The screen was painted from one chunk (and the moves there and back), not the table.
        QVERIFY(fixture.dataSet.Reads > 0);
        // Painting one screen may read at most two chunks, far fewer than the 5000 records.
        QVERIFY2(fixture.dataSet.Reads <= 2 * TDataSetModel::ChunkRows,
                 qPrintable(QString::number(fixture.dataSet.Reads)));
        // Reading records for display leaves the dataset on its first record.
        QCOMPARE(fixture.Current("Nick"), QStringLiteral("nick0"));

        fixture.dataSet.Reads = 0;
        // Jumps to the last rows and repaints at once, so they are read now.
        fixture.Table().scrollToBottom();
        fixture.Table().viewport()->repaint();
        QVERIFY(fixture.dataSet.Reads > 0);
        QVERIFY2(fixture.dataSet.Reads <= 2 * TDataSetModel::ChunkRows,
                 qPrintable(QString::number(fixture.dataSet.Reads)));
        QCOMPARE(fixture.Cell(4999, 0), QStringLiteral("nick4999"));
        // Scrolling the view does not move the current record either.
        QCOMPARE(fixture.Current("Nick"), QStringLiteral("nick0"));

        // The cache is bounded: after every row was read, the first ones are read again.
        for (int row = 0; row < 5000; row += TDataSetModel::ChunkRows) fixture.Cell(row, 0);
        fixture.dataSet.Reads = 0;
        // Row 0 has to be read again, so its chunk did not stay cached while all the others were
        // loaded.
        QCOMPARE(fixture.Cell(0, 0), QStringLiteral("nick0"));
        QVERIFY(fixture.dataSet.Reads > 0);

        // Sorted, a move by another window is followed without reading the order again.
        fixture.grid->GetModel().sort(0, Qt::DescendingOrder);
        fixture.dataSet.Reads = 0;
        // Another window moves the dataset while the grid is sorted descending.
        QVERIFY(fixture.dataSet.Locate("Nick", {TVariant(std::string("nick2500"))}, {}));
        QTRY_COMPARE(fixture.Cell(fixture.Table().currentIndex().row(), 0), QStringLiteral("nick2500"));
        // Under 1000 reads for 5000 records shows that the sorted order was not rebuilt to find
        // the new row.
        QVERIFY2(fixture.dataSet.Reads < 1000, qPrintable(QString::number(fixture.dataSet.Reads)));
    }

    void SortedRowsFollowPostedChanges() {
        TFixture fixture({{"b", "1", {}}, {"c", "2", {}}, {"a", "3", {}}});
        fixture.grid->GetModel().sort(0, Qt::AscendingOrder);
        QCOMPARE(fixture.Column(0), QStringList({"a", "b", "c"}));
        // Record number 3 is "a", the third in table order.
        fixture.dataSet.SetRecNo(3);
        fixture.dataSet.Edit();
        fixture.dataSet.FieldByName("Nick").SetAsString("d");
        fixture.dataSet.Post();
        // After the post, the renamed "d" moves to its sorted place at the end.
        QCOMPARE(fixture.Column(0), QStringList({"b", "c", "d"}));
        fixture.dataSet.Append();
        fixture.dataSet.FieldByName("Nick").SetAsString("a");
        fixture.dataSet.Post();
        // The appended and posted "a" takes its sorted place first.
        QCOMPARE(fixture.Column(0), QStringList({"a", "b", "c", "d"}));
    }

    void PhotosShowThatThereIsOneAndAreNotRead() {
        TCountingDataSet dataSet;
        dataSet.DefineField("Nick", ftString, 25);
        dataSet.DefineField("Foto", ftGraphic);
        dataSet.AddRow({"with", std::string("BM\x01\x02", 4)});
        dataSet.AddRow({"without", std::nullopt});
        dataSet.Open();
        TDataSource source(&dataSet);
        // The model alone, with no view, so nothing is painted.
        TDataSetModel model;
        model.SetColumns({{"Nick", QStringLiteral("Ник")}, {"Foto", QStringLiteral("Foto")}});
        model.SetDataSource(&source);
        // Sorting by the photo column puts the record without a photo first.
        model.sort(1, Qt::AscendingOrder);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("without"));
        QCOMPARE(model.index(0, 1).data().toString(), QString());
        // A present photo is shown only as a fixed text, not decoded.
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("(изображение)"));
        // Neither sorting nor display opened a BLOB stream.
        QCOMPARE(dataSet.BlobReads, 0);
        dataSet.Close();
    }

    void ChangedRecordsAreReadAgain() {
        TFixture fixture({{"a", "1", {}}, {"b", "2", {}}, {"c", "3", {}}});
        QCOMPARE(fixture.Cell(1, 0), QStringLiteral("b"));
        // A record being added changes no row until it is posted.
        fixture.dataSet.Append();
        // An appended record that has not been posted adds no row.
        QCOMPARE(fixture.Column(0), QStringList({"a", "b", "c"}));
        fixture.dataSet.Cancel();
        // Record number 2 is "b", shown in row 1.
        fixture.dataSet.SetRecNo(2);
        fixture.dataSet.Edit();
        fixture.dataSet.FieldByName("Nick").SetAsString("bee");
        // While the edit is pending the grid reads nothing: a move would post it.
        QCOMPARE(fixture.Cell(1, 0), QString());
        // Still editing: the grid's attempt to read did not post the change.
        QCOMPARE(fixture.dataSet.GetState(), dsEdit);
        fixture.dataSet.Post();
        // After the post the row is read again and shows the new name.
        QCOMPARE(fixture.Cell(1, 0), QStringLiteral("bee"));
        fixture.dataSet.Delete();
        QCOMPARE(fixture.Column(0), QStringList({"a", "c"}));
        fixture.dataSet.Close();
        // A closed dataset leaves the model with no rows.
        QCOMPARE(fixture.grid->GetModel().rowCount(), 0);
    }
};

}  // namespace
}  // namespace framework::testing

// Generates main, which creates the application object and runs the test slots.
QTEST_MAIN(framework::testing::GridViewTest)
#include "GridViewTest.moc"
