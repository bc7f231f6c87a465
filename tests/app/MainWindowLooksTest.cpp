// The main window's panels, details and photograph: a table of their controls with geometry,
// texts, colours and fonts; the details and photo following the current friend; the effect
// controls; the hover colouring of the links; the logo and the about window's copy of it.

#include "MouseMoves.h"

#include "app/AboutForm.h"
#include "app/MainForm.h"
#include "framework/Application.h"
#include "framework/controls/DBImage.h"
#include "framework/controls/DBText.h"
#include "framework/controls/StyledGroupBox.h"
#include "framework/controls/StyledTrackBar.h"
#include "framework/data/FieldText.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace brisvel;
using namespace framework;

namespace {

// The argument count and list for each test's application live at namespace scope so they stay
// valid for as long as the application built from them; the list ends with a null pointer as C's
// argv does.
int ApplicationArgc = 1;
char ApplicationName[] = "main_window_looks_tests";
char* ApplicationArgv[] = {ApplicationName, nullptr};

// The colours the window is expected to use: Lime for plain texts and for a link under the mouse,
// Red for the data texts, DarkBlue for the fill of the group boxes.
const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);
const QColor DarkBlue(6, 7, 101);

// Searches Form1's whole tree of children by object name and gives nullptr when nothing of that
// name and type exists; Form1 must already have been made by init.
template <typename TWidget = QWidget>
TWidget* Find(const char* name) {
    return Form1->findChild<TWidget*>(QLatin1StringView(name));
}

// Group boxes draw their caption themselves, so it comes from GetCaption; any other widget is read
// through its "text" property, which gives an empty string for a widget without one.
QString TextOf(QWidget* widget) {
    if (auto* box = qobject_cast<TStyledGroupBox*>(widget)) return box->GetCaption();
    return widget->property("text").toString();
}

// A group box's caption colour is its own setting; other widgets are judged by the palette colour
// of their foreground role.
QColor ColourOf(QWidget* widget) {
    if (auto* box = qobject_cast<TStyledGroupBox*>(widget)) return box->GetCaptionColor();
    return widget->palette().color(widget->foregroundRole());
}

QColor ColourOf(const char* name) {
    return ColourOf(Find(name));
}

// Converts to the table's text form; value() throws when the conversion yields nothing, so a text
// the table cannot hold stops the test there.
std::string TableText(const QString& text) {
    return UnicodeToTableText(text).value();
}

// Encodes a solid 8 by 4 image as PNG bytes in memory, giving a photo for a friend without any
// file; two different colours give two different pictures.
std::string Png(QColor colour) {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

// Each test function gets a fresh temporary base, application and pair of forms from init, and
// cleanup fails it if the application reported any exception meanwhile.
class MainWindowLooksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tableFolder_;
    std::unique_ptr<TApplication> application_;
    // Messages of exceptions passed to the application's handler, checked and emptied in cleanup.
    std::vector<std::string> handled_;

    // One friend to add; a field left as nullopt is never set, so the record keeps that field
    // empty.
    struct TFriend {
        QString Nick;
        std::optional<QString> WWW;
        std::optional<QString> Opis;
        std::optional<std::string> Foto;
    };

    // Appends a record, sets the given fields and posts it; texts go through the table's encoding
    // while the photo bytes are stored as they are.
    void Add(const TFriend& person) {
        Form1->Table1.Append();
        Form1->Table1Nick.SetAsString(TableText(person.Nick));
        if (person.WWW) Form1->Table1WWW.SetAsString(TableText(*person.WWW));
        if (person.Opis) Form1->Table1Opis.SetAsString(TableText(*person.Opis));
        if (person.Foto) Form1->Table1Foto.SetAsString(*person.Foto);
        Form1->Table1.Post();
    }

private Q_SLOTS:
    // The base variable points into a new temporary folder before the application starts, so each
    // test works on its own empty tables; the handler is set before the forms are made so
    // exceptions during their creation are recorded too.
    void init() {
        tableFolder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tableFolder_->isValid());
        qputenv("BRISVEL_BASE", tableFolder_->filePath(QStringLiteral("BASE")).toUtf8());
        application_ = std::make_unique<TApplication>(ApplicationArgc, ApplicationArgv);
        Application->SetOnException([this](const std::exception& error) { handled_.push_back(error.what()); });
        Application->CreateForm(Form1);
        Application->CreateForm(Form3);
        QVERIFY(Form1->Table1.GetActive());
    }

    // The application goes first so its tables are closed before their folder is removed; the
    // message is only read when the list is not empty, since front() on an empty vector is not
    // allowed.
    void cleanup() {
        application_.reset();
        tableFolder_.reset();
        QVERIFY2(handled_.empty(), handled_.empty() ? "" : handled_.front().c_str());
        handled_.clear();
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        // An empty size: the control sizes itself; only its place is fixed.
        QTest::addColumn<QRect>("geometry");
        // A null text: the control shows no text of its own.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");

        // Each row is labelled with the control's name; a text given as {} is null, so the text
        // check is skipped, while "" demands an empty text exactly.
        const auto row = [](const char* name, const char* parent, QRect geometry, QString text, QColor colour) {
            QTest::newRow(name) << name << parent << geometry << text << colour;
        };
        // Panel2 is Form1's own child, so its place is measured from below the menu bar.
        row("Panel2", "Form1", {0, 0, 927, 549}, {}, Lime);
        row("Panel1", "Panel2", {690, 1, 233, 146}, {}, Lime);
        row("Image1", "Panel1", {1, 1, 231, 144}, {}, Lime);
        row("StyledGroupBox3", "Panel2", {693, 148, 229, 105}, "Сегодня День Рождения отмечает", Lime);
        row("StyledGroupBox2", "Panel2", {392, 251, 529, 286}, "Информация", Lime);
        row("StyledGroupBox1", "Panel2", {0, 251, 394, 302}, "Фотография", Lime);

        // An empty but non-null text: these data texts must show nothing when the test starts.
        row("DBText5", "StyledGroupBox2", {2, 16, 525, 0}, "", Red);
        row("DBText6", "StyledGroupBox2", {2, 42, 525, 0}, "", Red);
        row("DBText7", "StyledGroupBox2", {2, 68, 525, 0}, "", Red);
        row("Label1", "StyledGroupBox2", {2, 103, 129, 16}, "Домашняя страница:", Lime);
        row("Label2", "StyledGroupBox2", {2, 119, 129, 16}, "Электронная почта:", Lime);
        row("Label3", "StyledGroupBox2", {2, 135, 129, 16}, "Номер ICQ:", Lime);
        row("Label4", "StyledGroupBox2", {2, 151, 129, 16}, "Номер телефона:", Lime);
        row("DBText1", "StyledGroupBox2", {135, 103, 390, 16}, "", Red);
        row("DBText2", "StyledGroupBox2", {135, 119, 390, 16}, "", Red);
        row("DBText3", "StyledGroupBox2", {135, 135, 390, 16}, "", Red);
        row("DBText4", "StyledGroupBox2", {135, 151, 390, 16}, "", Red);
        row("DBText8", "StyledGroupBox2", {2, 168, 525, 116}, "", Red);

        row("Foto", "StyledGroupBox1", {2, 15, 390, 217}, {}, Lime);
        row("CheckBox1", "StyledGroupBox1", {16, 231, 0, 0}, "В Серых Тонах", Lime);
        row("CheckBox2", "StyledGroupBox1", {112, 232, 0, 0}, "Негатив", Lime);
        row("CheckBox3", "StyledGroupBox1", {176, 232, 0, 0}, "Переворот (Вертикально)", Lime);
        row("StyledTrackBar1", "StyledGroupBox1", {89, 257, 192, 24}, {}, Lime);
        row("Label5", "StyledGroupBox1", {144, 284, 0, 0}, "Яркость = 0", Red);
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        // The name is looked up in Form1's whole tree, so a control nested in a group box is found
        // as well.
        auto* control = Form1->findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        // In client coordinates: the form's own controls lie below its menu bar.
        const QPoint clientOrigin(0, control->parentWidget() == Form1 && Form1->GetMenu() != nullptr
                                         ? Form1->GetMenu()->height()
                                         : 0);
        // For example CheckBox1, given as {16, 231, 0, 0}, must stand at (16, 231) and be at least
        // as wide as its size hint.
        if (geometry.isEmpty()) {
            QCOMPARE(control->pos() - clientOrigin, geometry.topLeft());
            QVERIFY(control->width() >= control->sizeHint().width());
        } else if (geometry.height() == 0) {
            QCOMPARE(control->pos() - clientOrigin, geometry.topLeft());
            QCOMPARE(control->width(), geometry.width());
        } else {
            // With a menu bar 21 pixels high, Panel2 at (0, 21) is compared as (0, 0).
            QCOMPARE(control->geometry().translated(-clientOrigin), geometry);
        }
        if (!text.isNull()) QCOMPARE(TextOf(control), text);
        QCOMPARE(ColourOf(control), colour);
        // Group boxes are also checked for their dark blue fill and for an accessible name equal
        // to the caption.
        if (auto* box = qobject_cast<TStyledGroupBox*>(control)) {
            QCOMPARE(box->GetColor(), DarkBlue);
            QCOMPARE(box->accessibleName(), text);
        }
    }

    void fonts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");  // empty: the window's own
        QTest::addColumn<int>("points");      // 0: the window's own
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<int>("alignment");
        // Alignments are kept as plain ints and compared whole, so any extra flag on a label fails
        // the row.
        const int centred = Qt::AlignHCenter | Qt::AlignTop;
        const int right = Qt::AlignRight | Qt::AlignTop;
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const QString comic = QStringLiteral("Comic Sans MS");
        QTest::newRow("DBText5") << "DBText5" << comic << 14 << true << false << false << centred;
        QTest::newRow("DBText6") << "DBText6" << comic << 14 << true << false << false << centred;
        QTest::newRow("DBText7") << "DBText7" << comic << 14 << true << false << false << centred;
        QTest::newRow("DBText8") << "DBText8" << comic << 10 << false << true << false << centred;
        // The four data texts beside the captions keep the window's own family and size, bold and
        // underlined.
        for (const char* link : {"DBText1", "DBText2", "DBText3", "DBText4"}) {
            QTest::newRow(link) << link << QString() << 0 << true << false << true << left;
        }
        for (const char* label : {"Label1", "Label2", "Label3", "Label4"}) {
            QTest::newRow(label) << label << QString() << 0 << true << false << false << right;
        }
        QTest::newRow("Label5") << "Label5" << QString() << 0 << true << false << false << left;
    }

    // Looking the control up as a QLabel means the data texts must be labels too, or the first
    // check fails.
    void fonts() {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(int, alignment);
        auto* label = Form1->findChild<QLabel*>(name);
        QVERIFY(label != nullptr);
        const QFont font = label->font();
        QCOMPARE(font.family(), family.isEmpty() ? Form1->font().family() : family);
        QCOMPARE(font.pointSize(), points == 0 ? Form1->font().pointSize() : points);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.italic(), italic);
        QCOMPARE(font.underline(), underline);
        QCOMPARE(int(label->alignment()), alignment);
        // Only DBText8, the long note, wraps its words.
        QCOMPARE(label->wordWrap(), name == QStringLiteral("DBText8"));
    }

    // DBText3 is checked to keep the arrow even though it sits in the same column as the two
    // links.
    void onlyTheTwoLinksShowAHand() {
        QCOMPARE(Find("DBText1")->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(Find("DBText2")->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(Find("DBText3")->cursor().shape(), Qt::ArrowCursor);
    }

    // The logo's pixmap keeps its own 308 by 231 size and is scaled into the label; the about
    // window's copy must match it pixel for pixel.
    void logoIsDrawnAndTheAboutWindowCopiesIt() {
        auto* logo = Find<QLabel>("Image1");
        QCOMPARE(logo->pixmap().size(), QSize(308, 231));
        QVERIFY(logo->hasScaledContents());
        QCOMPARE(Find<QFrame>("Panel1")->frameShadow(), QFrame::Sunken);
        auto* copy = Form3->findChild<QLabel*>(QStringLiteral("Image1"));
        QVERIFY(copy != nullptr);
        QCOMPARE(copy->geometry(), QRect(0, 0, 185, 113));
        QVERIFY(copy->hasScaledContents());
        QCOMPARE(copy->pixmap().toImage(), logo->pixmap().toImage());
    }

    // The first friend fills every field and the second only the nick, so moving to the second
    // checks that missing fields leave the texts empty and the photo null instead of keeping the
    // first friend's values.
    void detailsFollowTheCurrentFriend() {
        Add({"Вася", "pilot00.narod.ru", "Друг детства, любит ёжиков", Png(Qt::white)});
        Add({"Петя", std::nullopt, std::nullopt, std::nullopt});
        Form1->Table1.First();
        QCOMPARE(Find<TDBText>("DBText5")->text(), QStringLiteral("Вася"));
        QCOMPARE(Find<TDBText>("DBText1")->text(), QStringLiteral("pilot00.narod.ru"));
        QCOMPARE(Find<TDBText>("DBText8")->text(), QStringLiteral("Друг детства, любит ёжиков"));
        QVERIFY(!Find<TDBImage>("Foto")->GetPicture().isNull());
        // The nick text must be at least one line of its 14-point font high, so it is not clipped.
        QVERIFY(Find("DBText5")->height() >= QFontMetrics(Find("DBText5")->font()).height());
        Form1->Table1.Next();
        QCOMPARE(Find<TDBText>("DBText5")->text(), QStringLiteral("Петя"));
        QCOMPARE(Find<TDBText>("DBText1")->text(), QString());
        QCOMPARE(Find<TDBText>("DBText8")->text(), QString());
        QVERIFY(Find<TDBImage>("Foto")->GetPicture().isNull());
    }

    // Unchecking CheckBox2 removes only Negative, which ties that box to that effect.
    void effectControlsSetTheEffectsAndTheyStayFromRecordToRecord() {
        Add({"Вася", std::nullopt, std::nullopt, Png(Qt::white)});
        Add({"Петя", std::nullopt, std::nullopt, std::string("garbage, not a picture")});
        Add({"Коля", std::nullopt, std::nullopt, Png(Qt::black)});
        Form1->Table1.First();
        auto* photo = Find<TDBImage>("Foto");
        Find<QCheckBox>("CheckBox1")->click();
        Find<QCheckBox>("CheckBox2")->click();
        Find<QCheckBox>("CheckBox3")->click();
        QCOMPARE(photo->GetEffects(), (TImageEffects{.Mirror = true, .GreyScale = true, .Negative = true}));
        Find<QCheckBox>("CheckBox2")->click();
        QCOMPARE(photo->GetEffects(), (TImageEffects{.Mirror = true, .GreyScale = true}));

        // The second record holds bytes that are no picture, so the photo shows a note instead;
        // grab() makes it paint that state, and any exception there would be caught by cleanup.
        Form1->Table1.Next();
        QVERIFY(!photo->GetNote().isEmpty());
        photo->grab();
        // On the third record the note is gone, while the effects and the box that set them are
        // unchanged.
        Form1->Table1.Next();
        QVERIFY(photo->GetNote().isEmpty());
        QCOMPARE(photo->GetEffects(), (TImageEffects{.Mirror = true, .GreyScale = true}));
        QVERIFY(Find<QCheckBox>("CheckBox1")->isChecked());
    }

    // Home and End reach -255 and 255, and one Left step from 255 gives 254, so the bar moves by
    // 1; at -255 the label must still be wide enough for its longest text.
    void brightnessLabelAtBothEnds() {
        auto* bar = Find<TStyledTrackBar>("StyledTrackBar1");
        auto* label = Find<QLabel>("Label5");
        QTest::keyClick(bar, Qt::Key_Home);
        QCOMPARE(label->text(), QStringLiteral("Яркость = -255"));
        QCOMPARE(Find<TDBImage>("Foto")->GetEffects().Brightness, -255);
        QVERIFY(label->width() >= label->sizeHint().width());
        QTest::keyClick(bar, Qt::Key_End);
        QCOMPARE(label->text(), QStringLiteral("Яркость = 255"));
        QCOMPARE(Find<TDBImage>("Foto")->GetEffects().Brightness, 255);
        QTest::keyClick(bar, Qt::Key_Left);
        QCOMPARE(label->text(), QStringLiteral("Яркость = 254"));
    }

    void hoverTurnsALinkLime() {
        // Starting from Panel2's own area, where no child lies, the links begin red.
        MoveMouseOver(Find("Panel2"), {924, 400});
        MoveMouseOver(Find("DBText1"), {5, 5});
        QCOMPARE(ColourOf("DBText1"), Lime);
        QCOMPARE(ColourOf("DBText2"), Red);
        MoveMouseOver(Find("DBText2"), {5, 5});
        QCOMPARE(ColourOf("DBText2"), Lime);
    }

    // Each row names a control, a point in its coordinates and whether the links should turn red
    // again; only some of the areas reset them.
    void hoverOverTheBackgroundAreasTurnsTheLinksRedAgain_data() {
        QTest::addColumn<QString>("over");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("red");
        QTest::newRow("Panel2's own area") << "Panel2" << QPoint(924, 400) << true;
        QTest::newRow("the photo") << "Foto" << QPoint(100, 100) << true;
        QTest::newRow("the details group's own area") << "StyledGroupBox2" << QPoint(5, 98) << true;
        QTest::newRow("a caption in the details") << "Label1" << QPoint(5, 5) << false;
        QTest::newRow("another text of the details") << "DBText4" << QPoint(5, 5) << false;
        QTest::newRow("a check box") << "CheckBox1" << QPoint(5, 5) << false;
        QTest::newRow("the photo group's own area") << "StyledGroupBox1" << QPoint(380, 290) << false;
        QTest::newRow("the logo") << "Image1" << QPoint(50, 50) << false;
        QTest::newRow("the birthday group") << "StyledGroupBox3" << QPoint(100, 50) << false;
    }

    // DBText1 and DBText2 turn lime by hovering and DBText3 is set lime directly, so the reset is
    // checked on a text that is no link; DBText4 is never touched and must stay red throughout.
    void hoverOverTheBackgroundAreasTurnsTheLinksRedAgain() {
        QFETCH(QString, over);
        QFETCH(QPoint, at);
        QFETCH(bool, red);
        MoveMouseOver(Find("DBText1"), {5, 5});
        MoveMouseOver(Find("DBText2"), {5, 5});
        Find<TDBText>("DBText3")->SetFontColor(Lime);
        MoveMouseOver(Form1->findChild<QWidget*>(over), at);
        const QColor expected = red ? Red : Lime;
        QCOMPARE(ColourOf("DBText1"), expected);
        QCOMPARE(ColourOf("DBText2"), expected);
        QCOMPARE(ColourOf("DBText3"), expected);
        QCOMPARE(ColourOf("DBText4"), Red);
    }

    // The test is skipped when the window has no control of that name.
    void hoverOverTheGridTurnsTheLinksRedAgain() {
        auto* grid = Find("GridView1");
        if (grid == nullptr) QSKIP("the window has no grid");
        MoveMouseOver(Find("DBText1"), {5, 5});
        auto* area = qobject_cast<QAbstractScrollArea*>(grid);
        // A scroll area gets its mouse events on its viewport, so the move goes there when the
        // grid is one.
        MoveMouseOver(area != nullptr ? area->viewport() : grid, {20, 100});
        QCOMPARE(ColourOf("DBText1"), Red);
    }
};

// This macro makes no application of its own; init builds a new one for each test.
QTEST_APPLESS_MAIN(MainWindowLooksTest)
#include "MainWindowLooksTest.moc"
