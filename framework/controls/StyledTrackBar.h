// A horizontal track bar: a range, a position moving by a step, no ticks, its track filled with a
// black-to-white gradient. Change is emitted whenever the position changes, by the user or by code.
#pragma once

#include <QSlider>

namespace framework {

class TStyledTrackBar : public QSlider {
    Q_OBJECT

public:
    explicit TStyledTrackBar(QWidget* parent = nullptr);

    int GetMin() const { return minimum(); }
    int GetMax() const { return maximum(); }
    void SetRange(int min, int max) { setRange(min, max); }
    int GetPosition() const { return value(); }
    void SetPosition(int position) { setValue(position); }
    // How far one arrow key moves the position.
    int GetLineSize() const { return singleStep(); }
    void SetLineSize(int step) { setSingleStep(step); }

Q_SIGNALS:
    void Change();
};

}  // namespace framework
