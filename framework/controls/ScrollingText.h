// Lines of text, centred, moving from the bottom of the control to the top in an endless loop:
// the text enters at the bottom edge, rises a step at a time until its last line has left at the
// top, and enters at the bottom again. Changing the lines keeps the scrolling going from where
// it is. Drawn in the control's font, its WindowText colour on its Window colour.
//
// States: still (as made) -> scrolling (Start); nothing stops it. The step timer runs only while
// the control scrolls and is visible, so a hidden control costs nothing.
//
// The lines, one per line, are the control's accessible name. GUI thread only.
#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace framework {

class TScrollingText : public QWidget {
    Q_OBJECT

public:
    // Time between two steps.
    static constexpr int StepIntervalMs = 50;
    // Pixels risen per step: with the 50 ms step, 20 pixels a second, slow enough to read.
    static constexpr int StepPixels = 1;

    explicit TScrollingText(QWidget* parent = nullptr);

    const QStringList& GetLines() const { return lines_; }
    void SetLines(const QStringList& lines);

    bool GetScrolling() const { return scrolling_; }
    // Starts the scrolling; nothing when it scrolls already.
    void Start();

    // Where the first line's top is, in the control's coordinates: the height of the control
    // when the text is about to enter, below minus the text's height when it has left.
    int GetTextTop() const { return textTop_; }
    // One step of the scroll (the timer's tick).
    void Step();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int TextHeight() const;
    void UpdateTimer();

    QStringList lines_;
    bool scrolling_ = false;
    int textTop_ = 0;
    QTimer stepTimer_;
};

}  // namespace framework
