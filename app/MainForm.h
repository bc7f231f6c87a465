// The main window: the friends table, the current friend's details, today's birthdays.
//
// The window owns the friends table component Table1, its data source and the table's thirteen
// persistent fields, joined to Table1 in the table's order. FormCreate opens the table in its
// folder (made with the table on the first start); it stays open until the window is destroyed.
// When opening fails the window still opens, with the table closed.
#pragma once

#include "components/StrataTable.h"
#include "framework/Form.h"
#include "framework/data/DataSource.h"
#include "framework/data/DateTime.h"
#include "framework/data/Field.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;

namespace framework {
class TDBImage;
class TDBText;
class TGridView;
class TScrollingText;
class TStyledGroupBox;
class TStyledTrackBar;
}  // namespace framework

namespace brisvel {

class TForm1 : public framework::TForm {
    Q_OBJECT

public:
    TForm1();
    // Closes the table while its fields and data source still exist.
    ~TForm1() override;

    components::TStrataTable Table1{this};
    framework::TDataSource DataSource1{&Table1};

    framework::TStringField Table1Nick{25};
    framework::TStringField Table1Nick2{20};
    framework::TStringField Table1Nick3{25};
    framework::TStringField Table1Family{25};
    framework::TStringField Table1Imya{25};
    framework::TStringField Table1Otchestvo{25};
    framework::TDateField Table1DR;
    framework::TGraphicField Table1Foto;
    framework::TStringField Table1WWW{25};
    framework::TStringField Table1email{25};
    framework::TStringField Table1ICQ{25};
    framework::TStringField Table1Telefone{20};
    framework::TStringField Table1Opis{100};

    // commands (MainFormMenus.cpp): the menus, their items by their handlers' names, and the
    // handlers. The main menu's items hold the shortcuts; the grid's popup shows them.
    QMenuBar* MainMenu1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N2 = nullptr;   // "Выход"
    QAction* N4 = nullptr;   // "Добавить"
    QAction* N5 = nullptr;   // "Изменить"
    QAction* N6 = nullptr;   // "Удалить"
    QAction* N12 = nullptr;  // "Поиск"
    QAction* N8 = nullptr;   // "О программе"
    QAction* N13 = nullptr;  // the popup's "Поиск"
    void N2Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N8Click();
    void N12Click();
    void N13Click();

    // grid: the record grid over DataSource1, one row per record (MainFormGrid.cpp).
    framework::TGridView* GridView1 = nullptr;

    // The logo picture (Image1's), which the about window copies when it is made.
    QPixmap GetLogoPicture() const;

    // birthdays (MainFormBirthdays.cpp): the friends whose birthday is today, scrolling in the
    // group StyledGroupBox3, rebuilt by StyledButton1Click just after start (Timer1's first
    // tick), every 50 minutes after, on "Обновить" and after each deletion.
    framework::TScrollingText* ListDR1 = nullptr;
    QPushButton* StyledButton1 = nullptr;  // "Обновить"
    QTimer* Timer1 = nullptr;
    void StyledButton1Click();
    void Timer1Timer();
    // Today's date for the birthday list; tests put their own clock here.
    std::function<framework::TDateTime()> Today = framework::Date;

protected:
    // Locates the table's folder and opens the table there, making both on the first start. A
    // damaged table is repaired when the user agrees.
    void FormCreate() override;
    // Closes only when the user confirms, whichever way the window is closed.
    void FormCloseQuery(bool& canClose) override;

private:
    // Asks whether to repair the damaged table in folder, keeping its files aside; repairs and
    // opens it on Yes. False on No: the damage stands.
    bool RepairFriendsTable(const std::string& folder, const std::exception& damage);

    // The home-page and e-mail links of the details (MainFormLinks.cpp): open the friend's home
    // page or a new mail to the friend.
    void DBText1Click();
    void DBText2Click();

    // The panel covering the client area; every area lies on it.
    QWidget* Panel2 = nullptr;

    // The window's areas, each made in a file of its own (MainForm<Area>.cpp), in this order.
    void CreatePanels();   // Panel2, the logo Panel1/Image1, the birthday group StyledGroupBox3
    void CreateGrid();     // GridView1 over DataSource1
    void CreateDetails();  // StyledGroupBox2: the labels and DBText1 ... DBText8
    void CreatePhoto();    // StyledGroupBox1: Foto, CheckBox1 ... CheckBox3, StyledTrackBar1, Label5
    void CreateMenus();    // MainMenu1, PopupMenu1 and the command handlers
    void CreateBirthdays();  // ListDR1, StyledButton1 and Timer1 in StyledGroupBox3

    // --- Panels, details and photograph (MainFormPanels.cpp, MainFormDetails.cpp, MainFormPhoto.cpp) ---
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    framework::TStyledGroupBox* StyledGroupBox3 = nullptr;

    framework::TStyledGroupBox* StyledGroupBox2 = nullptr;
    framework::TDBText* DBText1 = nullptr;  // WWW
    framework::TDBText* DBText2 = nullptr;  // e-mail
    framework::TDBText* DBText3 = nullptr;  // ICQ
    framework::TDBText* DBText4 = nullptr;  // Telefone
    framework::TDBText* DBText5 = nullptr;  // Nick
    framework::TDBText* DBText6 = nullptr;  // Nick2
    framework::TDBText* DBText7 = nullptr;  // Nick3
    framework::TDBText* DBText8 = nullptr;  // Opis

    framework::TStyledGroupBox* StyledGroupBox1 = nullptr;
    framework::TDBImage* Foto = nullptr;
    QCheckBox* CheckBox1 = nullptr;  // grey scale
    QCheckBox* CheckBox2 = nullptr;  // negative
    QCheckBox* CheckBox3 = nullptr;  // mirror
    framework::TStyledTrackBar* StyledTrackBar1 = nullptr;  // brightness
    QLabel* Label5 = nullptr;

    // Hover colouring of the links: lime over a link, red again over the background areas.
    void DBText1MouseMove();
    void DBText2MouseMove();
    void Panel2MouseMove();
    // Makes a mouse move over the widget itself (not over a child of it) call Panel2MouseMove.
    void AttachPanel2MouseMove(QWidget* widget);

    // The photo's display effects.
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void StyledTrackBar1Change();
};

// Made by start-up; the other windows reach the table through it.
inline QPointer<TForm1> Form1;

}  // namespace brisvel
