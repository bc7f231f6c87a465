#include "app/MainForm.h"

#include "app/Colors.h"

namespace brisvel {

using namespace framework;

TForm1::TForm1() {
    setObjectName(QStringLiteral("Form1"));
    SetCaption(QStringLiteral("Brisvel 1.1"));
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu, biMinimize});
    SetClientSize(927, 549);
    SetPosition(poScreenCenter);
    SetColor(WindowColor);
    QFont boldFont = font();
    boldFont.setBold(true);
    setFont(boldFont);
    SetFontColor(LimeColor);
}

}  // namespace brisvel
