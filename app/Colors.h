// The colours the program's windows share.
#pragma once

#include <QColor>

namespace brisvel {

// Background of every window, panel and group box: a dark blue.
inline const QColor WindowColor(6, 7, 101);
// Text on that background.
inline const QColor LimeColor(0, 255, 0);

}  // namespace brisvel
