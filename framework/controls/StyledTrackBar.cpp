/*
 * Sets up a horizontal slider with no ticks and a step of 1, draws a gradient groove and a silver
 * handle through a style sheet, and forwards every valueChanged to Change.
 */
#include "framework/controls/StyledTrackBar.h"

namespace framework {

TStyledTrackBar::TStyledTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
    setSingleStep(1);
    setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 8px; border: 1px solid gray;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 black, stop:1 white); }"
        "QSlider::handle:horizontal { width: 10px; margin: -6px 0; background: silver;"
        " border: 1px solid gray; }"));
    connect(this, &QSlider::valueChanged, this, &TStyledTrackBar::Change);
}

}  // namespace framework
