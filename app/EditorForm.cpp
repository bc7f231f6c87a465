#include "app/EditorForm.h"

#include "app/Colors.h"

namespace brisvel {

using namespace framework;

TForm2::TForm2() {
    setObjectName(QStringLiteral("Form2"));
    // The main window sets the real caption ("Добавление" or "Изменение") before each showing.
    SetCaption(QStringLiteral("Добавить"));
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetClientSize(390, 456);
    SetColor(WindowColor);
    SetFontColor(LimeColor);
}

}  // namespace brisvel
