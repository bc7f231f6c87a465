// The main window: Panel2, the logo and the birthday group.
#include "app/MainForm.h"

#include "app/Colors.h"
#include "framework/controls/StyledGroupBox.h"

#include <QFont>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace brisvel {

using namespace framework;

namespace {

// The logo's own size; the panel stretches it.
constexpr QSize LogoSize(308, 231);

// The program's name on a dark-to-bright blue gradient, drawn here instead of stored.
QPixmap MakeLogo() {
    QImage logo(LogoSize, QImage::Format_RGB32);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, LogoSize.height());
    background.setColorAt(0, WindowColor);
    background.setColorAt(1, RowBlue);
    painter.fillRect(logo.rect(), background);
    QFont nameFont(QStringLiteral("Comic Sans MS"));
    nameFont.setPixelSize(64);  // the name fills most of the picture's width
    nameFont.setBold(true);
    painter.setFont(nameFont);
    painter.setPen(LimeColor);
    painter.drawText(logo.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("Brisvel"));
    QFont versionFont = nameFont;
    versionFont.setPixelSize(28);  // the version under the name, smaller
    painter.setFont(versionFont);
    painter.setPen(Qt::white);
    painter.drawText(logo.rect().adjusted(0, 100, 0, 0), Qt::AlignCenter, QStringLiteral("1.1"));
    painter.end();
    return QPixmap::fromImage(logo);
}

}  // namespace

void TForm1::CreatePanels() {
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, 927, 549);
    Panel2->setAutoFillBackground(true);  // the window's colour, inherited

    Panel1 = new QFrame(Panel2);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(690, 1, 233, 146);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Brisvel"));
    Image1->setGeometry(Panel1->contentsRect());
    Image1->setScaledContents(true);
    Image1->setPixmap(MakeLogo());

    StyledGroupBox3 = new TStyledGroupBox(QStringLiteral("Сегодня День Рождения отмечает"), Panel2);
    StyledGroupBox3->setObjectName(QStringLiteral("StyledGroupBox3"));
    StyledGroupBox3->setGeometry(693, 148, 229, 105);
    StyledGroupBox3->SetColor(WindowColor);
    StyledGroupBox3->SetCaptionColor(LimeColor);
}

QPixmap TForm1::GetLogoPicture() const {
    return Image1->pixmap();
}

}  // namespace brisvel
