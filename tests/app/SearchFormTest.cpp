// The search window over a real friends table in a temporary folder, opened through the main
// window's "Поиск": its controls, the search while typing in each field, the empty text, the
// field's change, the error displays, and the window kept above the main window.

#include "KeyTyping.h"
#include "QuestionAnswerer.h"
#include "WindowsFixture.h"

#include "app/MainForm.h"
#include "app/SearchForm.h"
#include "app/StartUp.h"
#include "components/SessionList.h"
#include "framework/Application.h"
#include "framework/controls/DBText.h"
#include "framework/controls/StyledLabel.h"
#include "framework/data/FieldText.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

using namespace brisvel;
using framework::Application;

namespace {

const QString ErrorCaption = QStringLiteral("Ошибка введения данных");
const QString ErrorText = QStringLiteral("Вы ввели данные, которые неподдерживает поле ");

// A friend's searched fields, in the window's text; an empty text is stored as null.
struct TFriend {
    QString Nick, Nick2, Nick3, Family, Imya, Otchestvo, WWW, email, ICQ, Telefone;
};

// In table order. Null fields: Nick2 of Ёжик, Nick3 and WWW of коля, Otchestvo of КОТ; ICQ and
// Nick are never null.
const std::vector<TFriend> Friends{
    {"Борис", "Боб", "Zed", "Иванов", "Борис", "Петрович", "www.boris.example", "boris@example.org", "111",
     "555-01"},
    {"коля", "Колян", "", "Петров", "Николай", "Ильич", "", "kolya@example.org", "222", "555-02"},
    {"Ёжик", "", "Ёж", "Сидоров", "Егор", "Ёлкин", "hedgehog.example", "ezhik@example.org", "333", "555-03"},
    {"КОТ", "Котя", "Кот", "Котов", "Баюн", "", "cats.example", "cat@example.org", "444", "555-04"},
};

std::string Table(const QString& text) {
    return *framework::UnicodeToTableText(text);
}

}  // namespace

class SearchFormTest : public QObject {
    Q_OBJECT

    TWindowsFixture windows_{"search_form_tests"};
    // Every message box is answered OK and kept; the application's own display is left in place.
    std::unique_ptr<TQuestionAnswerer> boxes_;

    // The four windows over the friends, the main window active on the friend at start, and the
    // search window opened by "Поиск".
    void StartWith(int start = 0) {
        // The application's own display stays: the window's boxes are the test's subject.
        windows_.CreateWindows(QStringLiteral("BASE"), false);
        boxes_ = std::make_unique<TQuestionAnswerer>(QMessageBox::Ok);
        QVERIFY(Form1->Table1.GetActive());
        for (const TFriend& one : Friends) {
            Form1->Table1.Append();
            Form1->Table1Nick.SetAsString(Table(one.Nick));
            Form1->Table1Nick2.SetAsString(Table(one.Nick2));
            Form1->Table1Nick3.SetAsString(Table(one.Nick3));
            Form1->Table1Family.SetAsString(Table(one.Family));
            Form1->Table1Imya.SetAsString(Table(one.Imya));
            Form1->Table1Otchestvo.SetAsString(Table(one.Otchestvo));
            Form1->Table1WWW.SetAsString(Table(one.WWW));
            Form1->Table1email.SetAsString(Table(one.email));
            Form1->Table1ICQ.SetAsString(Table(one.ICQ));
            Form1->Table1Telefone.SetAsString(Table(one.Telefone));
            Form1->Table1.Post();
        }
        Form1->Table1.First();
        Form1->Table1.MoveBy(start);
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->N12->trigger();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
    }

    // The nickname of the table's current friend, as the main window's details show it.
    static QString CurrentNick() {
        const QString shown = Form1->findChild<framework::TDBText*>(QStringLiteral("DBText5"))->text();
        if (shown != framework::FieldDisplayText(Form1->Table1Nick)) {
            return QStringLiteral("details show %1, the table is on %2")
                .arg(shown, framework::FieldDisplayText(Form1->Table1Nick));
        }
        return shown;
    }

    static void Choose(const QString& caption) {
        const int index = Form4->ComboBox1->findText(caption);
        QVERIFY2(index >= 0, qPrintable(caption));
        Form4->ComboBox1->setCurrentIndex(index);
    }

private Q_SLOTS:
    void init() {
        QVERIFY(windows_.Begin());
    }

    void cleanup() {
        boxes_.reset();
        windows_.End();
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");  // a label's text, the accessible name of the others

        QTest::newRow("StyledLabel2") << "StyledLabel2" << QRect(8, 1, 79, 15) << "Поле поиска";
        QTest::newRow("StyledLabel3") << "StyledLabel3" << QRect(165, 1, 130, 15) << "Значение для поиска";
        QTest::newRow("ComboBox1") << "ComboBox1" << QRect(8, 13, 158, 21) << "Поле поиска";
        QTest::newRow("StyledEdit1") << "StyledEdit1" << QRect(166, 13, 179, 21) << "Значение для поиска";
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        StartWith();

        auto* control = Form4->findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        QCOMPARE(control->geometry(), place);
        QCOMPARE(control->accessibleName(), text);
        if (auto* label = qobject_cast<framework::TStyledLabel*>(control)) {
            QCOMPARE(label->GetCaption(), text);
            QCOMPARE(label->GetFontColor(), QColor(0, 255, 0));
            QVERIFY(label->font().bold());
            // The lime text and, beside it, its light copy over the window's dark blue.
            const QImage drawn = label->grab().toImage();
            bool lime = false;
            bool light = false;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor pixel = drawn.pixelColor(x, y);
                    lime = lime || pixel == QColor(0, 255, 0);
                    light = light || (pixel.red() > 100 && pixel.blue() > 150);
                }
            }
            QVERIFY(lime);
            QVERIFY(light);
        }
    }

    // The ten fields to choose from, none chosen, and nothing to type until one is.
    void startsWithNoFieldChosen() {
        StartWith();
        QStringList captions;
        for (int index = 0; index < Form4->ComboBox1->count(); ++index) {
            captions << Form4->ComboBox1->itemText(index);
        }
        QCOMPARE(captions, QStringList({"Ник", "Второй Ник", "Третий Ник", "Фамилия", "Имя", "Отчество",
                                        "Домашняя страница", "Электронная почта", "Номер ICQ", "Номер телефона"}));
        QVERIFY(!Form4->ComboBox1->isEditable());
        QCOMPARE(Form4->ComboBox1->currentText(), QString());
        QVERIFY(!Form4->StyledEdit1->isEnabled());
        QCOMPARE(Form4->StyledEdit1->text(), QString());
        QVERIFY(boxes_->Asked().empty());
    }

    void search_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("start");   // the friend the table is on before
        QTest::addColumn<QString>("nick");  // and the one it is on after

        QTest::newRow("lower finds lower") << "Ник" << "ко" << 0 << "коля";
        QTest::newRow("capital finds lower") << "Ник" << "Ко" << 0 << "коля";
        QTest::newRow("upper finds lower") << "Ник" << "КО" << 0 << "коля";
        QTest::newRow("lower finds upper") << "Ник" << "кот" << 0 << "КОТ";
        QTest::newRow("ё finds Ё") << "Ник" << "ё" << 0 << "Ёжик";
        QTest::newRow("Ё finds Ё") << "Ник" << "ЁЖИ" << 0 << "Ёжик";
        QTest::newRow("trailing star") << "Ник" << "ко*" << 0 << "коля";
        QTest::newRow("whole value") << "Ник" << "Борис" << 3 << "Борис";
        QTest::newRow("found, then nothing") << "Ник" << "Борщ" << 3 << "Борис";
        QTest::newRow("nothing from the start") << "Ник" << "щи" << 2 << "Ёжик";
        QTest::newRow("longer than any value") << "Ник" << "коляколя" << 3 << "коля";
        QTest::newRow("Второй Ник") << "Второй Ник" << "кол" << 0 << "коля";
        QTest::newRow("Третий Ник") << "Третий Ник" << "z" << 3 << "Борис";
        QTest::newRow("Фамилия") << "Фамилия" << "петр" << 0 << "коля";
        QTest::newRow("Имя") << "Имя" << "НИК" << 0 << "коля";
        QTest::newRow("Отчество") << "Отчество" << "ёл" << 0 << "Ёжик";
        QTest::newRow("Домашняя страница") << "Домашняя страница" << "WWW.B" << 3 << "Борис";
        QTest::newRow("Электронная почта") << "Электронная почта" << "EZHIK@" << 0 << "Ёжик";
        QTest::newRow("Номер ICQ") << "Номер ICQ" << "44" << 0 << "КОТ";
        QTest::newRow("Номер телефона") << "Номер телефона" << "555-03" << 0 << "Ёжик";
    }

    // Typed key by key, each key a search from the first friend; the table and the main window's
    // details end on the first friend whose field begins with the text, or stay where they were.
    void search() {
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        QFETCH(int, start);
        QFETCH(QString, nick);
        StartWith(start);

        Choose(caption);
        QVERIFY(Form4->StyledEdit1->isEnabled());
        Type(Form4->StyledEdit1, typed);
        QCOMPARE(Form4->StyledEdit1->text(), typed);
        QCOMPARE(CurrentNick(), nick);
        QVERIFY(boxes_->Asked().empty());
    }

    // Each change searches from the first friend, not on from the one found.
    void everyChangeSearchesFromTheFirst() {
        StartWith();
        Choose(QStringLiteral("Ник"));
        Type(Form4->StyledEdit1, QStringLiteral("кот"));
        QCOMPARE(CurrentNick(), QStringLiteral("КОТ"));
        QTest::keyClick(Form4->StyledEdit1, Qt::Key_Backspace);
        QCOMPARE(CurrentNick(), QStringLiteral("коля"));
        // A program's change searches too.
        Form4->StyledEdit1->setText(QStringLiteral("бор"));
        QCOMPARE(CurrentNick(), QStringLiteral("Борис"));
    }

    void choosingAFieldEmptiesTheText_data() {
        QTest::addColumn<QString>("typed");    // in Ник first
        QTest::addColumn<QString>("caption");  // then chosen
        QTest::addColumn<QString>("nick");

        // The emptied text searches for the first friend with nothing in the new field.
        QTest::newRow("to a field with a null") << "кот" << "Третий Ник" << "коля";
        QTest::newRow("to a field without nulls") << "кот" << "Номер ICQ" << "КОТ";
        // Emptying an empty text searches for nothing.
        QTest::newRow("nothing typed") << "" << "Третий Ник" << "Борис";
    }

    void choosingAFieldEmptiesTheText() {
        QFETCH(QString, typed);
        QFETCH(QString, caption);
        QFETCH(QString, nick);
        StartWith();

        Choose(QStringLiteral("Ник"));
        Type(Form4->StyledEdit1, typed);
        Choose(caption);
        QCOMPARE(Form4->StyledEdit1->text(), QString());
        QVERIFY(Form4->StyledEdit1->isEnabled());
        QCOMPARE(CurrentNick(), nick);
        QVERIFY(boxes_->Asked().empty());
    }

    // Characters the table cannot hold are refused as they are typed.
    void refusesCharactersTheTableCannotHold() {
        StartWith();
        Choose(QStringLiteral("Ник"));
        Type(Form4->StyledEdit1, QStringLiteral("к中😀"));
        QCOMPARE(Form4->StyledEdit1->text(), QStringLiteral("к"));
        QCOMPARE(CurrentNick(), QStringLiteral("коля"));
        QVERIFY(boxes_->Asked().empty());
    }

    void handlerErrorsGoToMyException_data() {
        QTest::addColumn<QString>("text");        // set by the program
        QTest::addColumn<bool>("closeTable");     // before the text is set
        QTest::addColumn<int>("reports");

        QTest::newRow("Chinese") << "中文" << false << 1;
        QTest::newRow("emoji") << "к😀" << false << 1;
        // The emptied text searches again and fails again; the text is then empty already.
        QTest::newRow("closed table") << "к" << true << 2;
    }

    // An error of the search reaches the user as the chosen field refusing the text, and the
    // text is emptied.
    void handlerErrorsGoToMyException() {
        QFETCH(QString, text);
        QFETCH(bool, closeTable);
        QFETCH(int, reports);
        StartWith(2);
        Choose(QStringLiteral("Электронная почта"));
        if (closeTable) {
            Form1->Table1.Close();
        }

        Form4->StyledEdit1->setText(text);
        QCOMPARE(Form4->StyledEdit1->text(), QString());
        QCOMPARE(int(boxes_->Asked().size()), reports);
        for (const TAskedQuestion& box : boxes_->Asked()) {
            QCOMPARE(box.Text, ErrorText + QStringLiteral("Электронная почта"));
            QCOMPARE(box.Caption, ErrorCaption);
            QCOMPARE(box.Icon, QMessageBox::Critical);
            QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        if (!closeTable) {
            // The search for the empty text found no friend without an e-mail.
            QCOMPARE(CurrentNick(), QStringLiteral("Ёжик"));
        }
    }

    // After the search window was active, errors elsewhere keep the standard display with their
    // own message.
    void otherErrorsKeepTheirOwnMessage() {
        StartWith();
        Choose(QStringLiteral("Ник"));
        Type(Form4->StyledEdit1, QStringLiteral("ко"));
        QVERIFY(!Application->GetOnException());

        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->Table1.Close();
        Form1->N4->trigger();
        QCOMPARE(boxes_->Asked().size(), 1u);
        const TAskedQuestion& box = boxes_->Asked().front();
        QCOMPARE(box.Text, QStringLiteral("Cannot perform this operation on a closed dataset"));
        QCOMPARE(box.Caption, QStringLiteral("Brisvel"));
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QCOMPARE(Form4->StyledEdit1->text(), QStringLiteral("ко"));
    }

    // A text longer than the field is no error: the search compares as much of it as the field
    // holds (Nick: 25 characters).
    void textLongerThanTheField() {
        StartWith();
        const QString full(25, QChar(u'ж'));
        Form1->Table1.Append();
        Form1->Table1Nick.SetAsString(Table(full));
        Form1->Table1.Post();
        Form1->Table1.First();
        Choose(QStringLiteral("Ник"));

        Form4->StyledEdit1->setText(QString(300, QChar(u'Ж')));
        QCOMPARE(CurrentNick(), full);
        QVERIFY(boxes_->Asked().empty());
    }

    // A tool window of the main window: above it, not above other programs, never blocking it.
    void keptAboveTheMainWindow() {
        StartWith();
        QCOMPARE(Form4->windowType(), Qt::Tool);
        QVERIFY(!Form4->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(Form4->windowHandle() != nullptr);
        QCOMPARE(Form4->windowHandle()->transientParent(), Form1->windowHandle());
        QVERIFY(!Form4->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // Closed and opened again, the window still holds the field and the text, and opening it
    // searches nothing.
    void keepsItsStateBetweenShowings() {
        StartWith();
        Choose(QStringLiteral("Фамилия"));
        Type(Form4->StyledEdit1, QStringLiteral("пет"));
        QCOMPARE(CurrentNick(), QStringLiteral("коля"));
        Form4->Close();
        QVERIFY(!Form4->isVisible());
        Form1->Table1.Last();

        Form1->N12->trigger();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        QCOMPARE(Form4->ComboBox1->currentText(), QStringLiteral("Фамилия"));
        QCOMPARE(Form4->StyledEdit1->text(), QStringLiteral("пет"));
        QVERIFY(Form4->StyledEdit1->isEnabled());
        QCOMPARE(CurrentNick(), QStringLiteral("КОТ"));
        QCOMPARE(Form4->windowHandle()->transientParent(), Form1->windowHandle());
    }
};

// Each test makes its own application object.
int main(int argc, char** argv) {
    SearchFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SearchFormTest.moc"
