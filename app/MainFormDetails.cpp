// The main window: the current friend's details, and the hover colouring of their links.
#include "app/MainForm.h"

#include "app/Colors.h"
#include "framework/Guard.h"
#include "framework/controls/DBText.h"
#include "framework/controls/OwnAreaMouseMove.h"
#include "framework/controls/StyledGroupBox.h"

#include <QFont>
#include <QLabel>

namespace brisvel {

using namespace framework;

namespace {

// The resting colour of every detail text; the link texts turn lime under the mouse and back to
// this on the background.
const QColor LinkColor(Qt::red);

QFont NicknameFont() {
    QFont font(QStringLiteral("Comic Sans MS"), 14);
    font.setBold(true);
    return font;
}

QFont DescriptionFont() {
    QFont font(QStringLiteral("Comic Sans MS"), 10);
    font.setBold(false);
    font.setItalic(true);
    return font;
}

}  // namespace

// Needs Panel2, so it runs after CreatePanels; the group box sits at 392,251 and is 529 by 286.
void TForm1::CreateDetails() {
    StyledGroupBox2 = new TStyledGroupBox(QStringLiteral("Информация"), Panel2);
    StyledGroupBox2->setObjectName(QStringLiteral("StyledGroupBox2"));
    StyledGroupBox2->setGeometry(392, 251, 529, 286);
    StyledGroupBox2->SetColor(WindowColor);
    StyledGroupBox2->SetCaptionColor(LimeColor);

    // Each detail text is red and follows DataSource1's current record through the named table
    // field.
    const auto makeText = [this](const char* name, const char* field) {
        auto* text = new TDBText(StyledGroupBox2);
        text->setObjectName(QLatin1StringView(name));
        text->SetFontColor(LinkColor);
        text->SetDataSource(&DataSource1);
        text->SetDataField(field);
        return text;
    };

    // The three nicknames, one under the other, each row as high as its text.
    struct TNicknameRow {
        // A reference to the form's member pointer, so the loop below stores each new text in
        // DBText5, DBText6 or DBText7.
        TDBText*& Text;
        const char* Name;
        const char* Field;
        int Top;
    };
    // The tops are 26 apart, one row's height: 16, 42, 68.
    const TNicknameRow nicknames[] = {
        {DBText5, "DBText5", "Nick", 16},
        {DBText6, "DBText6", "Nick2", 42},
        {DBText7, "DBText7", "Nick3", 68},
    };
    for (const TNicknameRow& row : nicknames) {
        row.Text = makeText(row.Name, row.Field);
        row.Text->setFont(NicknameFont());
        row.Text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        row.Text->setGeometry(2, row.Top, 525, 26);
        row.Text->SetAutoSize(true);
    }

    // The contacts: a lime caption right-aligned against its red, underlined value.
    struct TContactRow {
        TDBText*& Text;
        const char* Name;
        const char* Field;
        const char* LabelName;
        const char* Caption;
        int Top;
    };
    const TContactRow contacts[] = {
        {DBText1, "DBText1", "WWW", "Label1", "Домашняя страница:", 103},
        {DBText2, "DBText2", "e-mail", "Label2", "Электронная почта:", 119},
        {DBText3, "DBText3", "ICQ", "Label3", "Номер ICQ:", 135},
        {DBText4, "DBText4", "Telefone", "Label4", "Номер телефона:", 151},
    };
    // With the group box 529 wide: each caption spans 2 to 131 (width 135 - 4 - 2 = 129), its
    // value 135 to 525 (width 529 - 135 - 4 = 390).
    constexpr int ValueLeft = 135;
    constexpr int CaptionGap = 4;  // between a caption's right edge and its value
    for (const TContactRow& row : contacts) {
        auto* caption = new QLabel(QString::fromUtf8(row.Caption), StyledGroupBox2);
        caption->setObjectName(QLatin1StringView(row.LabelName));
        caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
        caption->setGeometry(2, row.Top, ValueLeft - CaptionGap - 2, 16);

        row.Text = makeText(row.Name, row.Field);
        // The window's font, made bold in the constructor, with an underline added for the contact
        // values.
        QFont linkFont = font();
        linkFont.setUnderline(true);
        row.Text->setFont(linkFont);
        row.Text->setGeometry(ValueLeft, row.Top, 529 - ValueLeft - 4, 16);
        caption->setBuddy(row.Text);
    }

    // The description wraps within a 525 by 116 area below the contacts, up to the group box's
    // bottom (168 + 116 = 284).
    DBText8 = makeText("DBText8", "Opis");
    DBText8->setFont(DescriptionFont());
    DBText8->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DBText8->setWordWrap(true);
    DBText8->setGeometry(2, 168, 525, 116);

    // Only the home page and e-mail texts open anything when clicked, so only they get the hand
    // cursor.
    for (TDBText* link : {DBText1, DBText2}) link->setCursor(Qt::PointingHandCursor);
    Connect(DBText1, &TDBText::Clicked, this, &TForm1::DBText1Click);
    Connect(DBText2, &TDBText::Clicked, this, &TForm1::DBText2Click);
    // A move over a link turns it lime; Panel2MouseMove, reached from the areas attached with
    // AttachPanel2MouseMove, turns the links red again.
    Connect(DBText1, &TDBText::MouseMove, this, &TForm1::DBText1MouseMove);
    Connect(DBText2, &TDBText::MouseMove, this, &TForm1::DBText2MouseMove);
}

void TForm1::DBText1MouseMove() {
    DBText1->SetFontColor(LimeColor);
}

void TForm1::DBText2MouseMove() {
    DBText2->SetFontColor(LimeColor);
}

void TForm1::Panel2MouseMove() {
    for (TDBText* link : {DBText1, DBText2, DBText3}) link->SetFontColor(LinkColor);
}

// Moves over the widget's children do not count, so hovering a link inside it does not reset the
// colours.
void TForm1::AttachPanel2MouseMove(QWidget* widget) {
    OnOwnAreaMouseMove(widget, [this] { Panel2MouseMove(); });
}

}  // namespace brisvel
