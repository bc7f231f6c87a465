// The password dialog: its texts and controls, the session's password list behind its
// buttons, and GetPassword showing it modally when no OnPassword handler is set.
#include "components/PasswordDialog.h"
#include "components/SessionList.h"
#include "components/StrataSession.h"
#include "engine/session/DataSession.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using components::Sessions;
using components::TPasswordDialog;
using components::TStrataSession;

namespace {

// Every test uses the session list's default session; cleanup resets the list after each test
// function.
TStrataSession& Session() { return Sessions().GetDefaultSession(); }

// Controls are found by object name. findChild returns null when no such control exists, which
// textsAndControls checks before using one.
QPushButton* Button(QWidget& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }
QLineEdit* Edit(QWidget& dialog) { return dialog.findChild<QLineEdit*>("PasswordEdit"); }

// Fills in the dialog the modal loop is showing, then clicks one of its buttons.
void AnswerShownDialog(const QString& typed, const char* button) {
    // A zero-delay single shot runs only when the event loop next spins, which is inside the modal
    // loop GetPassword starts, so the dialog is already visible by then. typed and button are
    // captured by value because this function returns before the timer fires.
    QTimer::singleShot(0, [typed, button] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<TPasswordDialog*>(window);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            Edit(*dialog)->setText(typed);
            Button(*dialog, button)->click();
            return;
        }
        // Reached only when no visible password dialog was found; the failure is recorded and the
        // lambda returns.
        QFAIL("no password dialog shown");
    });
}

}  // namespace

class PasswordDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // CloseAll after every test function gives the next one a fresh default session with no
    // passwords.
    void cleanup() { Sessions().CloseAll(); }

    void textsAndControls() {
        TPasswordDialog dialog(Session());
        QCOMPARE(dialog.GetCaption(), QStringLiteral("Enter password"));
        auto* group = dialog.findChild<QGroupBox*>("PasswordGroup");
        QVERIFY(group != nullptr);
        QCOMPARE(group->title(), QStringLiteral("Password"));
        QVERIFY(Edit(dialog) != nullptr);
        QCOMPARE(Edit(dialog)->echoMode(), QLineEdit::Password);
        // The ampersand marks each button's keyboard mnemonic in Qt; Cancel has none.
        const std::pair<const char*, const char*> buttons[] = {
            {"AddButton", "&Add"}, {"RemoveButton", "&Remove"}, {"RemoveAllButton", "Re&move all"},
            {"OKButton", "&OK"},   {"CancelButton", "Cancel"},
        };
        for (const auto& [name, text] : buttons) {
            QPushButton* button = Button(dialog, name);
            QVERIFY2(button != nullptr, name);
            QCOMPARE(button->text(), QString::fromLatin1(text));
        }
    }

    void buttonsManageTheSessionsPasswords() {
        TPasswordDialog dialog(Session());
        strata::TDataSession& engine = Session().GetHandle();
        // Besides clicking, each step checks that the button left the edit empty.
        auto click = [&](const QString& typed, const char* button) {
            Edit(dialog)->setText(typed);
            Button(dialog, button)->click();
            QVERIFY(Edit(dialog)->text().isEmpty());
        };
        click("Secret", "AddButton");
        click("Other", "AddButton");
        QVERIFY(engine.CheckForPassword("Secret"));
        click("Secret", "RemoveButton");
        QVERIFY(!engine.CheckForPassword("Secret"));
        QVERIFY(engine.CheckForPassword("Other"));
        click("", "RemoveAllButton");
        QCOMPARE(engine.GetPasswordCount(), std::size_t{0});
        // The tables' code page has no such characters: no table's password could hold them.
        click(QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"), "AddButton");
        QCOMPARE(engine.GetPasswordCount(), std::size_t{0});
    }

    // The answer is queued before GetPassword is called, because GetPassword blocks in the
    // dialog's modal loop. OK adds the typed password and makes GetPassword return true; Cancel
    // returns false and adds nothing.
    void getPasswordShowsTheDialogWithoutAnOnPasswordHandler() {
        AnswerShownDialog("Secret", "OKButton");
        QVERIFY(Session().GetPassword());
        QVERIFY(Session().GetHandle().CheckForPassword("Secret"));

        AnswerShownDialog("Other", "CancelButton");
        QVERIFY(!Session().GetPassword());
        QVERIFY(!Session().GetHandle().CheckForPassword("Other"));
    }
};

QTEST_MAIN(PasswordDialogTest)
#include "PasswordDialogTest.moc"
