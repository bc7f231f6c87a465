// The search window: moves the main window's table to the first friend whose chosen field begins
// with the typed text, while the user types.
//
// A modeless tool window kept above the main window; it keeps the chosen field and the text
// between showings. Every change of the text searches anew from the first record, without
// regard to case; a text ending in '*' searches for the text before it, and the empty text for
// the first friend with nothing in the field. The window's own handlers report their errors
// through MyException; errors elsewhere keep the application's display.
#pragma once

#include "framework/Form.h"

#include <QPointer>

#include <exception>

class QComboBox;
class QLineEdit;

namespace framework {
class TStyledLabel;
}  // namespace framework

namespace brisvel {

class TForm4 : public framework::TForm {
    Q_OBJECT

public:
    // Made after Form1: it searches Form1->Table1.
    TForm4();

    framework::TStyledLabel* StyledLabel2 = nullptr;  // "Поле поиска"
    framework::TStyledLabel* StyledLabel3 = nullptr;  // "Значение для поиска"
    QComboBox* ComboBox1 = nullptr;                   // the field captions
    QLineEdit* StyledEdit1 = nullptr;                 // the search text

    // A field was chosen: empties the text and lets it be typed.
    void ComboBox1Change();
    // The text changed: moves the table to the first record whose chosen field begins with it.
    void StyledEdit1Change();
    // Tells the user the chosen field cannot take the text, and empties the text.
    void MyException(const std::exception& error);

private:
    // Runs one of the window's handlers; its exception goes to MyException.
    template <typename Handler>
    void RunHandler(Handler handler);
};

inline QPointer<TForm4> Form4;

}  // namespace brisvel
