// The main window: the menus and the commands.
#include "app/MainForm.h"

#include "app/AboutForm.h"
#include "app/EditorForm.h"
#include "app/SearchForm.h"
#include "framework/Guard.h"
#include "framework/MessageBox.h"
#include "framework/controls/GridView.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

namespace brisvel {

using framework::Connect;

namespace {

// Adds one named item with a shortcut to the menu and returns it, so the caller can keep it in a
// field and connect it.
QAction* AddItem(QMenu* menu, const char* objectName, const QString& text, const QKeySequence& shortcut) {
    QAction* item = menu->addAction(text);
    item->setObjectName(QLatin1StringView(objectName));
    item->setShortcut(shortcut);
    return item;
}

}  // namespace

// Builds the menu bar, connects each item to its handler, then builds the row popup; the popup
// copies the main items' shortcuts, so the main items must exist first, and it needs GridView1
// already made.
void TForm1::CreateMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = MainMenu1->addMenu(QStringLiteral("Файл"));
    N2 = AddItem(file, "N2", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* service = MainMenu1->addMenu(QStringLiteral("Сервис"));
    N4 = AddItem(service, "N4", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    N5 = AddItem(service, "N5", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    N6 = AddItem(service, "N6", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    N12 = AddItem(service, "N12", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    QMenu* help = MainMenu1->addMenu(QStringLiteral("Помощь"));
    N8 = AddItem(help, "N8", QStringLiteral("О программе"), QKeySequence(Qt::Key_F1));
    SetMenu(MainMenu1);

    Connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    Connect(N4, &QAction::triggered, this, &TForm1::N4Click);
    Connect(N5, &QAction::triggered, this, &TForm1::N5Click);
    Connect(N6, &QAction::triggered, this, &TForm1::N6Click);
    Connect(N12, &QAction::triggered, this, &TForm1::N12Click);
    Connect(N8, &QAction::triggered, this, &TForm1::N8Click);

    // The popup's items show the main menu's shortcuts; bound to the popup alone, they take no
    // keys from the main menu's items.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Takes the main item only to copy its shortcut; the popup item's triggered signal is
    // connected separately below.
    const auto popupItem = [this](const QString& text, QAction* mainItem) {
        QAction* item = PopupMenu1->addAction(text);
        item->setShortcut(mainItem->shortcut());
        item->setShortcutContext(Qt::WidgetShortcut);
        return item;
    };
    Connect(popupItem(QStringLiteral("Добавить"), N4), &QAction::triggered, this, &TForm1::N4Click);
    Connect(popupItem(QStringLiteral("Изменить"), N5), &QAction::triggered, this, &TForm1::N5Click);
    Connect(popupItem(QStringLiteral("Удалить"), N6), &QAction::triggered, this, &TForm1::N6Click);
    // Unlike the other three popup items, the search item is kept in a field and runs through
    // N13Click.
    N13 = popupItem(QStringLiteral("Поиск"), N12);
    N13->setObjectName(QStringLiteral("N13"));
    Connect(N13, &QAction::triggered, this, &TForm1::N13Click);

    // A right click on the rows; the header's own menu stays the columns'.
    QTableView& rows = GridView1->GetTable();
    rows.setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the click in its viewport's coordinates.
    Connect(&rows, &QWidget::customContextMenuRequested, this, [this, &rows](const QPoint& position) {
        PopupMenu1->popup(rows.viewport()->mapToGlobal(position));
    });
}

void TForm1::N2Click() {
    Close();
}

// Append starts a new record in the table before the editor opens modally; unlike N5Click it loads
// nothing into the editor.
void TForm1::N4Click() {
    Table1.Append();
    Form2->SetCaption(QStringLiteral("Добавление"));
    Form2->ShowModal();
}

// The table enters edit mode and the editor loads the current record before it is shown, so its
// fields hold that record's values.
void TForm1::N5Click() {
    Table1.Edit();
    Form2->SetCaption(QStringLiteral("Изменение"));
    Form2->LoadCurrentRecord();
    Form2->ShowModal();
}

// Nothing is deleted unless the user answers yes.
void TForm1::N6Click() {
    if (!framework::AskYesNo(QStringLiteral("Вы действительно хотите удалить запись?"),
                             QStringLiteral("Подтвердите удаление!"))) {
        return;
    }
    // The grid's focused row is the table's current record; a closed table shows no rows.
    if (Table1.GetActive() && !Table1.IsEmpty()) {
        Table1.Delete();
        StyledButton1Click();
    }
}

// The about window is modal.
void TForm1::N8Click() {
    Form3->ShowModal();
}

// The search window is shown without blocking the main window.
void TForm1::N12Click() {
    Form4->Show();
}

// Triggers the main menu's search item, so both items end in N12Click.
void TForm1::N13Click() {
    N12->trigger();
}

// canClose takes the user's answer; a "no" keeps the window open.
void TForm1::FormCloseQuery(bool& canClose) {
    canClose = framework::AskYesNo(QStringLiteral("Вы действительно хотите покинуть программу?"),
                                   QStringLiteral("Выходим?"));
}

}  // namespace brisvel
