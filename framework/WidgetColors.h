// Colouring a widget: the one way the program changes colours in a widget's palette.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <initializer_list>

namespace framework {

// Sets these roles of the widget's palette to the colour in every colour group; the other roles
// stay as they are (inherited from the parent until set).
inline void SetPaletteColors(QWidget& widget, std::initializer_list<QPalette::ColorRole> roles, const QColor& color) {
    QPalette colors = widget.palette();
    for (QPalette::ColorRole role : roles) colors.setColor(role, color);
    widget.setPalette(colors);
}

}  // namespace framework
