#include "framework/controls/StyledLabel.h"

#include "framework/WidgetColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace framework {

namespace {

// How far the light copy lies up and to the left of the text: one pixel reads as relief, more
// as a double image.
constexpr QPoint EffectOffset(-1, -1);

}  // namespace

TStyledLabel::TStyledLabel(const QString& caption, QWidget* parent) : QWidget(parent) {
    SetCaption(caption);
}

void TStyledLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    setAccessibleName(caption);
    updateGeometry();
    update();
}

QColor TStyledLabel::GetFontColor() const {
    return palette().color(QPalette::WindowText);
}

void TStyledLabel::SetFontColor(const QColor& color) {
    SetPaletteColors(*this, {QPalette::WindowText}, color);
}

void TStyledLabel::SetEffectColor(const QColor& color) {
    effectColor_ = color;
    update();
}

QSize TStyledLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // Room for the copy beside the text.
    return {metrics.horizontalAdvance(caption_) + 1, metrics.height() + 1};
}

void TStyledLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setFont(font());
    // The text keeps the whole rectangle; the copy is drawn shifted beside it.
    const QRect textRect = rect().adjusted(-EffectOffset.x(), -EffectOffset.y(), 0, 0);
    const int alignment = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    painter.setPen(effectColor_);
    painter.drawText(textRect.translated(EffectOffset), alignment, caption_);
    painter.setPen(GetFontColor());
    painter.drawText(textRect, alignment, caption_);
}

}  // namespace framework
