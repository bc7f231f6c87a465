// The styled, clickable and data-aware controls: the display effects pixel by pixel, texts and pictures
// following the current record over an in-memory dataset, and pictures of every format Qt reads.

#include "framework/controls/ClickableLabel.h"
#include "framework/controls/DBImage.h"
#include "framework/controls/DBText.h"
#include "framework/controls/ImageEffects.h"
#include "framework/controls/ScrollingText.h"
#include "framework/controls/StyledGroupBox.h"
#include "framework/controls/StyledTrackBar.h"
#include "framework/data/DataSource.h"
#include "framework/data/Field.h"
#include "tests/framework/data/MemoryDataSet.h"

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace framework;
using framework::testing::TMemoryDataSet;

// Registers TImageEffects with Qt's meta-type system so that QTest::addColumn<TImageEffects> and
// QFETCH in effects_data and effects can carry it as a column value.
Q_DECLARE_METATYPE(framework::TImageEffects)

namespace {

using TPixels = std::vector<QRgb>;

// A row of pixels as an image one pixel high.
QImage ImageOf(const TPixels& pixels) {
    // ARGB32 keeps the alpha channel, which effectsKeepTransparency relies on, and the width is
    // the pixel count, so the loop below reads every entry of pixels exactly once.
    QImage image(static_cast<int>(pixels.size()), 1, QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, 0, pixels[x]);
    return image;
}

// The reverse of ImageOf: reads row 0 left to right, so a result can be compared with an expected
// vector as a whole, including its order after mirroring.
TPixels PixelsOf(const QImage& image) {
    TPixels pixels;
    for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, 0));
    return pixels;
}

// The bytes of a picture of one colour saved in the format.
std::string Encoded(const char* format, QColor colour) {
    // An opaque 8 x 4 picture, twice as wide as high; imageScalesToFitKeepingItsAspect depends on
    // that 2:1 ratio.
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saving through the QBuffer writes the encoded file into bytes in memory, so no file on disk
    // is involved.
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Qt reads GIF but does not write it: a 1 x 1 picture whose one pixel is red.
const std::string RedGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                         ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                         35);

// Compares only red, green and blue, each within the tolerance, so alpha plays no part.
bool Near(QColor actual, QColor expected) {
    // JPEG keeps colours only approximately.
    constexpr int Tolerance = 12;
    return std::abs(actual.red() - expected.red()) <= Tolerance &&
           std::abs(actual.green() - expected.green()) <= Tolerance &&
           std::abs(actual.blue() - expected.blue()) <= Tolerance;
}

// Renders the widget into a pixmap and samples its middle pixel; for the 390 x 217 image control
// that is (195, 108), well inside the drawn picture.
QColor CentreOf(QWidget& widget) {
    return widget.grab().toImage().pixelColor(widget.width() / 2, widget.height() / 2);
}

}  // namespace

// Each private slot is one test function; QtTest calls init before and cleanup after every one of
// them, data-driven rows included.
class ControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMemoryDataSet> table_;
    // Built over table_.get(), so it refers to the dataset and must not outlive it.
    std::unique_ptr<TDataSource> source_;

private Q_SLOTS:
    // Gives every test function a new empty dataset and a source over it, so fields and rows
    // defined by one test never reach the next.
    void init() {
        table_ = std::make_unique<TMemoryDataSet>();
        source_ = std::make_unique<TDataSource>(table_.get());
    }

    // The source is released before the table because it was given the table's address.
    void cleanup() {
        source_.reset();
        table_.reset();
    }

    // Every row starts from the same two pixels, (10, 100, 200) and (250, 5, 60), and lists the
    // expected result in left-to-right order.
    void effects_data() {
        QTest::addColumn<TImageEffects>("effects");
        QTest::addColumn<TPixels>("expected");
        // Greys of the two source pixels: 84 and 97.
        QTest::newRow("none") << TImageEffects{} << TPixels{qRgb(10, 100, 200), qRgb(250, 5, 60)};
        // Mirroring only swaps the two pixels; their colours are kept.
        QTest::newRow("mirror") << TImageEffects{.Mirror = true} << TPixels{qRgb(250, 5, 60), qRgb(10, 100, 200)};
        QTest::newRow("grey") << TImageEffects{.GreyScale = true} << TPixels{qRgb(84, 84, 84), qRgb(97, 97, 97)};
        // Each channel becomes 255 minus itself: 10 -> 245, 100 -> 155, 200 -> 55 and 250 -> 5, 5
        // -> 250, 60 -> 195.
        QTest::newRow("negative") << TImageEffects{.Negative = true}
                                  << TPixels{qRgb(245, 155, 55), qRgb(5, 250, 195)};
        // Adds 40 to each channel and clamps at 255: 250 + 40 = 290 becomes 255, while 5 -> 45 and
        // 60 -> 100.
        QTest::newRow("brighter, clamped") << TImageEffects{.Brightness = 40}
                                           << TPixels{qRgb(50, 140, 240), qRgb(255, 45, 100)};
        // Subtracts 40 and clamps at 0: 10 -> 0 and 5 -> 0, while 250 -> 210 and 60 -> 20.
        QTest::newRow("darker, clamped") << TImageEffects{.Brightness = -40}
                                         << TPixels{qRgb(0, 60, 160), qRgb(210, 0, 20)};
        // The expected values are the inverted greys, 255 - 84 = 171 and 255 - 97 = 158.
        QTest::newRow("grey and negative: inverted grey")
            << TImageEffects{.GreyScale = true, .Negative = true} << TPixels{qRgb(171, 171, 171), qRgb(158, 158, 158)};
        // The brightened pixels of the "brighter, clamped" row, in swapped order.
        QTest::newRow("mirror and brightness: brighter mirrored")
            << TImageEffects{.Mirror = true, .Brightness = 40} << TPixels{qRgb(255, 45, 100), qRgb(50, 140, 240)};
        // Negative before brightness: 250 -> 5 -> 45, where the other order would clamp to 255 and give 0.
        QTest::newRow("negative before brightness")
            << TImageEffects{.Negative = true, .Brightness = 40} << TPixels{qRgb(255, 195, 95), qRgb(45, 255, 235)};
        // Greys 84 and 97, inverted to 171 and 158, brightened by 10 to 181 and 168, then mirrored
        // to 168 and 181.
        QTest::newRow("all four") << TImageEffects{.Mirror = true, .GreyScale = true, .Negative = true, .Brightness = 10}
                                  << TPixels{qRgb(168, 168, 168), qRgb(181, 181, 181)};
    }

    // Runs once per row of effects_data. It checks the resulting pixels, and also that the source
    // image is left exactly as it was.
    void effects() {
        QFETCH(TImageEffects, effects);
        QFETCH(TPixels, expected);
        const QImage source = ImageOf({qRgb(10, 100, 200), qRgb(250, 5, 60)});
        // An independent copy taken before the call, so a change made to source in place would
        // show in the comparison below.
        const QImage original = source.copy();
        QCOMPARE(PixelsOf(ApplyImageEffects(source, effects)), expected);
        QCOMPARE(source, original);
    }

    void effectsKeepTransparency() {
        // A half-transparent pixel (alpha 128) is inverted: red 10 becomes 245 while alpha must
        // stay 128.
        const QImage drawn = ApplyImageEffects(ImageOf({qRgba(10, 20, 30, 128)}), {.Negative = true});
        QCOMPARE(qAlpha(drawn.pixel(0, 0)), 128);
        QCOMPARE(qRed(drawn.pixel(0, 0)), 245);
    }

    void textFollowsTheRecordAndShowsNullAsEmpty() {
        // A string field 25 bytes wide; its stored values are in the table's code page, and the
        // control must convert them.
        table_->DefineField("Nick", ftString, 25);
        table_->AddRow({std::string("\xc2\xe0\xf1\xff")});  // "Вася" in the table's code page
        table_->AddRow({std::nullopt});
        TDBText text;
        text.SetDataSource(source_.get());
        text.SetDataField("Nick");
        // The dataset is not open yet, so there is no record and the control shows nothing.
        QCOMPARE(text.text(), QString());
        table_->Open();
        // Opening moves to the first record, and the control takes its text from it without being
        // told.
        QCOMPARE(text.text(), QStringLiteral("Вася"));
        table_->Next();
        // The second record holds null, which is shown as an empty text rather than as any marker.
        QCOMPARE(text.text(), QString());
        table_->First();
        // The change below is made while editing and is never posted; the control must still show
        // it at once.
        table_->Edit();
        table_->FieldByName("Nick").SetAsString("\xcf\xe5\xf2\xff");  // "Петя"
        QCOMPARE(text.text(), QStringLiteral("Петя"));
        table_->Close();
        // Closing leaves no current record, so the text empties again.
        QCOMPARE(text.text(), QString());
    }

    void autoSizeKeepsTheWidthAndTakesTheTextsHeight() {
        TDBText text;
        // Only 3 pixels high, far too low for a 20-point line, so auto size has to grow the
        // height.
        text.setGeometry(0, 0, 300, 3);
        QFont big = text.font();
        big.setPointSize(20);
        text.setFont(big);
        // Auto size is switched on after the font is set; the width of 300 must be kept and only
        // the height is adjusted.
        text.SetAutoSize(true);
        QCOMPARE(text.width(), 300);
        QVERIFY(text.height() >= QFontMetrics(big).height());
    }

    void clickNeedsPressAndReleaseOverTheText() {
        TClickableLabel text;
        text.resize(100, 20);
        QSignalSpy clicks(&text, &TClickableLabel::Clicked);
        // A press and a release with the left button at the same point inside the label count as
        // one click.
        QTest::mouseClick(&text, Qt::LeftButton, {}, {10, 10});
        QCOMPARE(clicks.count(), 1);
        // Pressed inside but released at x = 150, beyond the label's width of 100, so no click is
        // counted.
        QTest::mousePress(&text, Qt::LeftButton, {}, {10, 10});
        QTest::mouseRelease(&text, Qt::LeftButton, {}, {150, 10});
        QCOMPARE(clicks.count(), 1);
        // Only the left button clicks.
        QTest::mouseClick(&text, Qt::RightButton, {}, {10, 10});
        QCOMPARE(clicks.count(), 1);
    }

    void mouseMoveStopsAtTheText() {
        QWidget parent;
        // Mouse tracking is on so the parent would take move events if any reached it.
        parent.setMouseTracking(true);
        auto* text = new TClickableLabel(&parent);
        text->setGeometry(0, 0, 100, 20);
        QSignalSpy moves(text, &TClickableLabel::MouseMove);
        // An event filter on the parent counts the MouseMove events that reach it; it returns
        // false, so it only watches and blocks nothing.
        struct TParentMoves : QObject {
            int Count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                Count += event->type() == QEvent::MouseMove;
                return false;
            }
        } parentMoves;
        parent.installEventFilter(&parentMoves);
        // A plain move with no button, at (5, 5) inside the label.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // Sent straight to the label. A mouse event the label leaves ignored is passed on to its
        // parent by Qt, and the filter would count it there.
        QApplication::sendEvent(text, &move);
        QCOMPARE(moves.count(), 1);
        // Zero parent moves shows that the label accepted the move instead of letting it go up to
        // the parent.
        QCOMPARE(parentMoves.Count, 0);
    }

    // PNG, JPEG and BMP rows are encoded by Qt from the same blue picture, while GIF, which Qt
    // cannot write, comes from the fixed RedGif bytes.
    void imageShowsEveryReadableFormat_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("colour");
        const QColor blue(20, 60, 230);
        for (const char* format : {"PNG", "JPEG", "BMP"}) {
            QTest::newRow(format) << QByteArray::fromStdString(Encoded(format, blue)) << blue;
        }
        QTest::newRow("GIF") << QByteArray::fromStdString(RedGif) << QColor(Qt::red);
    }

    void imageShowsEveryReadableFormat() {
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, colour);
        // A graphic field holds the picture's encoded bytes as they are; the control has to work
        // out the format from the bytes.
        table_->DefineField("Foto", ftGraphic);
        table_->AddRow({bytes.toStdString()});
        table_->Open();
        TDBImage image;
        image.resize(390, 217);
        image.SetDataSource(source_.get());
        image.SetDataField("Foto");
        QVERIFY(!image.GetPicture().isNull());
        // A readable picture leaves no note.
        QVERIFY(image.GetNote().isEmpty());
        // On failure the message gives the colour actually drawn, by name.
        QVERIFY2(Near(CentreOf(image), colour), qPrintable(CentreOf(image).name()));
        image.SetEffects({.Negative = true});
        // For the blue (20, 60, 230) this is (235, 195, 25).
        const QColor inverted(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
        QVERIFY2(Near(CentreOf(image), inverted), qPrintable(CentreOf(image).name()));
        // Effects change only what is drawn: the stored bytes stay exactly as written.
        QCOMPARE(table_->FieldByName("Foto").GetAsString(), bytes.toStdString());
    }

    void imageScalesToFitKeepingItsAspect() {
        table_->DefineField("Foto", ftGraphic);
        table_->AddRow({Encoded("PNG", Qt::white)});  // 8 x 4: twice as wide as high
        table_->Open();
        TDBImage image;
        // A square 200 x 200 control. The 8 x 4 picture scaled to fit while keeping its aspect
        // becomes 200 x 100, centred vertically over rows 50 to 149.
        image.resize(200, 200);
        QPalette colours = image.palette();
        colours.setColor(QPalette::Window, Qt::black);
        image.setPalette(colours);
        // A black background filled automatically, so the bands above and below the white picture
        // can be told apart from it.
        image.setAutoFillBackground(true);
        image.SetDataSource(source_.get());
        image.SetDataField("Foto");
        const QImage drawn = image.grab().toImage();
        QCOMPARE(drawn.pixelColor(100, 100), QColor(Qt::white));
        // Row 52 lies just inside the picture's top edge at 50.
        QCOMPARE(drawn.pixelColor(100, 52), QColor(Qt::white));
        // Row 45 lies above the picture, and row 155 below it, in the black bands.
        QCOMPARE(drawn.pixelColor(100, 45), QColor(Qt::black));
        QCOMPARE(drawn.pixelColor(100, 155), QColor(Qt::black));
    }

    void imageOfNullOrUnreadableBytesIsEmptyAndEffectsStay() {
        table_->DefineField("Foto", ftGraphic);
        // Three records: a readable picture, bytes that are not a picture, and null.
        table_->AddRow({Encoded("PNG", Qt::white)});
        table_->AddRow({std::string("not a picture at all")});
        table_->AddRow({std::nullopt});
        table_->Open();
        TDBImage image;
        image.resize(100, 100);
        image.SetDataSource(source_.get());
        image.SetDataField("Foto");
        // Effects are set before moving and must survive the records that have no picture.
        image.SetEffects({.GreyScale = true, .Brightness = -20});

        // The unreadable bytes give no picture but a note, which is also given as the accessible
        // description.
        table_->Next();
        QVERIFY(image.GetPicture().isNull());
        QVERIFY(!image.GetNote().isEmpty());
        QCOMPARE(image.accessibleDescription(), image.GetNote());
        image.grab();  // draws the note without raising anything

        // Null is no error: there is no picture and also no note.
        table_->Next();
        QVERIFY(image.GetPicture().isNull());
        QVERIFY(image.GetNote().isEmpty());

        // Back on the readable record the picture returns, and the earlier effects are still in
        // place.
        table_->First();
        QVERIFY(!image.GetPicture().isNull());
        QVERIFY(image.GetNote().isEmpty());
        QCOMPARE(image.GetEffects(), (TImageEffects{.GreyScale = true, .Brightness = -20}));
        // White 255 stays 255 when greyed, then brightness -20 gives 235.
        QCOMPARE(CentreOf(image), QColor(235, 235, 235));
    }

    void trackBarSignalsEveryChangeOfPosition() {
        TStyledTrackBar bar;
        bar.SetRange(-255, 255);
        QSignalSpy changes(&bar, &TStyledTrackBar::Change);
        bar.SetPosition(-40);
        // Setting the same position a second time does not signal again, so only one change is
        // counted.
        bar.SetPosition(-40);
        QCOMPARE(changes.count(), 1);
        // 1000 lies beyond the range and is clamped to its maximum, 255.
        bar.SetPosition(1000);
        QCOMPARE(bar.GetPosition(), 255);
        QCOMPARE(bar.tickPosition(), QSlider::NoTicks);
    }

    void trackBarsTrackRunsFromBlackToWhite() {
        TStyledTrackBar bar;
        bar.resize(192, 24);
        bar.SetRange(0, 10);
        // The samples below are 12 pixels in from each end, where the handle does not reach.
        bar.SetPosition(5);  // the handle in the middle, clear of both ends
        const QImage drawn = bar.grab().toImage();
        const int middle = bar.height() / 2;
        // Near the left end the track is dark, with lightness under 40; near the right end it is
        // light, with lightness over 215.
        QVERIFY(QColor(drawn.pixel(12, middle)).lightness() < 40);
        QVERIFY(QColor(drawn.pixel(bar.width() - 12, middle)).lightness() > 215);
    }

    void groupBoxCaptionIsCentredAtTheTop() {
        TStyledGroupBox box(QStringLiteral("Информация"));
        box.resize(300, 100);
        // The frame is black and the caption green, so the test below, green over 100 and red
        // under 100, picks caption pixels and never the frame.
        box.SetColor(Qt::black);
        box.SetCaptionColor(Qt::green);
        const QImage drawn = box.grab().toImage();
        // left starts at the width and right at -1, so any caption pixel found moves both; lowest
        // ends on the last row holding one, since y only grows.
        int left = box.width();
        int right = -1;
        int lowest = -1;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (QColor(drawn.pixel(x, y)).green() > 100 && QColor(drawn.pixel(x, y)).red() < 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    lowest = y;
                }
            }
        }
        // Some caption ink was found, spanning more than one column.
        QVERIFY(right > left);
        // The middle of the caption's ink is within 2 pixels of the middle of the box.
        QVERIFY(std::abs((left + right) / 2 - box.width() / 2) <= 2);
        // Every caption pixel lies within the first line's height, so the caption sits on the top
        // edge.
        QVERIFY(lowest < QFontMetrics(box.font()).height());
        // The caption is also the control's accessible name.
        QCOMPARE(box.accessibleName(), QStringLiteral("Информация"));
    }

    // The text enters at the bottom, rises a step at a time until it has left at the top and
    // enters again; its lines are drawn centred.
    void scrollingTextLoopsFromBottomToTop() {
        TScrollingText text;
        text.resize(200, 60);
        text.SetLines({QStringLiteral("Аня"), QStringLiteral("исполнилось - 30 годика (ов)")});
        // The accessible name joins the lines with a newline.
        QCOMPARE(text.accessibleName(), QStringLiteral("Аня\nисполнилось - 30 годика (ов)"));
        QVERIFY(!text.GetScrolling());
        text.Start();
        QVERIFY(text.GetScrolling());
        // Start puts the text's top at the control's height of 60, just below the visible area.
        QCOMPARE(text.GetTextTop(), 60);
        text.Step();
        QCOMPARE(text.GetTextTop(), 60 - TScrollingText::StepPixels);
        // Starting again changes nothing.
        text.Start();
        QCOMPARE(text.GetTextTop(), 60 - TScrollingText::StepPixels);

        // The height of the two lines, used to find when the text has fully left at the top.
        const int textHeight = 2 * QFontMetrics(text.font()).lineSpacing();
        while (text.GetTextTop() > -textHeight + TScrollingText::StepPixels) text.Step();
        // The loop stops within one step of -textHeight; one more step carries the whole text
        // above the top, and it starts again at 60.
        text.Step();
        QCOMPARE(text.GetTextTop(), 60);

        // Halfway up, the first line's ink is centred.
        while (text.GetTextTop() > 20) text.Step();
        // White text on black makes the ink the only bright pixels.
        QPalette colors = text.palette();
        colors.setColor(QPalette::Window, Qt::black);
        colors.setColor(QPalette::WindowText, Qt::white);
        text.setPalette(colors);
        const QImage drawn = text.grab().toImage();
        int left = text.width();
        int right = -1;
        // Only the rows of the first line are scanned, from its top down one line spacing.
        for (int y = text.GetTextTop(); y < text.GetTextTop() + QFontMetrics(text.font()).lineSpacing(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (QColor(drawn.pixel(x, y)).lightness() > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY(right > left);
        QVERIFY(std::abs((left + right) / 2 - text.width() / 2) <= 2);
    }

    // The steps come from a timer while the control scrolls and is shown, and stop when hidden.
    void scrollingTextStepsOnlyWhileShown() {
        TScrollingText text;
        text.resize(100, 40);
        text.SetLines({QStringLiteral("line")});
        text.Start();
        // Showing the control lets its timer step; QTRY_VERIFY processes events until at least one
        // step has moved the text up.
        text.show();
        QTRY_VERIFY(text.GetTextTop() < 40);
        text.hide();
        const int top = text.GetTextTop();
        // Three step intervals, long enough for a running timer to have fired, yet the top must
        // not have moved.
        QTest::qWait(3 * TScrollingText::StepIntervalMs);
        QCOMPARE(text.GetTextTop(), top);
    }
};

// Generates main, which creates the application object the widgets need and runs the test slots.
QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
