// Start-up of the address book: the four windows, their looks, the title, the real program.

#include "QuestionAnswerer.h"

#include "app/AboutForm.h"
#include "app/EditorForm.h"
#include "app/MainForm.h"
#include "app/SearchForm.h"
#include "app/StartUp.h"
#include "framework/Application.h"

#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

using namespace brisvel;
using framework::Application;
using framework::TApplication;
using framework::TForm;

namespace {

// Kept at file scope because the application object holds on to argc and argv for its whole life,
// and each test makes a new one from them; argv ends in a null pointer as a C argv does.
int ApplicationArgc = 1;
char ApplicationName[] = "app_tests";
char* ApplicationArgv[] = {ApplicationName, nullptr};

// Looks the name up among the four form pointers, skipping null ones, and returns null when none
// matches, which windowLooks checks; the casts give the braced list one element type.
TForm* FormNamed(const QString& name) {
    for (TForm* form : {static_cast<TForm*>(Form1), static_cast<TForm*>(Form2),
                        static_cast<TForm*>(Form3), static_cast<TForm*>(Form4)}) {
        if (form != nullptr && form->objectName() == name) {
            return form;
        }
    }
    return nullptr;
}

// The available geometry leaves out the parts of the primary screen the desktop reserves; a
// centred window's centre is compared with this point.
QPoint ScreenCentre() {
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

}  // namespace

class StartUpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TApplication> application_;
    // Messages of the exceptions the application hands to the handler set in init; cleanup empties
    // it so each test sees only its own.
    std::vector<std::string> handled_;
    // The main window's table, here instead of beside the test program.
    QTemporaryDir tableFolder_;

private Q_SLOTS:
    // Runs once before all tests, so every test's windows find their table under this folder's
    // BASE entry, which lives as long as the test object.
    void initTestCase() {
        QVERIFY(tableFolder_.isValid());
        qputenv("BRISVEL_BASE", tableFolder_.filePath(QStringLiteral("BASE")).toUtf8());
    }

    void init() {
        application_ = std::make_unique<TApplication>(ApplicationArgc, ApplicationArgv);
        // Set only once the application object exists, which Application refers to; from then on
        // the application's errors are kept in handled_ instead of being shown.
        Application->SetOnException([this](const std::exception& error) { handled_.push_back(error.what()); });
    }

    void cleanup() {
        // The application is destroyed before the messages are cleared, so errors raised while it
        // closes are dropped too rather than left for the next test.
        application_.reset();
        handled_.clear();
    }

    void startUpShowsOnlyTheMainWindowAndEndsWithIt() {
        bool onlyMainVisible = false;
        bool mainCentred = false;
        // The zero-delay timer fires only once RunStartUp's loop runs, after start-up has shown
        // its windows; it just records what it sees and closes the main window, and the checks
        // wait until the loop has returned. One pixel of Manhattan distance allows for integer
        // rounding of the centres.
        QTimer::singleShot(0, [&] {
            onlyMainVisible = Form1->isVisible() && !Form2->isVisible() && !Form3->isVisible() &&
                              !Form4->isVisible();
            mainCentred = (Form1->geometry().center() - ScreenCentre()).manhattanLength() <= 1;
            Form1->Close();
        });
        // Made before RunStartUp so that its timer fires inside the loop and answers Yes to any
        // box that closing the main window puts up.
        const TQuestionAnswerer confirmClose(QMessageBox::Yes);
        QCOMPARE(RunStartUp(), 0);
        QVERIFY(onlyMainVisible);
        QVERIFY(mainCentred);
        // After the loop has ended the main form is still the application's main form, and the
        // other three forms still exist.
        QCOMPARE(Application->GetMainForm(), static_cast<TForm*>(Form1));
        QVERIFY(!Form2.isNull() && !Form3.isNull() && !Form4.isNull());
        QVERIFY(handled_.empty());
    }

    void titleAndMainCaption() {
        CreateWindows();
        QCOMPARE(Application->GetTitle(), QStringLiteral("Brisvel"));
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Brisvel 1.1"));
        // Qt appends an explicitly set display name to every caption it gives the window system;
        // the display name must keep following the application name, i.e. stay unset.
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    }

    void windowLooks_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("clientSize");
        // Stored as an int so the row and the fetched value compare as plain numbers; an invalid
        // fontColor, as in the search row, leaves the text colour unchecked.
        QTest::addColumn<int>("windowType");
        QTest::addColumn<bool>("minimiseBox");
        QTest::addColumn<bool>("stayOnTop");
        QTest::addColumn<QColor>("fontColor");
        QTest::addColumn<bool>("bold");

        const QColor lime(0, 255, 0);
        QTest::newRow("main") << "Form1" << "Brisvel 1.1" << QSize(927, 549) << int(Qt::Window)
                              << true << false << lime << true;
        QTest::newRow("editor") << "Form2" << "Добавить" << QSize(390, 456) << int(Qt::Dialog)
                                << false << false << lime << false;
        QTest::newRow("about") << "Form3" << "О программе Brisvel 1.1" << QSize(392, 205)
                               << int(Qt::Dialog) << false << false << lime << false;
        // Kept above the main window as its tool window, not above other programs.
        QTest::newRow("search") << "Form4" << "Поиск" << QSize(352, 41) << int(Qt::Tool) << true
                                << false << QColor() << false;
    }

    void windowLooks() {
        QFETCH(QString, form);
        QFETCH(QString, caption);
        QFETCH(QSize, clientSize);
        QFETCH(int, windowType);
        QFETCH(bool, minimiseBox);
        QFETCH(bool, stayOnTop);
        QFETCH(QColor, fontColor);
        QFETCH(bool, bold);
        CreateWindows();
        TForm* window = FormNamed(form);
        QVERIFY(window != nullptr);

        QCOMPARE(window->windowTitle(), caption);
        QCOMPARE(window->GetClientSize(), clientSize);
        // A menu bar lies above the client area, inside the window.
        const QSize windowSize = clientSize + QSize(0, window->GetMenu() != nullptr ? window->GetMenu()->height() : 0);
        QCOMPARE(window->size(), windowSize);
        // Equal minimum and maximum sizes make every window fixed in size.
        QCOMPARE(window->minimumSize(), windowSize);
        QCOMPARE(window->maximumSize(), windowSize);

        const Qt::WindowFlags flags = window->windowFlags();
        QCOMPARE(int(window->windowType()), windowType);
        // Each window customises its frame with a close button and system menu and no maximise
        // button; minimise and stay-on-top follow the row.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), minimiseBox);
        QCOMPARE(flags.testFlag(Qt::WindowStaysOnTopHint), stayOnTop);

        // Background, font family and size are the same for all four windows; only boldness and
        // text colour vary.
        QCOMPARE(window->palette().color(QPalette::Window), QColor(6, 7, 101));
        QCOMPARE(window->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(window->font().pointSize(), 8);
        QCOMPARE(window->font().bold(), bold);
        if (fontColor.isValid()) {
            QCOMPARE(window->palette().color(QPalette::WindowText), fontColor);
        }
    }

    void dialogsAppearCentred() {
        CreateWindows();
        Form1->Show();
        Form1->move(Form1->pos() + QPoint(40, 30));  // away from the screen centre
        Form3->Show();
        Form4->Show();
        // Moving the main window first tells apart the two ways of centring: the about window on
        // the screen, the search window on the main window.
        QCOMPARE(Form3->geometry().center(), ScreenCentre());
        QCOMPARE(Form4->geometry().center(), Form1->geometry().center());
        // Later showings keep where the window was left.
        Form4->hide();
        Form4->move(Form4->pos() + QPoint(5, 5));
        const QPoint left = Form4->pos();
        Form4->Show();
        QCOMPARE(Form4->pos(), left);
    }

    void theProgramKeepsRunningAfterStartUp() {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("BRISVEL_BASE"), tableFolder_.filePath(QStringLiteral("program")));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // BRISVEL_EXECUTABLE is a string macro the build supplies; the program runs without a
        // display, with its own table folder, and its error output passes through to the test's.
        program.start(QStringLiteral(BRISVEL_EXECUTABLE), {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        // Nothing closes the program from outside yet: a start-up failure shows as an early exit.
        const bool exitedEarly = program.waitForFinished(3000);
        // waitForFinished returning true within three seconds means the program already exited, so
        // its exit code is shown.
        QVERIFY2(!exitedEarly, qPrintable(QStringLiteral("exit code %1").arg(program.exitCode())));
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        // A program that ignores terminate for ten seconds is killed, so it is gone before the
        // check below.
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished(10000);
        }
        QCOMPARE(program.state(), QProcess::NotRunning);
    }
};

// Each test gets a fresh application object, as each run of the program does.
int main(int argc, char** argv) {
    StartUpTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StartUpTest.moc"
