/*
 * Calls a handler for mouse moves over a widget's own area. An event filter, parented to the
 * widget so that it lasts as long as the widget, watches the moves. It calls the handler inside
 * Guard only when no child lies under the pointer. A scroll area also gets a filter on its
 * viewport, and mouse tracking is switched on so that moves with no button pressed arrive.
 */
#include "framework/controls/OwnAreaMouseMove.h"

#include "framework/Guard.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <utility>

namespace framework {

namespace {

class TOwnAreaMouseMoveFilter : public QObject {
public:
    TOwnAreaMouseMoveFilter(QObject* parent, std::function<void()> handler)
        : QObject(parent), handler_(std::move(handler)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            const auto* move = static_cast<QMouseEvent*>(event);
            // A move passed up from a child carries a point the child covers, so childAt finds it
            // and the handler is not called.
            if (widget->childAt(move->position().toPoint()) == nullptr) Guard(handler_);
        }
        // Returning false lets the move continue to the widget as if unwatched.
        return false;
    }

private:
    std::function<void()> handler_;
};

}  // namespace

void OnOwnAreaMouseMove(QWidget* widget, std::function<void()> handler) {
    // The viewport's filter gets a copy of the handler, which must happen before the handler is
    // moved into the scroll area's own filter below.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) OnOwnAreaMouseMove(area->viewport(), handler);
    // Without tracking, a move with no button pressed never reaches the widget.
    widget->setMouseTracking(true);
    widget->installEventFilter(new TOwnAreaMouseMoveFilter(widget, std::move(handler)));
}

}  // namespace framework
