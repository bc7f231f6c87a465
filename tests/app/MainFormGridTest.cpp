// The main window's record grid over the friends table: where it lies, its columns, and rows that
// reach (and delete) their own records when two friends share a nickname.
#include "app/MainForm.h"
#include "components/SessionList.h"
#include "framework/Application.h"
#include "framework/controls/GridView.h"
#include "framework/data/DateTime.h"
#include "framework/data/FieldText.h"

#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

using namespace brisvel;
using framework::Application;
using framework::TApplication;

namespace {

// Static storage for the argument list, so it outlives the application built from it. The name is
// a writable array because argv entries are char*.
int ApplicationArgc = 1;
char ApplicationName[] = "main_form_grid_tests";
char* ApplicationArgv[] = {ApplicationName, nullptr};

// Converts a UTF-8 literal to the table's text form; value() assumes the conversion succeeds for
// the test's own literals.
std::string TableText(const char* unicode) { return framework::UnicodeToTableText(QString::fromUtf8(unicode)).value(); }

}  // namespace

class MainFormGridTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Owned by the test so that cleanupTestCase can destroy it before the sessions are closed.
    std::unique_ptr<TApplication> application_;

    // Form1 exists only after initTestCase has created it, so these helpers are valid only from
    // then on.
    framework::TGridView& Grid() { return *Form1->GridView1; }
    // Reads a cell's display text through the grid's model, so it follows the grid's current sort
    // order.
    QString Cell(int row, int column) { return Grid().GetModel().index(row, column).data().toString(); }

    // Appends a record through the form's own table and fields, then posts it so the grid shows
    // it.
    void AddFriend(const char* nick, const char* family, framework::TDateTime birthday) {
        Form1->Table1.Append();
        Form1->Table1Nick.SetAsString(TableText(nick));
        Form1->Table1Family.SetAsString(TableText(family));
        Form1->Table1DR.SetAsDateTime(birthday);
        Form1->Table1.Post();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // Points the program's base at a fresh temporary directory, so the friends table starts
        // empty. It must be set before the application creates the form.
        qputenv("BRISVEL_BASE", (root_.path() + QStringLiteral("/BASE/")).toUtf8());
        application_ = std::make_unique<TApplication>(ApplicationArgc, ApplicationArgv);
        Application->CreateForm(Form1);
        QVERIFY(Form1->Table1.GetActive());
        // Two friends share the nickname Пилот on purpose and differ only in family name and
        // birthday.
        AddFriend("Пилот", "Первый", framework::EncodeDate(1980, 3, 1));
        AddFriend("Ёжик", "Второй", framework::EncodeDate(1975, 6, 2));
        AddFriend("Пилот", "Третий", framework::EncodeDate(1990, 1, 3));
    }

    void cleanupTestCase() {
        // Tears down in reverse order of set-up: the application, then the sessions, then the
        // variable.
        application_.reset();
        components::Sessions().CloseAll();
        qunsetenv("BRISVEL_BASE");
    }

    void gridLiesWhereTheWindowPutsIt() {
        QCOMPARE(Grid().objectName(), QStringLiteral("GridView1"));
        QCOMPARE(Grid().geometry(), QRect(2, 2, 687, 248));
        QCOMPARE(Grid().GetCaptionLabel().text(), QStringLiteral("Друзья"));
        QCOMPARE(Grid().GetModel().GetDataSource(), &Form1->DataSource1);
        // The grid's base colour is the form's blue.
        QCOMPARE(Grid().GetTable().palette().color(QPalette::Base), QColor(26, 66, 255));
    }

    // One row per model column, in field order; hidden columns carry width 0, which is never
    // checked.
    void columnsAreThoseOfTheFriendsTable_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        const struct {
            const char* caption;
            int width;
            bool shown;
        } columns[] = {{"Ник", 96, true},          {"Второй Ник", 95, true}, {"Третий Ник", 107, true},
                       {"Фамилия", 84, true},      {"Имя", 85, true},        {"Отчество", 93, true},
                       {"Дата Рождения", 105, true}, {"Foto", 0, false},     {"WWW", 0, false},
                       {"e-mail", 0, false},       {"ICQ", 0, false},        {"Telefone", 0, false},
                       {"Opis", 0, false}};
        // The column index comes from the position in the array, so the array must follow the
        // table's field order.
        int column = 0;
        for (const auto& described : columns) {
            QTest::addRow("%s", described.caption)
                << column++ << QString::fromUtf8(described.caption) << described.width << described.shown;
        }
    }

    void columnsAreThoseOfTheFriendsTable() {
        QFETCH(int, column);
        QFETCH(QString, caption);
        QFETCH(int, width);
        QFETCH(bool, shown);
        QTableView& table = Grid().GetTable();
        // Thirteen fields: seven shown, six hidden.
        QCOMPARE(Grid().GetModel().columnCount(), 13);
        QCOMPARE(Grid().GetModel().headerData(column, Qt::Horizontal).toString(), caption);
        QCOMPARE(table.isColumnHidden(column), !shown);
        // The last shown column takes what is left of the width.
        if (shown && column < 6) QCOMPARE(table.columnWidth(column), width);
        // Only the birthday column is centred. The compare checks both ways: it is centred, and no
        // other column is.
        Qt::Alignment alignment = Grid().GetModel().index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        QCOMPARE(alignment == Qt::AlignCenter, caption == QStringLiteral("Дата Рождения"));
    }

    void rowsReachTheirOwnRecords() {
        QCOMPARE(Grid().GetModel().rowCount(), 3);
        // Setting the grid's current row moves Table1 to that row's record; row 2 is the third
        // friend added, Третий.
        Grid().GetTable().setCurrentIndex(Grid().GetModel().index(2, 0));
        QCOMPARE(framework::FieldDisplayText(Form1->Table1Family), QStringLiteral("Третий"));
        Grid().GetTable().setCurrentIndex(Grid().GetModel().index(0, 0));
        QCOMPARE(framework::FieldDisplayText(Form1->Table1Family), QStringLiteral("Первый"));

        // Sorted by nickname, Ё beside Е: Ёжик before Пилот; the two Пилот rows stay distinct.
        Grid().GetTable().horizontalHeader()->sectionClicked(0);
        // Ascending by nickname, row 0 is Ёжик (Второй), and row 2 is still Третий, so the equal
        // nicks keep their own records.
        QCOMPARE(Cell(0, 3), QStringLiteral("Второй"));
        Grid().GetTable().setCurrentIndex(Grid().GetModel().index(2, 0));
        QCOMPARE(framework::FieldDisplayText(Form1->Table1Family), QStringLiteral("Третий"));

        // By birthday, as dates: 1975, 1980, 1990.
        Grid().GetTable().horizontalHeader()->sectionClicked(6);
        // Ascending by birthday: 1975 Второй, 1980 Первый, 1990 Третий.
        QCOMPARE(QStringList({Cell(0, 3), Cell(1, 3), Cell(2, 3)}),
                 QStringList({"Второй", "Первый", "Третий"}));
    }

    // Last: it changes the table. The delete command deletes the table's current record.
    void deletingTheFocusedRowDeletesItsRecord() {
        Grid().GetModel().sort(3, Qt::DescendingOrder);  // Третий, Первый, Второй
        Grid().GetTable().setCurrentIndex(Grid().GetModel().index(0, 0));
        // Deletes Table1's current record, which the focused row 0 set to Третий.
        Form1->Table1.Delete();
        QCOMPARE(Grid().GetModel().rowCount(), 2);
        QCOMPARE(QStringList({Cell(0, 3), Cell(1, 3)}), QStringList({"Первый", "Второй"}));
        // Locating by family finds the remaining Пилот; its nickname confirms that the surviving
        // twin is the other record.
        QVERIFY(Form1->Table1.Locate("Family", {framework::TVariant(TableText("Первый"))}, {}));
        QCOMPARE(framework::FieldDisplayText(Form1->Table1Nick), QStringLiteral("Пилот"));
    }
};

// The test makes its own application object: the program's, which the window needs.
int main(int argc, char** argv) {
    // No application is built here, because initTestCase creates the program's own.
    MainFormGridTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFormGridTest.moc"
