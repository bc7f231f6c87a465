// The application object: forms, message loop, exception path from Qt's handlers, fonts.

#include "framework/Framework.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace framework;

namespace {

// Argument storage that outlives every application object of the run.
int ApplicationArgc = 1;
// The name is a writable char array, and argv ends with a null pointer after its one argument, as
// argv[argc] does in a real program.
char ApplicationName[] = "framework_tests";
char* ApplicationArgv[] = {ApplicationName, nullptr};

// Counts form creations and runs an optional hook inside FormCreate. Both are static, so a test
// can set them before CreateForm makes the form.
struct TCreationProbe : TForm {
    static inline int created = 0;
    static inline std::function<void()> onCreate;

    void FormCreate() override {
        ++created;
        if (onCreate) {
            onCreate();
        }
    }
};

// A QPointer turns null when its form is destroyed, which lets a test see that destroying the
// application destroyed its forms.
QPointer<TCreationProbe> FirstForm;

// Answers of the close-query probe: allow, refuse, or say yes and then throw.
enum TCloseAnswer { caAllow, caRefuse, caFail };

struct TCloseQueryProbe : TForm {
    std::function<void(bool& canClose)> onCloseQuery;

    void FormCloseQuery(bool& canClose) override { onCloseQuery(canClose); }
};
// The second form is a TCreationProbe too, so created counts both forms.
QPointer<TCreationProbe> SecondForm;

// Not derived from std::exception. The handler receives such a throw with an empty message, as a
// framework Exception.
struct TNonStandardError {};

// Throws from its event handler without a guard, as careless code would.
class TUnguardedThrower : public QObject {
public:
    // Only QEvent::User throws; every other event goes to QObject as usual.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("from an event");
        }
        return QObject::event(event);
    }
};

}  // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TApplication> application_;
    // Each message the OnException hook received, in order; the vector below records for each
    // whether it arrived as a framework Exception.
    std::vector<std::string> handled_;
    std::vector<bool> handledAsFrameworkException_;

private slots:
    // Runs before each test function: a new application, a hook that records into the two vectors,
    // and reset probe statics.
    void init() {
        application_ = std::make_unique<TApplication>(ApplicationArgc, ApplicationArgv);
        Application->SetOnException([this](const std::exception& error) {
            handled_.push_back(error.what());
            handledAsFrameworkException_.push_back(dynamic_cast<const Exception*>(&error) != nullptr);
        });
        TCreationProbe::created = 0;
        TCreationProbe::onCreate = nullptr;
    }

    void cleanup() {
        // Destroying the application also destroys the forms it created, which the first test
        // checks.
        application_.reset();
        handled_.clear();
        handledAsFrameworkException_.clear();
        // Cleared again because a test that fails early can leave the hook set.
        TCreationProbe::onCreate = nullptr;
    }

    void firstFormCreatedIsMainAndReachableFromItsFormCreate() {
        bool globalSetDuringCreate = false;
        // The hook runs inside the first form's FormCreate, so it sees whether FirstForm is
        // already filled in at that point.
        TCreationProbe::onCreate = [&] {
            globalSetDuringCreate = !FirstForm.isNull() && FirstForm->isWindow();
        };
        Application->CreateForm(FirstForm);
        // Cleared so that the second form's creation does not overwrite the flag.
        TCreationProbe::onCreate = nullptr;
        Application->CreateForm(SecondForm);

        QVERIFY(globalSetDuringCreate);
        QCOMPARE(Application->GetMainForm(), FirstForm.data());
        QVERIFY(!SecondForm.isNull());
        QCOMPARE(TCreationProbe::created, 2);
        // CreateForm does not show the form.
        QVERIFY(!FirstForm->isVisible());

        application_.reset();
        QVERIFY(FirstForm.isNull());
        QVERIFY(SecondForm.isNull());
    }

    void formCreateFailureIsHandledAndStartUpGoesOn_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("frameworkException");
        QTest::newRow("engine-style runtime_error")
            << 0 << QStringLiteral("Strata Engine Error # 8961 Corrupt table/index header.") << false;
        QTest::newRow("framework exception") << 1 << QStringLiteral("Field 'Nick' not found") << true;
        // The non-standard throw expects an empty message and a framework Exception.
        QTest::newRow("non-standard exception") << 2 << QString() << true;
    }

    void formCreateFailureIsHandledAndStartUpGoesOn() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, frameworkException);
        TCreationProbe::onCreate = [&] {
            TCreationProbe::onCreate = nullptr;  // only the first form fails
            switch (kind) {
                case 0: throw std::runtime_error(message.toStdString());
                case 1: throw Exception(message.toStdString());
                default: throw TNonStandardError{};
            }
        };
        // CreateForm does not let the failure escape: it goes to the hook, and the failed form
        // still exists and becomes the main form.
        Application->CreateForm(FirstForm);
        Application->CreateForm(SecondForm);

        QVERIFY(!FirstForm.isNull());
        QVERIFY(!SecondForm.isNull());
        QCOMPARE(Application->GetMainForm(), FirstForm.data());
        // Exactly one message shows that creating the second form did not fail.
        QCOMPARE(handled_, std::vector<std::string>{message.toStdString()});
        QCOMPARE(handledAsFrameworkException_.front(), frameworkException);
    }

    void exceptionsFromQtCalledHandlersReachTheHandler() {
        QObject context;
        // Three paths throw from inside Qt's dispatch: a slot connected through Connect, a lambda
        // connected by plain QObject::connect, and an event() override.
        QTimer guardedTimer;
        guardedTimer.setSingleShot(true);
        Connect(&guardedTimer, &QTimer::timeout, &context,
                [] { throw std::runtime_error("from a guarded slot"); });
        QTimer bareTimer;
        bareTimer.setSingleShot(true);
        QObject::connect(&bareTimer, &QTimer::timeout, [] { throw TNonStandardError{}; });
        TUnguardedThrower thrower;

        guardedTimer.start(0);
        bareTimer.start(0);
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // qWaitFor runs the event loop until all three exceptions have reached the hook. Their
        // order is not fixed, hence the sort below.
        QVERIFY(QTest::qWaitFor([this] { return handled_.size() == 3; }));

        std::vector<std::string> handled = handled_;
        std::sort(handled.begin(), handled.end());
        // The empty string comes from the non-standard throw of the bare timer.
        QCOMPARE(handled, (std::vector<std::string>{"", "from a guarded slot", "from an event"}));
        // Events still flow after the exceptions.
        bool delivered = false;
        // A later timer firing shows that the event loop survived the three exceptions.
        QTimer::singleShot(0, &context, [&] { delivered = true; });
        QVERIFY(QTest::qWaitFor([&] { return delivered; }));
    }

    void guardedConnectDropsSurplusSignalArguments() {
        Application->CreateForm(FirstForm);
        QString received;
        // Connect accepts both a slot that takes the signal's argument and one that takes none.
        Connect(FirstForm.data(), &QWidget::windowTitleChanged, FirstForm.data(),
                [&](const QString& title) { received = title; });
        bool notified = false;
        Connect(FirstForm.data(), &QWidget::windowTitleChanged, FirstForm.data(),
                [&] { notified = true; });
        // SetCaption changes the window title, which emits windowTitleChanged; the non-ASCII text
        // checks that it passes through unchanged.
        FirstForm->SetCaption(QStringLiteral("Поиск"));
        QCOMPARE(received, QStringLiteral("Поиск"));
        QVERIFY(notified);
    }

    void closingTheMainFormEndsRunWhateverElseIsOpen() {
        Application->CreateForm(FirstForm);
        Application->CreateForm(SecondForm);
        // The timer fires only once Run's loop is going, so the forms are shown and closed from
        // inside Run.
        QTimer::singleShot(0, [] {
            SecondForm->Show();
            FirstForm->Close();
        });
        QCOMPARE(Application->Run(), 0);
        QVERIFY(!FirstForm->isVisible());
        // No exception reached the hook while the forms were shown and closed.
        QVERIFY(handled_.empty());
    }

    void closingAnotherFormKeepsRunGoing() {
        Application->CreateForm(FirstForm);
        Application->CreateForm(SecondForm);
        bool closedByTest = false;
        QTimer::singleShot(0, [] {
            // With the main form hidden the closed form is the last visible window.
            FirstForm->hide();
            SecondForm->Show();
            SecondForm->Close();
        });
        // Late enough for a quit caused by that close to have ended Run already.
        QTimer::singleShot(200, FirstForm.data(), [&] {
            closedByTest = true;
            FirstForm->Close();
        });
        QCOMPARE(Application->Run(), 0);
        // The flag shows that the 200 ms timer ran, so closing the second form did not end Run.
        QVERIFY(closedByTest);
    }

    void closeQueryDecidesWhetherTheFormCloses_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");

        QTest::newRow("allowed") << int(caAllow) << true;
        QTest::newRow("refused") << int(caRefuse) << false;
        QTest::newRow("query fails") << int(caFail) << false;
    }

    void closeQueryDecidesWhetherTheFormCloses() {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        TCloseQueryProbe form;
        form.onCloseQuery = [answer](bool& canClose) {
            // A failing query keeps the form open even when it had said yes.
            canClose = answer != caRefuse;
            if (answer == caFail) {
                throw std::runtime_error("query");
            }
        };
        form.Show();
        // QWidget::close returns whether the form really closed.
        QCOMPARE(form.close(), closes);
        QCOMPARE(form.isVisible(), !closes);
        // Only a failing query reaches the hook.
        QCOMPARE(handled_, answer == caFail ? std::vector<std::string>{"query"} : std::vector<std::string>{});
    }

    // The bar takes its height above the client area: the window grows and what was placed in
    // client coordinates stays where it was relative to the client area.
    void menuLiesAboveTheClientArea() {
        TForm form;
        // A single border fixes the size, which is why maximumSize equals size at the end.
        form.SetBorderStyle(bsSingle);
        form.SetClientSize(300, 200);
        auto* control = new QWidget(&form);
        control->setGeometry(5, 6, 50, 40);
        auto* bar = new QMenuBar;
        bar->addMenu(QStringLiteral("Файл"));
        // SetMenu reparents the bar to the form, as checked below.
        form.SetMenu(bar);

        const int height = bar->height();
        QVERIFY(height > 0);
        QCOMPARE(bar->parentWidget(), &form);
        QCOMPARE(bar->geometry(), QRect(0, 0, 300, height));
        // The control moves down by exactly the bar's height: y 6 becomes 6 + height.
        QCOMPARE(control->geometry(), QRect(5, 6 + height, 50, 40));
        QCOMPARE(form.GetClientSize(), QSize(300, 200));
        QCOMPARE(form.size(), QSize(300, 200 + height));
        QCOMPARE(form.maximumSize(), form.size());
    }

    void showModalReturnsTheModalResult() {
        Application->CreateForm(FirstForm);
        Application->CreateForm(SecondForm);

        // Setting the modal result from inside ShowModal's loop ends that loop, and ShowModal
        // returns the value.
        QTimer::singleShot(0, [] { SecondForm->SetModalResult(mrOk); });
        QCOMPARE(SecondForm->ShowModal(), mrOk);
        QVERIFY(!SecondForm->isVisible());
        // ShowModal hides the form and puts its modality back to non-modal when it returns.
        QCOMPARE(SecondForm->windowModality(), Qt::NonModal);

        bool modalWhileShown = false;
        QTimer::singleShot(0, [&] {
            modalWhileShown = SecondForm->isModal() && SecondForm->isVisible();
            SecondForm->Close();
        });
        // Closing the form while it is modal, with no result set, gives mrCancel.
        QCOMPARE(SecondForm->ShowModal(), mrCancel);
        QVERIFY(modalWhileShown);

        SecondForm->Show();
        // ShowModal on a form that is already visible throws a framework Exception.
        QVERIFY_THROWS_EXCEPTION(Exception, SecondForm->ShowModal());
    }

    void standardDisplayShowsTheMessageWithTheTitle() {
        Application->SetTitle(QStringLiteral("Brisvel"));
        // With the hook removed, HandleException falls back to the standard message box.
        Application->SetOnException({});
        QString text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // The box is modal: look at it from inside its own loop, then press OK.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            box->button(QMessageBox::Ok)->click();
        });
        Application->HandleException(std::make_exception_ptr(
            std::runtime_error("Strata Engine Error # 10031 Table is open. Table: base")));
        QCOMPARE(text, QStringLiteral("Strata Engine Error # 10031 Table is open. Table: base"));
        QCOMPARE(caption, QStringLiteral("Brisvel"));
        // The standard box is titled with the application title and shows a critical icon with
        // only an OK button.
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void aFailingHandlerDoesNotEndTheProgram() {
        Application->SetOnException([](const std::exception&) { throw std::logic_error("handler"); });
        // The test fails unless this exact critical message is logged, and the message is kept out
        // of the output.
        QTest::ignoreMessage(QtCriticalMsg, "The exception handler failed (handler) while handling: first");
        // Returning normally shows that a handler that throws does not end the program.
        Application->HandleException(std::make_exception_ptr(std::runtime_error("first")));
    }

    void windowsFontsResolveToInstalledStandIns_data() {
        QTest::addColumn<QString>("windowsFamily");
        QTest::addColumn<QString>("standIn");
        // The expected families depend on which fonts are installed on the machine running the
        // tests.
        QTest::newRow("dialog font") << QStringLiteral("MS Sans Serif") << QStringLiteral("DejaVu Sans Condensed");
        QTest::newRow("link font") << QStringLiteral("Comic Sans MS") << QStringLiteral("Comic Neue");
    }

    void windowsFontsResolveToInstalledStandIns() {
        QFETCH(QString, windowsFamily);
        QFETCH(QString, standIn);
        QFont font(windowsFamily, 8);
        font.setBold(true);
        // QFontInfo reports the family actually matched, not the one requested.
        QCOMPARE(QFontInfo(font).family(), standIn);
    }
};

// Each test gets a fresh application object, as each run of the program does.
int main(int argc, char** argv) {
    // qExec runs every private slot as a test, with init before and cleanup after each one.
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationTest.moc"
