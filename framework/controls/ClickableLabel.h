// A label that reports clicks and mouse moves: Clicked is emitted when the left button is
// pressed and released over the label; MouseMove when the mouse moves over it (the move stops
// here and does not reach the parent). Its text is its accessible name.
#pragma once

#include <QColor>
#include <QLabel>

namespace framework {

class TClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit TClickableLabel(QWidget* parent = nullptr);
    explicit TClickableLabel(const QString& text, QWidget* parent = nullptr);

    QColor GetFontColor() const;
    void SetFontColor(const QColor& color);

Q_SIGNALS:
    void Clicked();
    void MouseMove();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace framework
