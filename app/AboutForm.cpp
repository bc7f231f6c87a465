/*
 * Builds the about dialog at fixed pixel positions and wires its four clickable labels: a click on
 * one passes that label's web or mail link to OpenLink, and moving over one turns it lime. Moving
 * over the window's own area, Image1, Label1 or Label3 calls FormMouseMove, which paints all four
 * links red again. So a lit link stays lime until the mouse crosses one of those areas. FormCreate
 * copies the main window's logo into Image1 only when Form1 exists. The "Ok!" button just closes
 * the dialog.
 */
#include "app/AboutForm.h"

#include "app/Colors.h"
#include "app/Links.h"
#include "app/MainForm.h"
#include "app/ProjectAddresses.h"
#include "framework/Guard.h"
#include "framework/WidgetColors.h"
#include "framework/controls/ClickableLabel.h"
#include "framework/controls/OwnAreaMouseMove.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <initializer_list>

namespace brisvel {

using namespace framework;

namespace {

// The resting colour of every link. Hovering a link swaps it for LimeColor, and FormMouseMove
// brings this one back.
const QColor LinkColor(Qt::red);

// The window face's stand-in sets letters a little wider than the face itself: this close (in
// percent of the usual spacing), the description's longest line fits the label's width.
constexpr qreal DescriptionLetterSpacing = 96;

// The subject of every mail written from this window.
const QString FeedbackSubject = QStringLiteral("Отзыв о программе Brisvel");

// A bold face of the given family and point size, used for the link labels.
QFont BoldFont(const QString& family, int points) {
    QFont font(family, points);
    font.setBold(true);
    return font;
}

// The screen-reader description of a mail link, with the address filled into %1.
QString MailDescription(QLatin1StringView address) {
    return QStringLiteral("Написать письмо: %1").arg(address);
}

}  // namespace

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

    // adjustSize runs after the text is set, so each plain label is exactly as large as its text;
    // Label1 overrides this below with a fixed size.
    const auto makeLabel = [this](const char* name, const QString& text, QPoint place) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1StringView(name));
        label->move(place);
        label->adjustSize();
        return label;
    };
    // Each link label gets its own font and LinkColor, a pointing-hand cursor and a spoken
    // description, then is sized to its text like the plain labels.
    const auto makeLink = [this](const char* name, const QString& text, QPoint place, const QString& description,
                                 const QFont& font) {
        auto* link = new TClickableLabel(text, this);
        link->setObjectName(QLatin1StringView(name));
        link->setFont(font);
        link->SetFontColor(LinkColor);
        link->setCursor(Qt::PointingHandCursor);
        link->setAccessibleDescription(description);
        link->move(place);
        link->adjustSize();
        return link;
    };
    // Taken from the window's font after the form is set up, so the two developer links share its
    // family and size, only bold.
    const QFont boldWindowFont = BoldFont(font().family(), font().pointSize());

    Label1 = makeLabel("Label1",
                       QStringLiteral("Данный программный продукт\n"
                                      "предназначен для более комфортного\n"
                                      "ведения базы данных\n"
                                      "о друзьях в сети Интернет.\n"
                                      "Подробнее о программе\n"
                                      "и обновление можно найти по адресу:"),
                       {192, 8});
    // Top-left alignment keeps the six lines anchored while the label is later given a fixed size
    // larger than its text.
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont descriptionFont = font();
    descriptionFont.setLetterSpacing(QFont::PercentageSpacing, DescriptionLetterSpacing);
    Label1->setFont(descriptionFont);
    // A fixed 196×78 box replaces the size adjustSize chose, because the narrowed letter spacing
    // changes the text's width.
    Label1->resize(196, 78);

    Label2 = makeLink("Label2", ProjectSite, {192, 88}, QStringLiteral("Открыть сайт программы"),
                      BoldFont(QStringLiteral("Comic Sans MS"), 10));
    // Fixed to the width of the column right of the logo (192 + 184 = 376 of the 392-pixel client
    // width).
    Label2->resize(184, 19);

    Label3 = makeLabel("Label3", QStringLiteral("Разработчики:"), {8, 120});
    Label4 = makeLink("Label4", QStringLiteral("Korvalen (%1)").arg(FirstDeveloperMail), {8, 136},
                      MailDescription(FirstDeveloperMail), boldWindowFont);
    Label5 = makeLink("Label5", QStringLiteral("Tamrod (%1)").arg(SecondDeveloperMail), {8, 152},
                      MailDescription(SecondDeveloperMail), boldWindowFont);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(-8, 168, 393, 1);

    Label6 = makeLabel("Label6", QStringLiteral("Особые благодарности:"), {8, 184});
    Label7 = makeLink("Label7", QStringLiteral("Зеларину"), {136, 182}, MailDescription(ThankedPersonMail),
                      BoldFont(QStringLiteral("MS Sans Serif"), 10));

    StyledButton1 = new QPushButton(QStringLiteral("Ok!"), this);
    StyledButton1->setObjectName(QStringLiteral("StyledButton1"));
    StyledButton1->setGeometry(312, 176, 75, 25);
    // Only the button's text role turns red; its face keeps the palette's button colour.
    SetPaletteColors(*StyledButton1, {QPalette::ButtonText}, Qt::red);

    Connect(Label2, &TClickableLabel::Clicked, this, &TForm3::Label2Click);
    Connect(Label4, &TClickableLabel::Clicked, this, &TForm3::Label4Click);
    Connect(Label5, &TClickableLabel::Clicked, this, &TForm3::Label5Click);
    Connect(Label7, &TClickableLabel::Clicked, this, &TForm3::Label7Click);
    Connect(Label2, &TClickableLabel::MouseMove, this, &TForm3::Label2MouseMove);
    Connect(Label4, &TClickableLabel::MouseMove, this, &TForm3::Label4MouseMove);
    Connect(Label5, &TClickableLabel::MouseMove, this, &TForm3::Label5MouseMove);
    Connect(Label7, &TClickableLabel::MouseMove, this, &TForm3::Label7MouseMove);
    // Label6 and the button are not in this list, so passing over them leaves the link colours as
    // they are.
    for (QWidget* area : std::initializer_list<QWidget*>{this, Image1, Label1, Label3}) {
        OnOwnAreaMouseMove(area, [this] { FormMouseMove(); });
    }
    Connect(StyledButton1, &QPushButton::clicked, this, &TForm3::StyledButton1Click);
}

void TForm3::FormCreate() {
    // Without a main window the logo area simply stays empty.
    if (Form1) Image1->setPixmap(Form1->GetLogoPicture());
}

// A refused link says why at the link itself.
void TForm3::Label2Click() {
    OpenLink(WebLink(ProjectSite), Label2);
}

void TForm3::Label4Click() {
    OpenLink(MailLink(FirstDeveloperMail, FeedbackSubject), Label4);
}

void TForm3::Label5Click() {
    OpenLink(MailLink(SecondDeveloperMail, FeedbackSubject), Label5);
}

void TForm3::Label7Click() {
    OpenLink(MailLink(ThankedPersonMail, FeedbackSubject), Label7);
}

void TForm3::Label2MouseMove() {
    Label2->SetFontColor(LimeColor);
}

void TForm3::Label4MouseMove() {
    Label4->SetFontColor(LimeColor);
}

void TForm3::Label5MouseMove() {
    Label5->SetFontColor(LimeColor);
}

void TForm3::Label7MouseMove() {
    Label7->SetFontColor(LimeColor);
}

void TForm3::FormMouseMove() {
    // All four links are reset at once, because which one was lit is not recorded.
    for (TClickableLabel* link : {Label2, Label4, Label5, Label7}) link->SetFontColor(LinkColor);
}

void TForm3::StyledButton1Click() {
    // The button only closes the window; the links have no other effect on the dialog.
    Close();
}

}  // namespace brisvel
