#include "app/AboutForm.h"

#include "app/Colors.h"

namespace brisvel {

using namespace framework;

TForm3::TForm3() {
    setObjectName(QStringLiteral("Form3"));
    SetCaption(QStringLiteral("О программе Brisvel 1.1"));
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetClientSize(392, 205);
    SetPosition(poScreenCenter);
    SetColor(WindowColor);
    SetFontColor(LimeColor);
}

}  // namespace brisvel
