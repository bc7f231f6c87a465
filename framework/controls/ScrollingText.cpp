/*
 * Scrolls the lines upward. The step timer calls Step, which lowers textTop_ by StepPixels, wraps
 * it and repaints, and paintEvent draws the lines from textTop_ downward one line spacing apart.
 * Start places the text just below the bottom edge. UpdateTimer, called from Start, showEvent and
 * hideEvent, keeps the timer running only while the control scrolls and is visible. SetLines
 * leaves textTop_ alone, so the scroll carries on from where it is.
 */
#include "framework/controls/ScrollingText.h"

#include "framework/Guard.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace framework {

TScrollingText::TScrollingText(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    stepTimer_.setInterval(StepIntervalMs);
    Connect(&stepTimer_, &QTimer::timeout, this, &TScrollingText::Step);
}

void TScrollingText::SetLines(const QStringList& lines) {
    lines_ = lines;
    setAccessibleName(lines.join(QLatin1Char('\n')));
    update();
}

void TScrollingText::Start() {
    if (scrolling_) return;
    scrolling_ = true;
    // The first line's top sits at the bottom edge, so the text enters from below.
    textTop_ = height();
    UpdateTimer();
    update();
}

int TScrollingText::TextHeight() const {
    return static_cast<int>(lines_.size()) * QFontMetrics(font()).lineSpacing();
}

void TScrollingText::Step() {
    if (!scrolling_) return;
    textTop_ -= StepPixels;
    // Wrap: with a height of 100 and 3 lines of 15 px the text is 45 px tall, so when textTop_
    // reaches -45 the last line has left and textTop_ goes back to 100.
    if (textTop_ + TextHeight() <= 0) textTop_ = height();
    update();
}

void TScrollingText::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int lineSpacing = QFontMetrics(font()).lineSpacing();
    int top = textTop_;
    for (const QString& line : lines_) {
        // Only lines that overlap the control at least in part are drawn; lines above or below are
        // just counted past.
        if (top + lineSpacing > 0 && top < height()) {
            painter.drawText(QRect(0, top, width(), lineSpacing), Qt::AlignHCenter | Qt::AlignTop, line);
        }
        top += lineSpacing;
    }
}

void TScrollingText::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdateTimer();
}

void TScrollingText::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateTimer();
}

void TScrollingText::UpdateTimer() {
    if (scrolling_ && isVisible()) {
        stepTimer_.start();
    } else {
        stepTimer_.stop();
    }
}

}  // namespace framework
