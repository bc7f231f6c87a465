#include "app/AboutForm.h"

#include "app/Colors.h"
#include "app/MainForm.h"

#include <QLabel>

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

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Brisvel"));
    Image1->setGeometry(0, 0, 185, 113);
    Image1->setScaledContents(true);
}

void TForm3::FormCreate() {
    if (Form1) Image1->setPixmap(Form1->GetLogoPicture());
}

}  // namespace brisvel
