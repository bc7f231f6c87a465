/*
 * Paints a group box over its auto-filled Window background. A frame in the palette's Mid colour
 * starts halfway down the caption's line. The caption is centred on the frame's top edge, on a
 * patch filled with the box colour that blanks the frame line beneath it. SetColor changes the
 * palette's Window colour, which the fill and the patch both use, so they always match.
 */
#include "framework/controls/StyledGroupBox.h"

#include "framework/WidgetColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace framework {

namespace {

// Space left between the frame line and the caption on either side.
constexpr int CaptionGap = 4;

}  // namespace

TStyledGroupBox::TStyledGroupBox(const QString& caption, QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    SetCaption(caption);
}

void TStyledGroupBox::SetCaption(const QString& caption) {
    caption_ = caption;
    setAccessibleName(caption);
    update();
}

QColor TStyledGroupBox::GetColor() const {
    return palette().color(QPalette::Window);
}

void TStyledGroupBox::SetColor(const QColor& color) {
    SetPaletteColors(*this, {QPalette::Window}, color);
}

void TStyledGroupBox::SetCaptionColor(const QColor& color) {
    captionColor_ = color;
    update();
}

void TStyledGroupBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QFont captionFont = font();
    // The caption is measured and drawn in a non-bold copy of the font, so the frame top follows
    // the caption's own height.
    captionFont.setBold(false);
    const QFontMetrics metrics(captionFont);
    // The frame runs through the middle of the caption's line.
    const int frameTop = metrics.height() / 2;
    painter.setPen(palette().color(QPalette::Mid));
    // The -1 on both sizes keeps the outline inside the widget, since drawRect with a one-pixel
    // pen covers one pixel more than the rectangle.
    painter.drawRect(QRect(0, frameTop, width() - 1, height() - frameTop - 1));
    // With no caption the frame stays unbroken.
    if (caption_.isEmpty()) return;
    const int captionWidth = metrics.horizontalAdvance(caption_);
    // For example, a width of 200 and a caption of 60 give x = 70 - 4 = 66 and a width of 68,
    // which leaves 4 px of gap on each side.
    const QRect captionRect((width() - captionWidth) / 2 - CaptionGap, 0, captionWidth + 2 * CaptionGap,
                            metrics.height());
    painter.fillRect(captionRect, GetColor());
    painter.setFont(captionFont);
    painter.setPen(captionColor_);
    painter.drawText(captionRect, Qt::AlignCenter, caption_);
}

}  // namespace framework
