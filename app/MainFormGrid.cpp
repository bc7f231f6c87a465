// The main window: the record grid.
#include "app/Colors.h"
#include "app/MainForm.h"
#include "framework/controls/GridView.h"

#include <QLabel>

namespace brisvel {

using namespace framework;

// Builds the record grid inside Panel2, so CreatePanels must have made Panel2 first; CreatePhoto
// attaches a mouse handler to GridView1 and so must run after this.
void TForm1::CreateGrid() {
    GridView1 = new TGridView(Panel2);
    GridView1->setObjectName(QStringLiteral("GridView1"));
    // The caption label is a widget of its own and gets its own object name, apart from the
    // grid's.
    GridView1->GetCaptionLabel().setObjectName(QStringLiteral("GridView1Level1"));
    GridView1->setGeometry(2, 2, 687, 248);
    GridView1->SetCaption(QStringLiteral("Друзья"));
    GridView1->SetStyles({.Background = WindowColor,
                          .CaptionText = LimeColor,
                          .HeaderText = Qt::red,
                          .RowBackground = RowBlue,
                          .RowText = LimeColor,
                          .InactiveText = Qt::red,
                          .InactivePointSize = 10});
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    // Each entry is the field name, the header text, the width in pixels, the alignment and
    // whether it starts visible; the seven visible widths add up to 665 pixels of the grid's 687.
    GridView1->SetColumns({
        {"Nick", QStringLiteral("Ник"), 96, left, true},
        {"Nick2", QStringLiteral("Второй Ник"), 95, left, true},
        {"Nick3", QStringLiteral("Третий Ник"), 107, left, true},
        {"Family", QStringLiteral("Фамилия"), 84, left, true},
        {"Imya", QStringLiteral("Имя"), 85, left, true},
        {"Otchestvo", QStringLiteral("Отчество"), 93, left, true},
        {"DR", QStringLiteral("Дата Рождения"), 105, Qt::AlignCenter, true},
        // Hidden until the user brings them in through the header's menu.
        {"Foto", QStringLiteral("Foto"), 64, left, false},
        {"WWW", QStringLiteral("WWW"), 64, left, false},
        {"e-mail", QStringLiteral("e-mail"), 64, left, false},
        {"ICQ", QStringLiteral("ICQ"), 64, left, false},
        {"Telefone", QStringLiteral("Telefone"), 64, left, false},
        {"Opis", QStringLiteral("Opis"), 64, left, false},
    });
    // The grid reads DataSource1, the same source that the photograph in CreatePhoto reads.
    GridView1->SetDataSource(&DataSource1);
}

}  // namespace brisvel
