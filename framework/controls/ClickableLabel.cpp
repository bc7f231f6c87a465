/*
 * Decides a click from the press and the release together, keeping the press in pressed_ between
 * them. Mouse tracking lets MouseMove fire on hover, not only during a drag. The font colour is
 * kept in the palette's WindowText role.
 */
#include "framework/controls/ClickableLabel.h"

#include "framework/WidgetColors.h"

#include <QMouseEvent>
#include <QPalette>

namespace framework {

TClickableLabel::TClickableLabel(QWidget* parent) : TClickableLabel(QString(), parent) {}

TClickableLabel::TClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Without tracking, Qt sends move events only while a button is held down.
    setMouseTracking(true);
}

QColor TClickableLabel::GetFontColor() const {
    return palette().color(QPalette::WindowText);
}

void TClickableLabel::SetFontColor(const QColor& color) {
    SetPaletteColors(*this, {QPalette::WindowText}, color);
}

void TClickableLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press elsewhere, or a drag off the label before release, gives no click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared on every release, so a later release without a new left press cannot click.
    pressed_ = false;
    event->accept();
    if (click) Q_EMIT Clicked();
}

void TClickableLabel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT MouseMove();
}

}  // namespace framework
