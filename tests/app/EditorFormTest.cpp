// The record editor over a real friends table in a temporary folder, opened through the main
// window's commands: its controls, the apply rules, the photo, the refused characters, and the
// table left browsing with the dialog empty after every way out.

#include "KeyTyping.h"

#include "WindowsFixture.h"

#include "app/EditorForm.h"
#include "app/MainForm.h"
#include "app/StartUp.h"
#include "components/SessionList.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/data/DateTime.h"
#include "framework/data/FieldText.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace brisvel;
using framework::Application;

namespace {

// A friend as the tests store and read it back, in table text.
struct TFriend {
    // All text is in table text, as the fields hold it; DR has the day.month.year form the field
    // takes, for example "05.11.2003".
    std::string Nick, Nick2, Nick3, Family, Imya, Otchestvo, DR, WWW, email, ICQ, Telefone, Opis;
    // The raw picture bytes, kept in a std::string so that zero bytes survive; the tests compare
    // them with == .
    std::string Foto;
};

// A 40 by 20 PNG of one colour, built in memory: green for the stored friend, red for the
// replacement, blue for the start of the huge file.
QByteArray PngBytes(QColor colour) {
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer must be open for writing before save() can put the PNG into bytes.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The length comes from size(), so embedded zero bytes are copied too; building from constData()
// alone would stop at the first zero.
std::string Bytes(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The stored form of a text, so expected values match what the table holds.
std::string Table(const QString& text) {
    return *framework::UnicodeToTableText(text);
}

// Chooses this file in the editor's open dialog as soon as the dialog is up (or cancels it
// when the name is empty).
class TFileChooser {
public:
    // It polls because the open dialog is modal: the click that shows it returns only when the
    // dialog closes, so the chooser must act from inside that loop.
    explicit TFileChooser(QString fileName) : fileName_(std::move(fileName)) {
        constexpr int PollMs = 5;  // often enough that a test does not wait
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Ticks that come before the dialog is up do nothing.
            if (dialog == nullptr) {
                return;
            }
            // Stopped before acting, so each chooser handles one dialog only.
            timer_.stop();
            if (fileName_.isEmpty()) {
                // An empty name rejects the dialog, as the user's Cancel would.
                dialog->reject();
            } else {
                // Typed into the name box, as the user would.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name != nullptr);
                name->setText(fileName_);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        // Polls every 5 ms, started at construction, so the chooser must exist before the click
        // that opens the dialog.
        timer_.start(PollMs);
    }

private:
    QString fileName_;
    // Owned by the chooser: when the chooser goes out of scope the timer goes with it and cannot
    // act on a later dialog.
    QTimer timer_;
};

}  // namespace

class EditorFormTest : public QObject {
    Q_OBJECT

    TWindowsFixture windows_{"editor_form_tests"};
    // Counts the editor's beeps through the Beep hook set in StartWith; init() sets it back to
    // zero for each test.
    int beeps_ = 0;

    void StartWith(const std::vector<TFriend>& friends) {
        windows_.CreateWindows();
        QVERIFY(Form1->Table1.GetActive());
        // Replaced before any step, so each beep the editor makes is counted in beeps_.
        Form2->Beep = [this] { ++beeps_; };
        for (const TFriend& one : friends) {
            Form1->Table1.Append();
            Form1->Table1Nick.SetAsString(one.Nick);
            Form1->Table1Nick2.SetAsString(one.Nick2);
            Form1->Table1Nick3.SetAsString(one.Nick3);
            Form1->Table1Family.SetAsString(one.Family);
            Form1->Table1Imya.SetAsString(one.Imya);
            Form1->Table1Otchestvo.SetAsString(one.Otchestvo);
            Form1->Table1DR.SetAsString(one.DR);
            Form1->Table1Foto.SetAsString(one.Foto);
            Form1->Table1WWW.SetAsString(one.WWW);
            Form1->Table1email.SetAsString(one.email);
            Form1->Table1ICQ.SetAsString(one.ICQ);
            Form1->Table1Telefone.SetAsString(one.Telefone);
            Form1->Table1Opis.SetAsString(one.Opis);
            Form1->Table1.Post();
        }
        // Back to the first record, so editing acts on the first friend stored.
        Form1->Table1.First();
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    // Reads every record from the first to the end and leaves the table at EOF; the values follow
    // TFriend's member order, with Foto last.
    std::vector<TFriend> Friends() {
        std::vector<TFriend> friends;
        for (Form1->Table1.First(); !Form1->Table1.GetEOF(); Form1->Table1.Next()) {
            friends.push_back({Form1->Table1Nick.GetAsString(), Form1->Table1Nick2.GetAsString(),
                               Form1->Table1Nick3.GetAsString(), Form1->Table1Family.GetAsString(),
                               Form1->Table1Imya.GetAsString(), Form1->Table1Otchestvo.GetAsString(),
                               Form1->Table1DR.GetAsString(), Form1->Table1WWW.GetAsString(),
                               Form1->Table1email.GetAsString(), Form1->Table1ICQ.GetAsString(),
                               Form1->Table1Telefone.GetAsString(), Form1->Table1Opis.GetAsString(),
                               Form1->Table1Foto.GetAsString()});
        }
        return friends;
    }

    // Runs the main window's command ("N4" or "N5") and the body while the editor is up; closes
    // the editor afterwards when the body left it open.
    void WhileShown(const char* item, const std::function<void()>& body) {
        // Set when the body has run; checked after the trigger, so a body that never ran fails the
        // test.
        bool ran = false;
        // Runs on the first turn of the editor's modal loop, which the trigger below starts.
        QTimer::singleShot(0, [&] {
            ran = true;
            // The editor must be the active modal window when the body starts.
            QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(Form2));
            body();
            // Closed only when the body left it open, so bodies that apply or cancel are not
            // closed twice.
            if (Form2->isVisible()) {
                Form2->Close();
            }
        });
        Form1->findChild<QAction*>(QLatin1StringView(item))->trigger();
        QVERIFY(ran);
    }

    // After every way out: browsing, and the dialog as empty as it first came up.
    void VerifyClosedEmpty() {
        QCOMPARE(Form1->Table1.GetState(), framework::dsBrowse);
        QVERIFY(!Form2->isVisible());
        // Only line edits placed directly on the editor are checked; ones nested deeper in other
        // widgets are skipped.
        for (QLineEdit* edit : Form2->findChildren<QLineEdit*>()) {
            if (edit->parent() == Form2) {
                QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
            }
        }
        // No day, month or year chosen.
        for (QComboBox* list : {Form2->Date1, Form2->Date2, Form2->Date3}) {
            QCOMPARE(list->currentText(), QString());
        }
        QVERIFY(Form2->Opis->toPlainText().isEmpty());
        // The no-photo caption is back.
        QCOMPARE(Form2->Label3->text(), QStringLiteral("Фото не выбрано"));
        QVERIFY(Form2->Image1->pixmap().isNull());
        // No photo bytes are kept for the next opening.
        QVERIFY(Form2->GetPhoto().isEmpty());
    }

    // Writes a file under the fixture's folder; qFatal ends the whole run if it cannot, since the
    // photo tests need the file.
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = windows_.RootFile(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            qFatal("cannot write the test file");
        }
        return path;
    }

    // A friend with every field, values of 21 to 25 characters and a photo; in table text.
    TFriend Full() {
        TFriend full{"Кот-Баюн двадцать пять з", "Второй", "Третий ник двадцать пять", "Котов", "Баюн", "Котович",
                     "05.11.2003", "cats.example", "cat@example.org", "12345", "555-0100", "Мурлычет", {}};
        // Only the fields holding Cyrillic text are converted to table text; the others are stored
        // as written.
        for (std::string* text : {&full.Nick, &full.Nick2, &full.Nick3, &full.Family, &full.Imya, &full.Otchestvo,
                                  &full.Opis}) {
            *text = Table(QString::fromStdString(*text));
        }
        // The stored photo is green; the photo tests tell it from the red replacement by these
        // bytes.
        full.Foto = Bytes(PngBytes(Qt::green));
        return full;
    }

private Q_SLOTS:
    void init() {
        QVERIFY(windows_.Begin());
        beeps_ = 0;
    }

    void cleanup() {
        // The tests that expect no errors check Handled themselves.
        windows_.End();
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");   // a button's caption or a label's text
        QTest::addColumn<int>("maxLength");  // an edit's
        QTest::addColumn<bool>("red");

        // Nick, Nick3 and the other edits take 25 characters, Nick2 and telefon 20; rows for
        // non-edits carry 0, which is not checked.
        QTest::newRow("Nick") << "Nick" << QRect(8, 16, 121, 21) << "" << 25 << true;
        QTest::newRow("Nick2") << "Nick2" << QRect(136, 16, 121, 21) << "" << 20 << true;
        QTest::newRow("Nick3") << "Nick3" << QRect(264, 16, 121, 21) << "" << 25 << true;
        QTest::newRow("Family") << "Family" << QRect(8, 56, 121, 21) << "" << 25 << false;
        QTest::newRow("Name") << "Name" << QRect(136, 56, 121, 21) << "" << 25 << false;
        QTest::newRow("Otchestvo") << "Otchestvo" << QRect(264, 56, 121, 21) << "" << 25 << false;
        QTest::newRow("Site") << "Site" << QRect(8, 136, 121, 21) << "" << 25 << false;
        QTest::newRow("email") << "email" << QRect(8, 176, 121, 21) << "" << 25 << true;
        QTest::newRow("ICQ") << "ICQ" << QRect(8, 216, 121, 21) << "" << 25 << false;
        QTest::newRow("telefon") << "telefon" << QRect(8, 256, 121, 21) << "" << 20 << false;
        // The date lists are checked for their settings and their empty choice, not for a length.
        QTest::newRow("Date1") << "Date1" << QRect(8, 96, 41, 21) << "" << 0 << true;
        QTest::newRow("Date2") << "Date2" << QRect(48, 96, 41, 21) << "" << 0 << true;
        QTest::newRow("Date3") << "Date3" << QRect(88, 96, 57, 21) << "" << 0 << true;
        QTest::newRow("StyledButton1") << "StyledButton1" << QRect(152, 96, 81, 25) << "Открыть фото" << 0 << true;
        QTest::newRow("StyledButton2") << "StyledButton2" << QRect(304, 96, 81, 25) << "Очистить фото" << 0 << true;
        QTest::newRow("Button1") << "Button1" << QRect(216, 424, 81, 25) << "Применить" << 0 << true;
        QTest::newRow("StyledButton3") << "StyledButton3" << QRect(304, 424, 75, 25) << "Отмена" << 0 << true;
        QTest::newRow("Image1") << "Image1" << QRect(152, 128, 233, 153) << "" << 0 << false;
        QTest::newRow("Opis") << "Opis" << QRect(8, 296, 377, 113) << "" << 0 << false;
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        QFETCH(bool, red);
        StartWith({});

        // Every row also checks the window's client size and colour.
        QCOMPARE(Form2->GetClientSize(), QSize(390, 456));
        QCOMPARE(Form2->GetColor(), QColor(6, 7, 101));
        auto* control = Form2->findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        QCOMPARE(control->geometry(), place);
        // Every control except a button must have an accessible name; buttons are known by their
        // caption.
        QVERIFY(!control->accessibleName().isEmpty() || qobject_cast<QPushButton*>(control) != nullptr);
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(Qt::red));
        }
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            QCOMPARE(edit->maxLength(), maxLength);
            // Every edit has the same blue background.
            QCOMPARE(edit->palette().color(QPalette::Base), QColor(26, 66, 255));
            // red true demands red text; false demands any colour but red.
            QCOMPARE(edit->palette().color(QPalette::Text) == QColor(Qt::red), red);
        }
        if (auto* list = qobject_cast<QComboBox*>(control)) {
            QVERIFY(!list->isEditable());
            // A list shows up to twelve items at once.
            QCOMPARE(list->maxVisibleItems(), 12);
            QCOMPARE(list->currentText(), QString());
            QCOMPARE(list->palette().color(QPalette::Text), QColor(Qt::red));
        }
    }

    void dateLists() {
        StartWith({});
        const auto items = [](QComboBox* list) {
            QStringList texts;
            for (int index = 0; index < list->count(); ++index) {
                texts << list->itemText(index);
            }
            return texts;
        };
        // Days 01 to 31, two digits each.
        QCOMPARE(items(Form2->Date1).size(), 31);
        QCOMPARE(items(Form2->Date1).first(), QStringLiteral("01"));
        QCOMPARE(items(Form2->Date1).last(), QStringLiteral("31"));
        QCOMPARE(items(Form2->Date2).size(), 12);
        QCOMPARE(items(Form2->Date2).first(), QStringLiteral("01"));
        const int thisYear = framework::DecodeDate(framework::Date()).Year;
        const QStringList years = items(Form2->Date3);
        // The years run from 1900 to the current year inclusive: in 2026 that is 127 entries.
        QCOMPARE(years.size(), thisYear - 1900 + 1);
        QCOMPARE(years.first(), QStringLiteral("1900"));
        QCOMPARE(years.last(), QString::number(thisYear));
        QCOMPARE(Form2->Label3->text(), QStringLiteral("Фото не выбрано"));
        QCOMPARE(Form2->OpenDialog1->windowTitle(), QStringLiteral("Выберите фото"));
        // The first filter admits both PNG and BMP files.
        QVERIFY(Form2->OpenDialog1->nameFilters().first().contains(QStringLiteral("*.png")));
        QVERIFY(Form2->OpenDialog1->nameFilters().first().contains(QStringLiteral("*.bmp")));

        // Tab walks the dialog row by row.
        QStringList order;
        // Walks the focus chain from Nick, keeping controls placed directly on the editor that
        // take Tab focus.
        QWidget* control = Form2->Nick;
        do {
            if (control->parentWidget() == Form2 && control->focusPolicy() & Qt::TabFocus) {
                order << control->objectName();
            }
            control = control->nextInFocusChain();
        } while (control != Form2->Nick && order.size() < 40);
        QCOMPARE(order, (QStringList{"Nick", "Nick2", "Nick3", "Family", "Name", "Otchestvo", "Date1",
                                                "Date2", "Date3", "StyledButton1", "StyledButton2", "Site", "email",
                                                "ICQ", "telefon", "Opis", "Button1", "StyledButton3"}));
    }

    // Both required fields empty: two beeps, the focus in Nick, the defaults in the lists,
    // nothing written; then filled, the new friend is posted with the default date and nulls.
    void addRequiredAndDefaults() {
        StartWith({});
        WhileShown("N4", [&] {
            // Called directly with both required fields empty: nothing is written and the dialog
            // stays.
            Form2->Button1Click();
            // One beep for each empty required field, Nick and email.
            QCOMPARE(beeps_, 2);
            QCOMPARE(Form2->focusWidget(), static_cast<QWidget*>(Form2->Nick));
            // The default birthday, 22.03.1984, appears in the lists after this apply.
            QCOMPARE(Form2->Date1->currentText(), QStringLiteral("22"));
            QCOMPARE(Form2->Date2->currentText(), QStringLiteral("03"));
            QCOMPARE(Form2->Date3->currentText(), QStringLiteral("1984"));
            QVERIFY(Form2->isVisible());
            // The new record's Nick is still null: nothing was written to it.
            QVERIFY(Form1->Table1Nick.IsNull());

            Form2->Nick->setText(QStringLiteral("Кот"));
            Form2->Button1Click();
            // Only email is missing now: one more beep, three in all, and the focus moves to
            // email.
            QCOMPARE(beeps_, 3);
            QCOMPARE(Form2->focusWidget(), static_cast<QWidget*>(Form2->email));
            QVERIFY(Form2->isVisible());

            Form2->email->setText(QStringLiteral("cat@example.org"));
            // Spaces only: the stored Family is null, as checked below.
            Form2->Family->setText(QStringLiteral("   "));
            Form2->Opis->setPlainText(QStringLiteral("Строка"));
            // Both required fields are filled now, so this apply posts the friend and closes the
            // dialog.
            Form2->Button1Click();
        });
        VerifyClosedEmpty();
        const std::vector<TFriend> friends = Friends();
        QCOMPARE(friends.size(), 1u);
        QCOMPARE(friends[0].Nick, Table(QStringLiteral("Кот")));
        QCOMPARE(friends[0].email, "cat@example.org");
        // The date comes from the default lists, since none was chosen.
        QCOMPARE(friends[0].DR, "22.03.1984");
        QVERIFY(Form1->Table1Family.IsNull());
        QVERIFY(Form1->Table1Nick2.IsNull());
        QVERIFY(Form1->Table1Foto.IsNull());
        QCOMPARE(friends[0].Opis, Table(QStringLiteral("Строка")));
        QVERIFY(windows_.Handled.empty());
    }

    // An edit applied untouched keeps every value: the birthday, values of 21 to 25 characters
    // and the photo's bytes; only the changed phone changes.
    void editKeepsValues() {
        const TFriend stored = Full();
        StartWith({stored});
        WhileShown("N5", [&] {
            // The stored table text shows converted back to Unicode.
            QCOMPARE(Form2->Nick->text(), framework::TableTextToUnicode(stored.Nick));
            QCOMPARE(Form2->Date1->currentText(), QStringLiteral("05"));
            QCOMPARE(Form2->Date2->currentText(), QStringLiteral("11"));
            QCOMPARE(Form2->Date3->currentText(), QStringLiteral("2003"));
            QCOMPARE(Form2->Label3->text(), QStringLiteral("Фото выбрано!"));
            QVERIFY(!Form2->Image1->pixmap().isNull());
            // Only the phone changes; every other field must come back exactly as stored.
            Form2->telefon->setText(QStringLiteral("555-0199"));
            Form2->Button1Click();
        });
        VerifyClosedEmpty();
        TFriend expected = stored;
        expected.Telefone = "555-0199";
        const std::vector<TFriend> friends = Friends();
        QCOMPARE(friends.size(), 1u);
        QCOMPARE(friends[0].Nick, expected.Nick);
        QCOMPARE(friends[0].Nick3, expected.Nick3);
        QCOMPARE(friends[0].DR, expected.DR);
        QCOMPARE(friends[0].Telefone, expected.Telefone);
        QCOMPARE(friends[0].Opis, expected.Opis);
        // The photo's bytes come back unchanged after the edit.
        QVERIFY(friends[0].Foto == expected.Foto);
        QVERIFY(windows_.Handled.empty());
    }

    // "Применить" writes the fields in their fixed order, the photo between the date and WWW.
    void orderOfWrites() {
        StartWith({Full()});
        std::vector<std::string> written;
        // All thirteen fields the editor writes.
        framework::TField* fields[] = {&Form1->Table1Nick, &Form1->Table1Nick2, &Form1->Table1Nick3,
                                       &Form1->Table1Family, &Form1->Table1Imya, &Form1->Table1Otchestvo,
                                       &Form1->Table1DR, &Form1->Table1Foto, &Form1->Table1WWW,
                                       &Form1->Table1email, &Form1->Table1ICQ, &Form1->Table1Telefone,
                                       &Form1->Table1Opis};
        for (framework::TField* field : fields) {
            // Each change is recorded under the field's name; Table1email's name is "e-mail".
            field->OnChange = [&written](framework::TField& changed) { written.push_back(changed.GetFieldName()); };
        }
        WhileShown("N5", [&] { Form2->Button1Click(); });
        for (framework::TField* field : fields) {
            // The hooks are removed before the comparison, so no later write is recorded.
            field->OnChange = nullptr;
        }
        QCOMPARE(written, (std::vector<std::string>{"Nick", "Nick2", "Nick3", "Family", "Imya", "Otchestvo", "DR",
                                                    "Foto", "WWW", "e-mail", "ICQ", "Telefone", "Opis"}));
    }

    // A friend without a birthday comes up with empty lists; choosing only a year keeps the
    // default day and month.
    void editWithoutBirthday() {
        TFriend stored = Full();
        stored.DR.clear();
        StartWith({stored});
        WhileShown("N5", [&] {
            // No day is chosen when the stored date is empty.
            QCOMPARE(Form2->Date1->currentText(), QString());
            // Only the year is chosen; day and month stay empty until the apply fills them.
            Form2->Date3->setCurrentText(QStringLiteral("2010"));
            Form2->Button1Click();
        });
        // The default day and month, 22 and 03, combined with the chosen year 2010.
        QCOMPARE(Friends()[0].DR, "22.03.2010");
    }

    // An impossible date is refused with the conversion error; the dialog stays open, and
    // cancelling then leaves the stored friend as it was.
    void impossibleDate() {
        const TFriend stored = Full();
        StartWith({stored});
        WhileShown("N5", [&] {
            // 31 February does not exist in any year; 1984 has 29 days in February.
            Form2->Date1->setCurrentText(QStringLiteral("31"));
            Form2->Date2->setCurrentText(QStringLiteral("02"));
            Form2->Date3->setCurrentText(QStringLiteral("1984"));
            Form2->Nick->setText(QStringLiteral("Другой"));
            // Clicked through the button rather than called directly, and the conversion error
            // then appears in the fixture's Handled list.
            QTest::mouseClick(Form2->Button1, Qt::LeftButton);
            QCOMPARE(windows_.Handled, (std::vector<std::string>{"'31.02.1984' is not a valid date"}));
            QVERIFY(Form2->isVisible());
            // The record is still being edited, so the cancel below can discard the changed nick.
            QCOMPARE(Form1->Table1.GetState(), framework::dsEdit);
            QTest::mouseClick(Form2->StyledButton3, Qt::LeftButton);
        });
        VerifyClosedEmpty();
        QCOMPARE(Friends()[0].Nick, stored.Nick);
    }

    // A post that fails is shown; the dialog stays open with what was typed.
    void postError() {
        StartWith({});
        // Every post throws, so the apply can never store the friend.
        Form1->Table1.BeforePost = [](framework::TDataSet&) { throw framework::Exception("refused"); };
        WhileShown("N4", [&] {
            Form2->Nick->setText(QStringLiteral("Кот"));
            Form2->email->setText(QStringLiteral("cat@example.org"));
            QTest::mouseClick(Form2->Button1, Qt::LeftButton);
            QCOMPARE(windows_.Handled, (std::vector<std::string>{"refused"}));
            QVERIFY(Form2->isVisible());
            QCOMPARE(Form2->Nick->text(), QStringLiteral("Кот"));
            // The new record is still being inserted, not posted.
            QCOMPARE(Form1->Table1.GetState(), framework::dsInsert);
        });
        // The hook is cleared once the dialog has closed and the insert was discarded.
        Form1->Table1.BeforePost = nullptr;
        VerifyClosedEmpty();
        // Nothing was stored.
        QVERIFY(Friends().empty());
    }

    void photo_data() {
        QTest::addColumn<QString>("action");  // what is done to the stored green photo
        QTest::addColumn<bool>("apply");
        QTest::addColumn<QString>("result");  // the stored photo afterwards: green, red or null

        // Each row names what is done to the stored green photo, whether the change is applied or
        // cancelled, and which photo is stored afterwards.
        QTest::newRow("kept") << "" << true << "green";
        QTest::newRow("cleared") << "clear" << true << "null";
        QTest::newRow("cleared then cancelled") << "clear" << false << "green";
        QTest::newRow("replaced") << "open red" << true << "red";
        QTest::newRow("open cancelled") << "open cancel" << true << "green";
        QTest::newRow("not a picture") << "open text" << true << "green";
        // 16 MiB of zero bytes follow a valid PNG, so the file is over 16 MB yet still starts as a
        // picture.
        QTest::newRow("over 16 MB") << "open huge" << true << "green";
    }

    // Photos travel as bytes in memory: nothing is left in the temporary folder.
    void photo() {
        QFETCH(QString, action);
        QFETCH(bool, apply);
        QFETCH(QString, result);
        const TFriend stored = Full();
        StartWith({stored});
        const QByteArray red = PngBytes(Qt::red);
        const QString redFile = WriteFile(QStringLiteral("red.png"), red);
        // Named .png but holding text, so the name alone must not get it accepted.
        const QString textFile = WriteFile(QStringLiteral("note.png"), "not a picture");
        QByteArray huge = PngBytes(Qt::blue);
        huge.append(QByteArray(16 * 1024 * 1024, '\0'));
        const QString hugeFile = WriteFile(QStringLiteral("huge.png"), huge);
        // A temporary folder of this test's own: other tests running beside it come and go in the
        // shared one.
        const QString temp = windows_.RootFile(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        // The caller's TMPDIR is saved; isNull tells an unset variable from an empty one, so the
        // guard restores exactly what was there.
        const QByteArray sharedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.toLocal8Bit());
        // Runs on every exit from the test, including a check that fails and returns early.
        const auto restoreTemp = qScopeGuard([&] {
            if (sharedTemp.isNull()) {
                qunsetenv("TMPDIR");
            } else {
                qputenv("TMPDIR", sharedTemp);
            }
        });

        WhileShown("N5", [&] {
            if (action == "clear") {
                QTest::mouseClick(Form2->StyledButton2, Qt::LeftButton);
                // Clearing empties the field at once while the record is still being edited;
                // cancelling then brings back the green photo, as the row "cleared then cancelled"
                // expects.
                QVERIFY(Form1->Table1Foto.IsNull());
                QCOMPARE(Form2->Label3->text(), QStringLiteral("Фото не выбрано"));
            } else if (action.startsWith("open")) {
                // Any other "open" action gives an empty name, and the chooser cancels the dialog.
                const QString choice = action == "open red"    ? redFile
                                       : action == "open text" ? textFile
                                       : action == "open huge" ? hugeFile
                                                               : QString();
                // Exists only for this block: it must be polling before the click that opens the
                // dialog.
                TFileChooser chooser(choice);
                QTest::mouseClick(Form2->StyledButton1, Qt::LeftButton);
                const bool refused = action == "open text" || action == "open huge";
                // A refused file gives exactly one error; a good file or a cancel gives none.
                QCOMPARE(windows_.Handled.size(), refused ? 1u : 0u);
                // The photo caption still shows one: the new photo, or the stored green one kept
                // after a refusal or a cancel.
                QCOMPARE(Form2->Label3->text(), QStringLiteral("Фото выбрано!"));
            }
            if (apply) {
                QTest::mouseClick(Form2->Button1, Qt::LeftButton);
            } else {
                QTest::mouseClick(Form2->StyledButton3, Qt::LeftButton);
            }
        });
        VerifyClosedEmpty();
        // The one stored friend's photo after the dialog has closed.
        const std::string foto = Friends()[0].Foto;
        if (result == "green") {
            QVERIFY(foto == stored.Foto);
        } else if (result == "red") {
            QVERIFY(foto == Bytes(red));
        } else {
            // A cleared photo reads back as an empty string.
            QVERIFY(foto.empty());
        }
        // Nothing is left in the test's temporary folder, hidden files included.
        QVERIFY(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // A new friend's photo comes from the chosen file, byte for byte.
    void addPhoto() {
        StartWith({});
        const QByteArray red = PngBytes(Qt::red);
        const QString redFile = WriteFile(QStringLiteral("red.png"), red);
        WhileShown("N4", [&] {
            Form2->Nick->setText(QStringLiteral("Кот"));
            Form2->email->setText(QStringLiteral("cat@example.org"));
            // Must be created before the photo button, whose dialog blocks until the chooser acts.
            TFileChooser chooser(redFile);
            Form2->StyledButton1Click();
            QCOMPARE(Form2->Label3->text(), QStringLiteral("Фото выбрано!"));
            Form2->Button1Click();
        });
        // The stored photo is exactly the file's bytes.
        QVERIFY(Friends()[0].Foto == Bytes(red));
    }

    // Typing: characters the code page lacks are refused where typed, typing stops at the
    // field's length, and the memo keeps to its hundred characters.
    void typing() {
        StartWith({});
        WhileShown("N4", [&] {
            // Four characters typed, two kept: the two the code page lacks are dropped where
            // typed.
            Type(Form2->Nick, QStringLiteral("Ёж中ā"));
            QCOMPARE(Form2->Nick->text(), QStringLiteral("Ёж"));
            QTest::keyClicks(Form2->email, QString(30, QLatin1Char('a')));
            // Thirty typed, twenty-five kept: the edit's maximum length.
            QCOMPARE(Form2->email->text(), QString(25, QLatin1Char('a')));
            Type(Form2->Opis, QString(150, QChar(0x0436)));
            // 150 typed, 100 kept.
            QCOMPARE(Form2->Opis->toPlainText(), QString(100, QChar(0x0436)));
            Form2->Opis->setPlainText(QStringLiteral("Ж"));
            Type(Form2->Opis, QStringLiteral("中"));
            // The memo refuses characters outside the code page too.
            QCOMPARE(Form2->Opis->toPlainText(), QStringLiteral("Ж"));
            Form2->Button1Click();
        });
        const std::vector<TFriend> friends = Friends();
        QCOMPARE(friends.size(), 1u);
        QCOMPARE(friends[0].Nick, Table(QStringLiteral("Ёж")));
        QCOMPARE(friends[0].Opis, Table(QStringLiteral("Ж")));
    }

    // A stored photo no reader decodes keeps the editor from opening, with nothing filled in.
    void undecodableStoredPhoto() {
        TFriend stored = Full();
        stored.Foto = "not a picture";
        StartWith({stored});
        // Triggered directly rather than through WhileShown, because the editor never comes up.
        Form1->findChild<QAction*>(QStringLiteral("N5"))->trigger();
        QCOMPARE(windows_.Handled, (std::vector<std::string>{"Bitmap image is not valid"}));
        QVERIFY(!Form2->isVisible());
        QVERIFY(Form2->Nick->text().isEmpty());
        // Returns the table to browsing, whatever state the failed opening left it in.
        Form1->Table1.Cancel();
    }

    // The close box discards an unposted new friend like "Отмена".
    void closeBoxDiscards() {
        StartWith({});
        WhileShown("N4", [&] {
            Form2->Nick->setText(QStringLiteral("Кот"));
            Form2->email->setText(QStringLiteral("cat@example.org"));
            // The close box's path: the unposted new friend must be discarded, as "Отмена" does.
            Form2->Close();
        });
        VerifyClosedEmpty();
        QVERIFY(Friends().empty());
    }
};

// Runs every private slot of the test object; a non-zero result means a check failed.
int main(int argc, char** argv) {
    EditorFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EditorFormTest.moc"
