// Mouse moves for the window tests, delivered as the window system's would be.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

// A mouse move at the point of the widget, delivered to the innermost widget there, as the
// window system's would be.
inline void MoveMouseOver(QWidget* widget, QPoint at) {
    QWidget* target = widget;
    if (QWidget* child = widget->childAt(at)) {
        at = child->mapFrom(widget, at);
        target = child;
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}
