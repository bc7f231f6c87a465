#include "app/SearchForm.h"

#include "app/Colors.h"

namespace brisvel {

using namespace framework;

TForm4::TForm4() {
    setObjectName(QStringLiteral("Form4"));
    SetCaption(QStringLiteral("Поиск"));
    SetBorderStyle(bsDialog);
    SetBorderIcons({biSystemMenu, biMinimize});
    // It does not block the main window, so it must not disappear behind it.
    SetFormStyle(fsStayOnTop);
    SetClientSize(352, 41);
    SetPosition(poMainFormCenter);
    SetColor(WindowColor);
}

}  // namespace brisvel
