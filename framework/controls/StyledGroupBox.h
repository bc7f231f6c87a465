// A group box drawn in the program's style: a filled background, a thin frame and the caption
// centred at the top in the caption colour, normal weight (the box's children keep the font they
// inherit). The caption is the box's accessible name.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace framework {

class TStyledGroupBox : public QWidget {
    Q_OBJECT

public:
    explicit TStyledGroupBox(const QString& caption = {}, QWidget* parent = nullptr);

    QString GetCaption() const { return caption_; }
    void SetCaption(const QString& caption);
    QColor GetColor() const;
    void SetColor(const QColor& color);
    QColor GetCaptionColor() const { return captionColor_; }
    void SetCaptionColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor captionColor_{Qt::green};
};

}  // namespace framework
