// The modal "about" window: the logo, what the program is for, a link to its web site, the
// developers and the person thanked, each with a mail link. A link turns lime while the mouse
// is over it and red again when the mouse passes over the window's background, the logo or the
// plain texts beside them.
#pragma once

#include "framework/Form.h"

#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;

namespace framework {
class TClickableLabel;
}  // namespace framework

namespace brisvel {

class TForm3 : public framework::TForm {
    Q_OBJECT

public:
    TForm3();

protected:
    // Takes a copy of the main window's logo, which exists by now (it is made first).
    void FormCreate() override;

private:
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;                      // what the program is for
    framework::TClickableLabel* Label2 = nullptr;  // the web site
    QLabel* Label3 = nullptr;                      // "Разработчики:"
    framework::TClickableLabel* Label4 = nullptr;  // the first developer
    framework::TClickableLabel* Label5 = nullptr;  // the second developer
    QFrame* Bevel1 = nullptr;                      // the line above the thanks
    QLabel* Label6 = nullptr;                      // "Особые благодарности:"
    framework::TClickableLabel* Label7 = nullptr;  // the person thanked
    QPushButton* StyledButton1 = nullptr;          // "Ok!"

    // Each opens its link: the web site, or a new mail to the person named.
    void Label2Click();
    void Label4Click();
    void Label5Click();
    void Label7Click();

    void Label2MouseMove();
    void Label4MouseMove();
    void Label5MouseMove();
    void Label7MouseMove();
    // The mouse over the window's own area, Image1, Label1 or Label3: every link red again.
    void FormMouseMove();

    void StyledButton1Click();
};

inline QPointer<TForm3> Form3;

}  // namespace brisvel
