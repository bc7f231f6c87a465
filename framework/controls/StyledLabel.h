// A one-line label drawn in the program's style: the text over a light copy of itself set one
// pixel up and to the left, which lifts the letters off a dark background. The text is the
// label's accessible name.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace framework {

class TStyledLabel : public QWidget {
    Q_OBJECT

public:
    explicit TStyledLabel(const QString& caption = {}, QWidget* parent = nullptr);

    QString GetCaption() const { return caption_; }
    void SetCaption(const QString& caption);
    QColor GetFontColor() const;
    void SetFontColor(const QColor& color);
    // The colour of the copy behind the text.
    QColor GetEffectColor() const { return effectColor_; }
    void SetEffectColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    // Half-transparent white: lighter than any background, yet showing its hue.
    QColor effectColor_{255, 255, 255, 128};
};

}  // namespace framework
