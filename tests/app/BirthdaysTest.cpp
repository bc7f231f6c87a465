// Today's birthdays in the main window over a real friends table in a temporary folder, with a
// clock the test sets: who is listed and how, the refresh leaving the table alone (its record, a
// pending change in the editor, the grid and details), the timer, the delete command's refresh
// and a refresh with the table closed.

#include "QuestionAnswerer.h"
#include "WindowsFixture.h"

#include "app/EditorForm.h"
#include "app/MainForm.h"
#include "app/StartUp.h"
#include "components/SessionList.h"
#include "framework/Application.h"
#include "framework/controls/ScrollingText.h"
#include "framework/data/DateTime.h"
#include "framework/data/FieldText.h"

#include <QAction>
#include <QLineEdit>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace brisvel;
using framework::Application;

namespace {

// A friend: nickname and date of birth as the field takes it ("" for none).
struct TFriend {
    QString Nick;
    std::string DR;
};

const QString Separator = QStringLiteral("******************************************");
const QString NobodyToday = QStringLiteral("Кто-то другой :)");

QStringList Listed(const QString& nick, int age) {
    return {nick, QStringLiteral("исполнилось - %1 годика (ов)").arg(age), Separator};
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<TFriend>)

class BirthdaysTest : public QObject {
    Q_OBJECT

    TWindowsFixture windows_{"birthdays_tests"};

    void StartWith(const std::vector<TFriend>& friends, const char* folder = "BASE") {
        windows_.CreateWindows(QLatin1StringView(folder));
        if (!Form1->Table1.GetActive()) return;
        for (const TFriend& one : friends) {
            Form1->Table1.Append();
            Form1->Table1Nick.SetAsString(*framework::UnicodeToTableText(one.Nick));
            Form1->Table1DR.SetAsString(one.DR);
            Form1->Table1.Post();
        }
        Form1->Table1.First();
    }

    // Today as the list sees it.
    static void SetToday(int year, int month, int day) {
        Form1->Today = [=] { return framework::EncodeDate(year, month, day); };
    }

    static QStringList Refreshed() {
        Form1->StyledButton1->click();
        return Form1->ListDR1->GetLines();
    }

private Q_SLOTS:
    void init() {
        QVERIFY(windows_.Begin());
    }

    void cleanup() {
        windows_.End();
        QVERIFY(windows_.Handled.empty());
    }

    void lines_data() {
        QTest::addColumn<std::vector<TFriend>>("friends");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("expected");

        const std::vector<TFriend> three = {{QStringLiteral("Аня"), "14.12.1996"},
                                            {QStringLiteral("Боря"), "15.12.1990"},
                                            {QStringLiteral("Вова"), "14.12.1984"}};
        QTest::newRow("nobody today") << three << QDate(2026, 12, 13) << QStringList{NobodyToday};
        QTest::newRow("empty table") << std::vector<TFriend>{} << QDate(2026, 12, 14) << QStringList{NobodyToday};
        QTest::newRow("the last record") << three << QDate(2026, 12, 15) << Listed(QStringLiteral("Боря"), 36);
        QTest::newRow("two friends, in table order")
            << three << QDate(2026, 12, 14) << Listed(QStringLiteral("Аня"), 30) + Listed(QStringLiteral("Вова"), 42);
        QTest::newRow("a year of age") << std::vector<TFriend>{{QStringLiteral("kid"), "14.12.2025"}}
                                       << QDate(2026, 12, 14) << Listed(QStringLiteral("kid"), 1);

        const std::vector<TFriend> leapling = {{QStringLiteral("leap"), "29.02.1988"}};
        QTest::newRow("29 February, leap year") << leapling << QDate(2028, 2, 29) << Listed(QStringLiteral("leap"), 40);
        QTest::newRow("28 February, other year") << leapling << QDate(2027, 2, 28) << QStringList{NobodyToday};
        QTest::newRow("1 March, other year") << leapling << QDate(2027, 3, 1) << QStringList{NobodyToday};

        // A friend without a date of birth has no birthday, not one on the date value 0.
        const std::vector<TFriend> undated = {{QStringLiteral("nobody knows"), ""}};
        QTest::newRow("null date, 30 December") << undated << QDate(2026, 12, 30) << QStringList{NobodyToday};
    }

    void lines() {
        QFETCH(std::vector<TFriend>, friends);
        QFETCH(QDate, today);
        QFETCH(QStringList, expected);
        StartWith(friends);
        SetToday(today.year(), today.month(), today.day());
        QCOMPARE(Refreshed(), expected);
        QVERIFY(Form1->ListDR1->GetScrolling());
        // Nothing is kept between refreshes.
        QCOMPARE(Refreshed(), expected);
    }

    // The refresh reads the records beside the table: the current record, the state and a
    // pending change stay, and the grid and details hear of no record but their own.
    void tableLeftAlone_data() {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("editing") << false;
        QTest::newRow("inserting") << true;
    }

    void tableLeftAlone() {
        QFETCH(bool, inserting);
        StartWith({{QStringLiteral("one"), "14.12.2000"}, {QStringLiteral("two"), "1.1.2000"},
                   {QStringLiteral("three"), "14.12.2001"}});
        SetToday(2026, 12, 14);
        Form1->Table1.Next();
        const int recNo = Form1->Table1.GetRecNo();
        if (inserting) {
            Form1->Table1.Append();
        } else {
            Form1->Table1.Edit();
        }
        Form1->Table1Nick.SetAsString("typed");
        int dataEvents = 0;
        Form1->DataSource1.OnDataChange = [&](framework::TDataSource&, framework::TField*) { ++dataEvents; };

        QCOMPARE(Refreshed(), Listed(QStringLiteral("one"), 26) + Listed(QStringLiteral("three"), 25));
        QCOMPARE(Form1->Table1.GetState(), inserting ? framework::dsInsert : framework::dsEdit);
        QCOMPARE(Form1->Table1Nick.GetAsString(), std::string("typed"));
        QCOMPARE(dataEvents, 0);

        Form1->DataSource1.OnDataChange = nullptr;
        Form1->Table1.Post();
        QCOMPARE(Form1->Table1Nick.GetAsString(), std::string("typed"));
        QCOMPARE(Form1->Table1.GetRecordCount(), inserting ? 4 : 3);
        if (!inserting) QCOMPARE(Form1->Table1.GetRecNo(), recNo);
    }

    // The refresh comes while the user changes a friend in the editor: "Применить" afterwards
    // stores the change.
    void editorOpenDuringRefresh() {
        StartWith({{QStringLiteral("one"), "14.12.2000"}, {QStringLiteral("two"), "1.1.2000"}});
        SetToday(2026, 12, 14);
        Form1->Table1.Next();
        // Read inside the editor's loop, checked after it: a failed check there would leave the
        // editor open.
        std::optional<framework::TDataSetState> stateAfterRefresh;
        QStringList listed;
        QTimer::singleShot(0, [&] {
            Form2->Nick->setText(QStringLiteral("changed"));
            Form2->email->setText(QStringLiteral("two@example.org"));  // required too
            Form1->StyledButton1->click();
            stateAfterRefresh = Form1->Table1.GetState();
            listed = Form1->ListDR1->GetLines();
            Form2->Button1->click();
            if (Form2->isVisible()) Form2->Close();
        });
        Form1->findChild<QAction*>(QStringLiteral("N5"))->trigger();
        QCOMPARE(stateAfterRefresh, std::optional(framework::dsEdit));
        QCOMPARE(listed, Listed(QStringLiteral("one"), 26));
        QCOMPARE(Form1->Table1.GetState(), framework::dsBrowse);
        QCOMPARE(Form1->Table1Nick.GetAsString(), std::string("changed"));
        Form1->Table1.First();
        QCOMPARE(Form1->Table1Nick.GetAsString(), std::string("one"));
    }

    void currentRecordKept() {
        StartWith({{QStringLiteral("one"), "14.12.2000"}, {QStringLiteral("two"), "1.1.2000"},
                   {QStringLiteral("three"), "14.12.2001"}});
        SetToday(2026, 12, 14);
        Form1->Table1.Next();
        Refreshed();
        QCOMPARE(Form1->Table1.GetRecNo(), 2);
        QCOMPARE(Form1->Table1Nick.GetAsString(), std::string("two"));
        QCOMPARE(Form1->Table1.GetState(), framework::dsBrowse);
    }

    // The first tick comes as soon as the message loop turns, the next after 50 minutes.
    void timer() {
        StartWith({{QStringLiteral("today"), framework::DateToStr(framework::Date())}});
        QCOMPARE(Form1->Timer1->interval(), 1);
        QVERIFY(Form1->Timer1->isActive());
        QVERIFY(Form1->ListDR1->GetLines().isEmpty());
        QTRY_COMPARE(Form1->Timer1->interval(), 3'000'000);
        QVERIFY(Form1->Timer1->isActive());
        QCOMPARE(Form1->ListDR1->GetLines(), Listed(QStringLiteral("today"), 0));
    }

    // Without a table the first refresh fails once, with the dataset's own error, and the next
    // try is 50 minutes away; the list stays as it was.
    void closedTable() {
        // A file where the folder should be: the table cannot be opened.
        QFile blocker(windows_.RootPath() + QStringLiteral("/BASE"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        StartWith({});
        QVERIFY(!Form1->Table1.GetActive());
        windows_.Handled.clear();  // the failed opening
        QTRY_COMPARE(Form1->Timer1->interval(), 3'000'000);
        QTest::qWait(50);
        QCOMPARE(windows_.Handled, std::vector<std::string>{"Cannot perform this operation on a closed dataset"});
        QVERIFY(Form1->ListDR1->GetLines().isEmpty());
        windows_.Handled.clear();
    }

    // Deleting a friend rebuilds the list.
    void deleteRefreshes() {
        StartWith({{QStringLiteral("one"), "14.12.2000"}, {QStringLiteral("two"), "14.12.2001"}});
        SetToday(2026, 12, 14);
        QCOMPARE(Refreshed().size(), 6);
        TQuestionAnswerer answerer(QMessageBox::Yes);
        Form1->findChild<QAction*>(QStringLiteral("N6"))->trigger();
        QCOMPARE(Form1->ListDR1->GetLines(), Listed(QStringLiteral("two"), 25));
    }

    void looks() {
        StartWith({});
        framework::TScrollingText* list = Form1->ListDR1;
        QCOMPARE(list->parentWidget()->objectName(), QStringLiteral("StyledGroupBox3"));
        QCOMPARE(list->geometry(), QRect(2, 15, 225, 88));
        QCOMPARE(list->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(list->font().pointSize(), 10);
        QVERIFY(list->font().bold());
        QCOMPARE(list->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(list->palette().color(QPalette::Window), QColor(6, 7, 101));
        QPushButton* button = Form1->StyledButton1;
        QCOMPARE(button->text(), QStringLiteral("Обновить"));
        QCOMPARE(button->parentWidget(), list->parentWidget());
        QCOMPARE(button->geometry(), QRect(160, 80, 61, 17));
        QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    }
};

int main(int argc, char** argv) {
    BirthdaysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BirthdaysTest.moc"
