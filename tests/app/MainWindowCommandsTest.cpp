// The main window's menus and commands over a real friends table: the items and their shortcuts,
// the delete and close questions answered by the test, deleting the current friend or nothing,
// the editor put up for a new or the current friend, and the other windows.

#include "QuestionAnswerer.h"
#include "UrlRecorder.h"
#include "WindowsFixture.h"

#include "app/AboutForm.h"
#include "app/EditorForm.h"
#include "app/Links.h"
#include "app/MainForm.h"
#include "app/SearchForm.h"
#include "app/StartUp.h"
#include "components/SessionList.h"
#include "components/StrataTable.h"
#include "framework/Application.h"
#include "framework/data/FieldText.h"
#include "platform/FaultInjection.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

using namespace brisvel;
using framework::Application;

namespace {

const QString DeleteQuestion = QStringLiteral("Вы действительно хотите удалить запись?");
const QString CloseQuestion = QStringLiteral("Вы действительно хотите покинуть программу?");

// Closes whichever of the program's windows is up modally, as the user would.
class TModalCloser {
public:
    TModalCloser() {
        constexpr int PollMs = 5;  // see TQuestionAnswerer
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* form = qobject_cast<framework::TForm*>(QApplication::activeModalWidget())) {
                Closed.push_back(form);
                form->Close();
            }
        });
        timer_.start(PollMs);
    }

    std::vector<QPointer<framework::TForm>> Closed;

private:
    QTimer timer_;
};

}  // namespace

class MainWindowCommandsTest : public QObject {
    Q_OBJECT

    TWindowsFixture windows_{"main_window_commands_tests"};

    // The four windows over a new friends table holding these nicknames, in this order.
    void StartWith(const std::vector<std::string>& nicks) {
        windows_.CreateWindows();
        QVERIFY(Form1->Table1.GetActive());
        for (const std::string& nick : nicks) {
            Form1->Table1.Append();
            Form1->Table1Nick.SetAsString(nick);
            Form1->Table1.Post();
        }
        Form1->Table1.First();
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    std::vector<std::string> Nicks() {
        std::vector<std::string> nicks;
        for (Form1->Table1.First(); !Form1->Table1.GetEOF(); Form1->Table1.Next()) {
            nicks.push_back(Form1->Table1Nick.GetAsString());
        }
        return nicks;
    }

    // The nicknames the engine finds in a copy of the table's files taken now: what a crash at
    // this moment would leave.
    std::vector<std::string> NicksOnDisk() {
        const QString copy = windows_.RootFile(QStringLiteral("copy"));
        QDir(copy).removeRecursively();
        QDir().mkpath(copy);
        for (const char* file : {"base.DAT", "base.IDX", "base.BLB"}) {
            const QString name = QLatin1StringView(file);
            QFile::copy(windows_.RootFile(QStringLiteral("BASE/") + name), copy + QLatin1Char('/') + name);
        }
        components::TStrataTable table;
        table.SetTableName((copy + QStringLiteral("/base")).toStdString());
        table.Open();
        std::vector<std::string> nicks;
        for (; !table.GetEOF(); table.Next()) nicks.push_back(table.FieldByName("Nick").GetAsString());
        table.Close();
        return nicks;
    }

private Q_SLOTS:
    void init() {
        QVERIFY(windows_.Begin());
    }

    void cleanup() {
        windows_.End();
    }

    void mainMenu_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QKeySequence>("shortcut");

        QTest::newRow("Выход") << "Файл" << "Выход" << "N2" << QKeySequence(Qt::CTRL | Qt::Key_Q);
        QTest::newRow("Добавить") << "Сервис" << "Добавить" << "N4" << QKeySequence(Qt::CTRL | Qt::Key_A);
        QTest::newRow("Изменить") << "Сервис" << "Изменить" << "N5" << QKeySequence(Qt::CTRL | Qt::Key_E);
        QTest::newRow("Удалить") << "Сервис" << "Удалить" << "N6" << QKeySequence(Qt::Key_Delete);
        QTest::newRow("Поиск") << "Сервис" << "Поиск" << "N12" << QKeySequence(Qt::CTRL | Qt::Key_F);
        QTest::newRow("О программе") << "Помощь" << "О программе" << "N8" << QKeySequence(Qt::Key_F1);
    }

    // Each item is in its menu with its text and shortcut, and its key, pressed in the window,
    // runs it (the questions answered No and the windows it opens closed again).
    void mainMenu() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, name);
        QFETCH(QKeySequence, shortcut);
        StartWith({"one"});

        auto* bar = Form1->findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
        QVERIFY(bar != nullptr);
        QAction* action = Form1->findChild<QAction*>(name);
        QVERIFY(action != nullptr);
        QCOMPARE(action->text(), item);
        QCOMPARE(action->shortcut(), shortcut);
        QStringList menus;
        QMenu* owner = nullptr;
        for (QAction* top : bar->actions()) {
            menus << top->text();
            if (top->menu() != nullptr && top->menu()->actions().contains(action)) {
                owner = top->menu();
            }
        }
        QCOMPARE(menus, (QStringList{"Файл", "Сервис", "Помощь"}));
        QVERIFY(owner != nullptr);
        QCOMPARE(owner->title(), menu);

        TQuestionAnswerer answerer(QMessageBox::No);
        TModalCloser closer;
        QSignalSpy triggered(action, &QAction::triggered);
        QTest::keyClick(Form1, shortcut[0].key(), shortcut[0].keyboardModifiers());
        QCOMPARE(triggered.size(), 1);
        Form1->Table1.Cancel();
        QVERIFY(windows_.Handled.empty());
        QVERIFY(Form1->isVisible());
    }

    void popupMenu() {
        StartWith({});
        auto* popup = Form1->findChild<QMenu*>(QStringLiteral("PopupMenu1"));
        QVERIFY(popup != nullptr);
        QStringList items;
        QList<QKeySequence> shortcuts;
        for (QAction* action : popup->actions()) {
            items << action->text();
            shortcuts << action->shortcut();
        }
        QCOMPARE(items, (QStringList{"Добавить", "Изменить", "Удалить", "Поиск"}));
        QCOMPARE(shortcuts, (QList<QKeySequence>{Form1->findChild<QAction*>("N4")->shortcut(),
                                                 Form1->findChild<QAction*>("N5")->shortcut(),
                                                 Form1->findChild<QAction*>("N6")->shortcut(),
                                                 Form1->findChild<QAction*>("N12")->shortcut()}));

        // The popup's "Поиск" goes through the main menu's item.
        QSignalSpy search(Form1->findChild<QAction*>("N12"), &QAction::triggered);
        Form1->findChild<QAction*>("N13")->trigger();
        QCOMPARE(search.size(), 1);
        QVERIFY(Form4->isVisible());

        auto* grid = Form1->findChild<QWidget*>(QStringLiteral("GridView1"));
        QVERIFY(grid != nullptr);
        auto* rows = grid->findChild<QTableView*>();
        QVERIFY(rows != nullptr);
        const QPoint place(10, 10);
        QContextMenuEvent click(QContextMenuEvent::Mouse, place, rows->viewport()->mapToGlobal(place));
        QApplication::sendEvent(rows->viewport(), &click);
        QTRY_VERIFY(popup->isVisible());
        popup->hide();
    }

    void deleteQuestion_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<std::vector<std::string>>("left");

        QTest::newRow("Yes") << true << std::vector<std::string>{"one", "three"};
        QTest::newRow("No") << false << std::vector<std::string>{"one", "two", "three"};
    }

    // Asked as the Part says; Yes deletes the current friend (where the focused row put the
    // table), No nothing.
    void deleteQuestion() {
        QFETCH(bool, yes);
        QFETCH(std::vector<std::string>, left);
        StartWith({"one", "two", "three"});
        Form1->Table1.Next();

        TQuestionAnswerer answerer(yes ? QMessageBox::Yes : QMessageBox::No);
        QTest::keyClick(Form1, Qt::Key_Delete);
        QCOMPARE(answerer.Asked().size(), 1u);
        const TAskedQuestion& asked = answerer.Asked().front();
        QCOMPARE(asked.Text, DeleteQuestion);
        QCOMPARE(asked.Caption, QStringLiteral("Подтвердите удаление!"));
        QCOMPARE(asked.Icon, QMessageBox::Question);
        QCOMPARE(asked.Buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked.DefaultButton, QMessageBox::Yes);  // Return answers Yes
        QCOMPARE(Nicks(), left);
        QVERIFY(windows_.Handled.empty());
    }

    // Two friends of one nickname: the row focused in the grid is the record deleted.
    void deleteTakesTheFocusedRowsOwnRecord() {
        StartWith({"twin", "twin", "other"});
        Form1->Table1.First();
        Form1->Table1.Edit();
        Form1->Table1Opis.SetAsString("first");
        Form1->Table1.Post();
        auto* rows = Form1->findChild<QWidget*>(QStringLiteral("GridView1"))->findChild<QTableView*>();
        QVERIFY(rows != nullptr);
        rows->setCurrentIndex(rows->model()->index(1, 0));

        TQuestionAnswerer answerer(QMessageBox::Yes);
        QTest::keyClick(Form1, Qt::Key_Delete);
        QCOMPARE(Nicks(), (std::vector<std::string>{"twin", "other"}));
        Form1->Table1.First();
        QCOMPARE(Form1->Table1Opis.GetAsString(), std::string("first"));
        QVERIFY(windows_.Handled.empty());
    }

    // Every post and delete reaches the files at once, though the table is held exclusively.
    void changesAreOnDiskAtOnce() {
        StartWith({"one", "two"});
        QCOMPARE(NicksOnDisk(), (std::vector<std::string>{"one", "two"}));
        Form1->Table1.Edit();
        Form1->Table1Nick.SetAsString("first");
        Form1->Table1.Post();
        QCOMPARE(NicksOnDisk(), (std::vector<std::string>{"first", "two"}));
        TQuestionAnswerer answerer(QMessageBox::Yes);
        Form1->findChild<QAction*>("N6")->trigger();
        QCOMPARE(NicksOnDisk(), std::vector<std::string>{"two"});
        QVERIFY(windows_.Handled.empty());
    }

    void aChangeTheDiskRefusesIsUndone_data() {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("post") << false;
        QTest::newRow("delete") << true;
    }

    // A post or delete whose writing fails (the disk full) is reported and undone: on disk and
    // on screen the friends are as before, and the same change made again once the disk takes
    // writes is saved.
    void aChangeTheDiskRefusesIsUndone() {
        QFETCH(bool, deleting);
        StartWith({"one", "two"});
        const auto change = [&] {
            if (deleting) {
                Form1->Table1.Delete();
            } else {
                Form1->Table1.Edit();
                Form1->Table1Nick.SetAsString("first");
                Form1->Table1.Post();
            }
        };
        bool refused = false;
        {
            platform::FaultInjector faults;
            faults.Fail(platform::Call::Write, ENOSPC, {.times = -1});
            try {
                change();
            } catch (const std::exception&) {
                refused = true;
            }
        }
        QVERIFY(refused);
        const std::vector<std::string> before{"one", "two"};
        QCOMPARE(NicksOnDisk(), before);
        QCOMPARE(Form1->Table1.GetRecordCount(), 2);
        if (!deleting) QCOMPARE(Form1->Table1Nick.GetAsString(), std::string("one"));

        Form1->Table1.First();
        change();
        const std::vector<std::string> after = deleting ? std::vector<std::string>{"two"}
                                                        : std::vector<std::string>{"first", "two"};
        QCOMPARE(NicksOnDisk(), after);
    }

    void deleteOnAnEmptyTableDeletesNothing() {
        StartWith({});
        TQuestionAnswerer answerer(QMessageBox::Yes);
        Form1->findChild<QAction*>("N6")->trigger();
        QCOMPARE(answerer.Asked().size(), 1u);
        QCOMPARE(Form1->Table1.GetRecordCount(), 0);
        QVERIFY(Form1->Table1.GetActive());
        QVERIFY(windows_.Handled.empty());
    }

    void closeQuestion_data() {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("yes");
        enum { byMenu, byWindowSystem };

        QTest::newRow("menu, Yes") << int(byMenu) << true;
        QTest::newRow("menu, No") << int(byMenu) << false;
        QTest::newRow("close box, Yes") << int(byWindowSystem) << true;
        QTest::newRow("close box, No") << int(byWindowSystem) << false;
    }

    // Every way of closing asks; only Yes closes the window and ends the program.
    void closeQuestion() {
        QFETCH(int, way);
        QFETCH(bool, yes);
        StartWith({"one"});

        TQuestionAnswerer answerer(yes ? QMessageBox::Yes : QMessageBox::No);
        bool stillOpen = true;
        QTimer::singleShot(0, [&] {
            if (way == 0) {
                QTest::keyClick(Form1, Qt::Key_Q, Qt::ControlModifier);
            } else {
                Form1->windowHandle()->close();
            }
            stillOpen = Form1->isVisible();
            // Ends the loop below whatever the first answer was.
            answerer.SetAnswer(QMessageBox::Yes);
            Form1->Close();
        });
        QCOMPARE(Application->Run(), 0);
        QCOMPARE(stillOpen, !yes);
        QVERIFY(!answerer.Asked().empty());
        const TAskedQuestion& asked = answerer.Asked().front();
        QCOMPARE(asked.Text, CloseQuestion);
        QCOMPARE(asked.Caption, QStringLiteral("Выходим?"));
        QCOMPARE(asked.Icon, QMessageBox::Question);
        QCOMPARE(asked.Buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(windows_.Handled.empty());
    }

    void editor_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("caption");

        QTest::newRow("Добавить") << "N4" << int(framework::dsInsert) << "Добавление";
        QTest::newRow("Изменить") << "N5" << int(framework::dsEdit) << "Изменение";
    }

    // The table is put in its state before the editor comes up modally with its caption.
    void editor() {
        QFETCH(QString, item);
        QFETCH(int, state);
        QFETCH(QString, caption);
        StartWith({"one"});

        int stateShown = -1;
        QString captionShown;
        bool modal = false;
        QTimer::singleShot(0, [&] {
            stateShown = Form1->Table1.GetState();
            captionShown = Form2->GetCaption();
            modal = QApplication::activeModalWidget() == Form2;
            Form2->Close();
        });
        Form1->findChild<QAction*>(item)->trigger();
        QCOMPARE(stateShown, state);
        QCOMPARE(captionShown, caption);
        QVERIFY(modal);
        Form1->Table1.Cancel();
        QVERIFY(windows_.Handled.empty());
    }

    // The about window is modal, the search window is not.
    void otherWindows() {
        StartWith({});
        TModalCloser closer;
        Form1->findChild<QAction*>("N8")->trigger();
        QCOMPARE(closer.Closed.size(), 1u);
        QCOMPARE(closer.Closed.front().data(), static_cast<framework::TForm*>(Form3));

        Form1->findChild<QAction*>("N12")->trigger();
        QVERIFY(Form4->isVisible());
        QVERIFY(!Form4->isModal());
        QVERIFY(windows_.Handled.empty());
    }

    // The details' links open the current friend's page and mail through the desktop; a friend
    // without a page is told so at the link.
    void linksOfTheCurrentFriend() {
        StartWith({"one", "two"});
        Form1->Table1.First();
        Form1->Table1.Edit();
        Form1->Table1WWW.SetAsString("pilot00.narod.ru/me");
        Form1->Table1email.SetAsString(framework::UnicodeToTableText(QStringLiteral("иван@почта.рф")).value());
        Form1->Table1.Post();

        TUrlRecorder recorder;
        const QStringList schemes = {"http", "mailto"};
        for (const QString& scheme : schemes) {
            QDesktopServices::setUrlHandler(scheme, &recorder, "Open");
        }
        auto* page = Form1->findChild<QWidget*>(QStringLiteral("DBText1"));
        auto* mail = Form1->findChild<QWidget*>(QStringLiteral("DBText2"));
        QVERIFY(page != nullptr && mail != nullptr);
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseClick(mail, Qt::LeftButton, {}, QPoint(2, 2));
        Form1->Table1.Next();
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(2, 2));
        for (const QString& scheme : schemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }

        QCOMPARE(recorder.Opened.size(), 2);
        QCOMPARE(recorder.Opened[0], QUrl(QStringLiteral("http://pilot00.narod.ru/me")));
        QCOMPARE(recorder.Opened[1].path(), QStringLiteral("иван@xn--80a1acny.xn--p1ai"));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), HomePageLink(QString()).Refusal);
        QToolTip::hideText();
        QVERIFY(windows_.Handled.empty());
    }

    // Whatever is done with the table closed fails with the dataset's error, shown by the
    // application; delete finds nothing to delete.
    void closedTable() {
        StartWith({"one"});
        Form1->Table1.Close();
        TModalCloser closer;
        Form1->findChild<QAction*>("N4")->trigger();
        QCOMPARE(windows_.Handled, std::vector<std::string>{"Cannot perform this operation on a closed dataset"});
        QVERIFY(closer.Closed.empty());

        TQuestionAnswerer answerer(QMessageBox::Yes);
        Form1->findChild<QAction*>("N6")->trigger();
        QCOMPARE(windows_.Handled.size(), 1u);
    }
};

int main(int argc, char** argv) {
    MainWindowCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowCommandsTest.moc"
