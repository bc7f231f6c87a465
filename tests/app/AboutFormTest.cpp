// The about window over the four windows and a real friends table: its controls with their
// places, texts, fonts and colours; the links and what they open; the hover colouring of the
// links; opening it from the main window and closing it.

#include "MouseMoves.h"
#include "WindowsFixture.h"

#include "app/AboutForm.h"
#include "app/MainForm.h"
#include "app/StartUp.h"
#include "components/SessionList.h"
#include "framework/Application.h"
#include "framework/controls/ClickableLabel.h"
#include "tests/app/UrlRecorder.h"

#include <QAccessible>
#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

using namespace brisvel;
using framework::Application;
using framework::TClickableLabel;

namespace {

// The two colours the links switch between: every link rests red and turns lime under the mouse,
// and lime is also the window's own font colour (see window()).
const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);
// Only these schemes are sent to the recorder in links(); the link URLs use mailto and https, and
// http is sent there too so a plain http URL would reach the recorder as well.
const QStringList RecordedSchemes = {"mailto", "http", "https"};
// The object names of the four labels the controls table marks as links; the hover tests walk them
// in this order, so the mouse ends over Label7.
const char* const Links[] = {"Label2", "Label4", "Label5", "Label7"};

// Looks up a child of the about window by object name and type, giving null when there is none;
// Form3 must already exist, so it is only usable once init() has built the windows.
template <typename TWidget = QWidget>
TWidget* Find(const QString& name) {
    return Form3->findChild<TWidget*>(name);
}

// Takes the text colour from the widget's palette at its own foreground role, so a label and a
// button are read the same way; the name must exist, as Find's result is used unchecked.
QColor ColourOf(const QString& name) {
    QWidget* widget = Find(name);
    return widget->palette().color(widget->foregroundRole());
}

}  // namespace

// Every test slot runs on windows that init() builds anew and cleanup() tears down; the fixture
// windows_ lives across all of them.
class AboutFormTest : public QObject {
    Q_OBJECT

    TWindowsFixture windows_{"about_form_tests"};

private Q_SLOTS:
    // The four windows over a new friends table holding one friend, the main window shown.
    void init() {
        // A failed Begin stops init here, so the windows are never built on a half-prepared
        // fixture.
        QVERIFY(windows_.Begin());
        windows_.CreateWindows();
        // The table must be open before the friend below is appended, so a failed opening shows up
        // here rather than as a later error.
        QVERIFY(Form1->Table1.GetActive());
        Form1->Table1.Append();
        Form1->Table1Nick.SetAsString("one");
        Form1->Table1.Post();
        Form1->Show();
        // The main window must be active before the tests run, because the F1 key in openAndClose
        // goes to the active window.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    void cleanup() {
        // The windows go away first, so any errors they raise while closing are also in Handled
        // when it is checked below.
        windows_.End();
        // Any error the fixture collected fails the test and the first one becomes the message;
        // front() is only reached when the list is not empty.
        QVERIFY2(windows_.Handled.empty(), windows_.Handled.empty() ? "" : windows_.Handled.front().c_str());
        // Emptied so that this test's errors do not fail the next test's check.
        windows_.Handled.clear();
    }

    void window() {
        QCOMPARE(Form3->GetCaption(), QStringLiteral("О программе Brisvel 1.1"));
        QCOMPARE(Form3->GetBorderStyle(), framework::bsDialog);
        // Both the client size and the widget size must be 392 by 205, so the window gets no extra
        // frame area around its contents.
        QCOMPARE(Form3->GetClientSize(), QSize(392, 205));
        QCOMPARE(Form3->size(), QSize(392, 205));
        QCOMPARE(Form3->GetPosition(), framework::poScreenCenter);
        QCOMPARE(Form3->GetColor(), QColor(6, 7, 101));
        QCOMPARE(Form3->GetFontColor(), Lime);
        QCOMPARE(Form3->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(Form3->font().pointSize(), 8);
        QVERIFY(!Form3->font().bold());
        // The dialog starts hidden and only appears when the main window opens it (see
        // openAndClose).
        QVERIFY(!Form3->isVisible());

        auto* logo = Find<QLabel>("Image1");
        QCOMPARE(logo->geometry(), QRect(0, 0, 185, 113));
        QVERIFY(logo->hasScaledContents());
        QVERIFY(!logo->pixmap().isNull());
        // Compared as images, so the logo must show the same pixels as the main window's logo
        // picture, not merely some picture.
        QCOMPARE(logo->pixmap().toImage(), Form1->GetLogoPicture().toImage());
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        // An empty size: the control takes the size its text needs; only its place is fixed.
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");  // empty: the window's own
        QTest::addColumn<int>("points");      // 0: the window's own
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("link");

        // Only the link labels whose font differs from the window's name a family here; every
        // other row leaves it empty.
        const QString comic = QStringLiteral("Comic Sans MS");
        const QString sans = QStringLiteral("MS Sans Serif");
        // Six lines of text in a fixed 196 by 78 box: controls() measures the whole block in the
        // label's font and fails if any line sticks out.
        QTest::newRow("Label1") << "Label1" << QRect(192, 8, 196, 78)
                                << "Данный программный продукт\n"
                                   "предназначен для более комфортного\n"
                                   "ведения базы данных\n"
                                   "о друзьях в сети Интернет.\n"
                                   "Подробнее о программе\n"
                                   "и обновление можно найти по адресу:"
                                << QString() << 0 << false << Lime << false;
        QTest::newRow("Label2") << "Label2" << QRect(192, 88, 184, 19) << "https://brisvel.org" << comic << 10
                                << true << Red << true;
        // QRect(8, 120, 0, 0) is empty, so controls() checks only the point (8, 120) and the label
        // takes whatever size its text needs.
        QTest::newRow("Label3") << "Label3" << QRect(8, 120, 0, 0) << "Разработчики:" << QString() << 0 << false
                                << Lime << false;
        QTest::newRow("Label4") << "Label4" << QRect(8, 136, 0, 0) << "Korvalen (korvalen@brisvel.org)" << QString()
                                << 0 << true << Red << true;
        QTest::newRow("Label5") << "Label5" << QRect(8, 152, 0, 0) << "Tamrod (tamrod@brisvel.org)" << QString() << 0
                                << true << Red << true;
        QTest::newRow("Label6") << "Label6" << QRect(8, 184, 0, 0) << "Особые благодарности:" << QString() << 0
                                << false << Lime << false;
        QTest::newRow("Label7") << "Label7" << QRect(136, 182, 0, 0) << "Зеларину" << sans << 10 << true << Red
                                << true;
        QTest::newRow("StyledButton1") << "StyledButton1" << QRect(312, 176, 75, 25) << "Ok!" << QString() << 0
                                       << false << Red << false;
    }

    // Each control in its place with its text, font and colour, its whole text shown, and its
    // text its accessible name; only the links show a hand.
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        QFETCH(bool, link);
        // Find gives null for an unknown name; the check stops the row before anything is
        // dereferenced.
        QWidget* control = Find(name);
        QVERIFY(control != nullptr);
        // Each control sits directly on the window, so its geometry is in window coordinates,
        // which controlsLieApartInsideTheWindow relies on.
        QCOMPARE(control->parentWidget(), static_cast<QWidget*>(Form3));
        // For Label3, QRect(8, 120, 0, 0).isEmpty() is true and only the position is compared;
        // Label2's QRect(192, 88, 184, 19) is not empty, so its whole geometry must match.
        if (geometry.isEmpty()) {
            QCOMPARE(control->pos(), geometry.topLeft());
        } else {
            QCOMPARE(control->geometry(), geometry);
        }
        // Measured in the control's own font against a null rectangle without word wrap, so each
        // '\n' starts a new line and the result is the full width and height of the text block.
        const QSize needed = control->fontMetrics().boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, text).size();
        QVERIFY2(needed.width() <= control->width() && needed.height() <= control->height(),
                 qPrintable(QStringLiteral("%1 x %2 needed").arg(needed.width()).arg(needed.height())));
        // Read through the "text" property so that labels and the button are checked the same way.
        QCOMPARE(control->property("text").toString(), text);
        // An empty family or 0 points means the control inherits the window's font; Label3, for
        // example, must be MS Sans Serif 8 like Form3.
        QCOMPARE(control->font().family(), family.isEmpty() ? Form3->font().family() : family);
        QCOMPARE(control->font().pointSize(), points == 0 ? Form3->font().pointSize() : points);
        QCOMPARE(control->font().bold(), bold);
        QCOMPARE(ColourOf(name), colour);
        QCOMPARE(control->cursor().shape(), link ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // A control counts as a link exactly when it is a TClickableLabel, so a plain label
        // showing a hand cursor would fail here.
        QCOMPARE(qobject_cast<TClickableLabel*>(control) != nullptr, link);
        // The accessible name must equal the visible text; the interface returned for the control
        // is used without a null check.
        QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), text);
    }

    // No control covers another or reaches past the window's edge.
    void controlsLieApartInsideTheWindow() {
        // Bevel1 is left out: its geometry starts at x = -8, so it lies partly outside the window.
        const QStringList names = {"Image1", "Label1", "Label2", "Label3", "Label4",
                                   "Label5", "Label6", "Label7", "StyledButton1"};
        // Each pair is tested once because j starts after i: nine names give 36 pairs.
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QRect place = Find(names[i])->geometry();
            // Form3->rect() starts at (0, 0), as child geometry does, so this demands that the
            // control lie wholly inside, including the size a text-sized label took.
            QVERIFY2(Form3->rect().contains(place), qPrintable(names[i]));
            for (qsizetype j = i + 1; j < names.size(); ++j) {
                // For example, Image1 spans x 0 to 184 and Label1 starts at x 192, so the two do
                // not meet.
                QVERIFY2(!place.intersects(Find(names[j])->geometry()), qPrintable(names[i] + " " + names[j]));
            }
        }
    }

    void separatorLine() {
        auto* line = Find<QFrame>("Bevel1");
        QVERIFY(line != nullptr);
        // The line runs from x = -8 to 384 at y = 168, between the developers' lines and the
        // button row.
        QCOMPARE(line->geometry(), QRect(-8, 168, 393, 1));
        QCOMPARE(line->frameShape(), QFrame::HLine);
    }

    void links_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("opens");
        QTest::addColumn<QString>("description");

        // "Отзыв о программе Brisvel" as percent-encoded UTF-8.
        const QByteArray subject =
            "?subject=%D0%9E%D1%82%D0%B7%D1%8B%D0%B2%20%D0%BE%20"
            "%D0%BF%D1%80%D0%BE%D0%B3%D1%80%D0%B0%D0%BC%D0%BC%D0%B5%20Brisvel";
        // The site link must open exactly the URL its label shows.
        QTest::newRow("site") << "Label2" << QByteArray("https://brisvel.org") << "Открыть сайт программы";
        // All three mail links append the same subject query; the comparison is on encoded bytes,
        // so the percent-encoding itself must match.
        QTest::newRow("Korvalen") << "Label4" << "mailto:korvalen@brisvel.org" + subject
                                  << "Написать письмо: korvalen@brisvel.org";
        QTest::newRow("Tamrod") << "Label5" << "mailto:tamrod@brisvel.org" + subject
                                << "Написать письмо: tamrod@brisvel.org";
        QTest::newRow("Зеларину") << "Label7" << "mailto:zelarin@brisvel.org" + subject
                                  << "Написать письмо: zelarin@brisvel.org";
    }

    // A click on a link has the desktop open its URL, exactly; the link says what it opens.
    void links() {
        QFETCH(QString, name);
        QFETCH(QByteArray, opens);
        QFETCH(QString, description);
        // Stands in for the desktop: URLs handed to the redirected schemes are collected in
        // Opened.
        TUrlRecorder recorder;
        // Each scheme is redirected to the recorder's "Open" slot so that the clicks reach no real
        // browser or mail client.
        for (const QString& scheme : RecordedSchemes) QDesktopServices::setUrlHandler(scheme, &recorder, "Open");
        auto* link = Find(name);
        // Clicked at (2, 2), a point inside the label whatever size it took.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
        // A right click as well; the count of one below then shows that only the left button opens
        // the link.
        QTest::mouseClick(link, Qt::RightButton, {}, QPoint(2, 2));
        // The handlers are removed before any check, so a failing check cannot leave them in place
        // for later rows.
        for (const QString& scheme : RecordedSchemes) QDesktopServices::unsetUrlHandler(scheme);

        QCOMPARE(recorder.Opened.size(), 1);
        // toEncoded gives the percent-encoded form, compared byte for byte with the expected URL.
        QCOMPARE(recorder.Opened.front().toEncoded(), opens);
        QCOMPARE(link->accessibleDescription(), description);
    }

    // Each link turns lime when the mouse is over it, the others keeping their colour.
    void hoverTurnsALinkLime() {
        // Before any hover, all four links are red.
        for (const char* link : Links) {
            QCOMPARE(ColourOf(link), Red);
        }
        // Each link turns lime as the mouse enters it.
        for (const char* link : Links) {
            MoveMouseOver(Find(link), {2, 2});
            QCOMPARE(ColourOf(link), Lime);
        }
        // Moving from one link to the next leaves the earlier ones lime; only the areas listed in
        // the next test turn them red.
        for (const char* link : Links) {
            QCOMPARE(ColourOf(link), Lime);
        }
    }

    void hoverOverTheBackgroundTurnsTheLinksRedAgain_data() {
        QTest::addColumn<QString>("over");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("red");
        // (300, 130) is in the window's own coordinates; the test checks that no child lies there.
        QTest::newRow("the window's own area") << "Form3" << QPoint(300, 130) << true;
        QTest::newRow("the logo") << "Image1" << QPoint(50, 50) << true;
        QTest::newRow("the description") << "Label1" << QPoint(5, 5) << true;
        QTest::newRow("the developers' caption") << "Label3" << QPoint(5, 5) << true;
        // The thanks caption, the button and the line leave the links lime.
        QTest::newRow("the thanks caption") << "Label6" << QPoint(5, 5) << false;
        QTest::newRow("the button") << "StyledButton1" << QPoint(5, 5) << false;
        // The line is one pixel high, so y = 0 is its only row.
        QTest::newRow("the line") << "Bevel1" << QPoint(100, 0) << false;
    }

    // Lime links stay lime until the mouse passes over the background, the logo, Label1 or Label3.
    void hoverOverTheBackgroundTurnsTheLinksRedAgain() {
        QFETCH(QString, over);
        QFETCH(QPoint, at);
        QFETCH(bool, red);
        // All links are made lime first; the mouse ends over Label7.
        for (const char* link : Links) MoveMouseOver(Find(link), {2, 2});
        // "Form3" stands for the window itself, because Find only searches its children.
        QWidget* area = over == QStringLiteral("Form3") ? Form3 : Find(over);
        QVERIFY(area != nullptr);
        // For the window row, the point must hit no child, or the move would land on a control
        // instead of the background.
        if (area == Form3) QCOMPARE(Form3->childAt(at), nullptr);
        MoveMouseOver(area, at);
        for (const char* link : Links) {
            // The area decides for all four links at once: all red or all still lime.
            QCOMPARE(ColourOf(link), red ? Red : Lime);
        }
    }

    // Two ways to open the window times two ways to close it: four rows.
    void openAndClose_data() {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("byButton");
        QTest::newRow("F1, Ok!") << true << true;
        QTest::newRow("F1, close box") << true << false;
        QTest::newRow("menu item, Ok!") << false << true;
        QTest::newRow("menu item, close box") << false << false;
    }

    // The main window opens the about window modally, as often as asked; "Ok!" or the close
    // box closes it and the main window goes on.
    void openAndClose() {
        QFETCH(bool, byKey);
        QFETCH(bool, byButton);
        // The second pass shows the window opens again after being closed and the main window
        // still takes F1.
        constexpr int Times = 2;  // opened again after it was closed
        for (int time = 0; time < Times; ++time) {
            // The offscreen platform has no window manager to give the main window back the
            // focus when a window over it closes; its shortcuts need it.
            Form1->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(Form1));
            bool modal = false;
            // Opening is modal, so the call below returns only after the window closes; the timer
            // fires inside its loop. The modality is recorded here and checked after the loop, so
            // no check runs inside it.
            QTimer::singleShot(0, Form3, [&] {
                // Both must hold: Form3 is the active modal widget and it is visible.
                modal = QApplication::activeModalWidget() == Form3 && Form3->isVisible();
                if (byButton) {
                    Find<QPushButton>("StyledButton1")->click();
                } else {
                    // Closed through its window handle, as the close box does.
                    Form3->windowHandle()->close();
                }
            });
            if (byKey) {
                QTest::keyClick(Form1, Qt::Key_F1);
            } else {
                Form1->findChild<QAction*>(QStringLiteral("N8"))->trigger();
            }
            // False when the window did not come up as the modal one, or when the timer never ran
            // because nothing opened.
            QVERIFY(modal);
            QVERIFY(!Form3->isVisible());
            // The main window is still shown after the about window closes.
            QVERIFY(Form1->isVisible());
        }
    }
};

// Runs every private slot of the test object with the command-line arguments; a non-zero result
// means a check failed.
int main(int argc, char** argv) {
    AboutFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AboutFormTest.moc"
