#include "framework/controls/DBText.h"

#include "framework/data/Field.h"
#include "framework/data/FieldText.h"

#include <QMouseEvent>
#include <QPalette>

#include <algorithm>
#include <utility>

namespace framework {

TDBText::TDBText(QWidget* parent) : QLabel(parent) {
    setMouseTracking(true);
    link_.OnDataChange = [this] { ShowField(); };
    link_.OnActiveChange = [this] { ShowField(); };
}

void TDBText::SetDataSource(TDataSource* source) {
    link_.SetDataSource(source);
    ShowField();
}

void TDBText::SetDataField(std::string name) {
    link_.SetFieldName(std::move(name));
    ShowField();
}

void TDBText::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitHeight();
}

QColor TDBText::GetFontColor() const {
    return palette().color(QPalette::WindowText);
}

void TDBText::SetFontColor(const QColor& color) {
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
}

void TDBText::ShowField() {
    const TField* field = link_.GetField();
    setText(field != nullptr && link_.GetActive() ? FieldDisplayText(*field) : QString());
    FitHeight();
}

void TDBText::FitHeight() {
    if (!autoSize_) return;
    // An empty text still takes one line, so the rows below do not jump.
    const int textHeight = wordWrap() && !text().isEmpty() ? heightForWidth(width()) : sizeHint().height();
    resize(width(), std::max(textHeight, fontMetrics().height()));
}

void TDBText::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TDBText::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) Q_EMIT Clicked();
}

void TDBText::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT MouseMove();
}

}  // namespace framework
