// The colours the program's windows share.
#pragma once

#include <QColor>

namespace brisvel {

// Background of every window, panel and group box: a dark blue.
inline const QColor WindowColor(6, 7, 101);
// Text on that background.
inline const QColor LimeColor(0, 255, 0);
// The grid's data rows and the editor's edits and lists: a bright blue.
inline const QColor RowBlue(26, 66, 255);

}  // namespace brisvel
