// Mouse moves over a widget's own area, for controls that react to the mouse passing over the
// background around other controls.
#pragma once

#include <functional>

class QWidget;

namespace framework {

// Makes a mouse move over the widget's own area (not over a child of it) call handler, inside
// Guard; a scroll area's content (its viewport) counts as its own area. A move that a child
// passes on to its parent (a child that tracks the mouse but ignores the move) still belongs to
// the child, so moving over other controls calls nothing. The move goes on as without the watch,
// which lasts as long as the widget.
void OnOwnAreaMouseMove(QWidget* widget, std::function<void()> handler);

}  // namespace framework
