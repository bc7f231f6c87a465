// The record editor: a modal dialog for a new friend or changes to the current one.
//
// The main window puts Form1->Table1 into insert or edit state, sets the caption and, for an
// edit, calls LoadCurrentRecord before ShowModal. "Применить" writes the controls into the
// table's fields and posts; every other way out cancels. Every close (FormClose) empties the
// controls, forgets the photo and cancels whatever the table still holds unposted, so the table
// is browsing and the dialog empty after any close.
//
// Photo state: Label3's text "Фото выбрано!" means photo_ holds the bytes of a chosen or stored
// picture, which "Применить" stores unchanged; any other text means no photo is chosen and the
// field keeps its value. The bytes live only in memory: no file is written for them.
#pragma once

#include "framework/Form.h"

#include <QByteArray>
#include <QPointer>

#include <functional>
#include <memory>

class QComboBox;
class QFileDialog;
class QImage;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brisvel {

class TForm2 : public framework::TForm {
    Q_OBJECT

public:
    // Made after Form1: the edits take their lengths from its fields.
    TForm2();
    ~TForm2() override;

    // Copies Form1's current record into the controls: texts, the date lists from DR (empty
    // when DR is null) and the stored photo. An undecodable stored photo raises "Bitmap image
    // is not valid" before any control changes.
    void LoadCurrentRecord();

    // Sounds the warning for an empty required field; tests listen in.
    std::function<void()> Beep;

    QLineEdit* Nick = nullptr;
    QLineEdit* Nick2 = nullptr;
    QLineEdit* Nick3 = nullptr;
    QLineEdit* Family = nullptr;
    QLineEdit* Name = nullptr;
    QLineEdit* Otchestvo = nullptr;
    QComboBox* Date1 = nullptr;  // day
    QComboBox* Date2 = nullptr;  // month
    QComboBox* Date3 = nullptr;  // year
    QPushButton* StyledButton1 = nullptr;  // "Открыть фото"
    QPushButton* StyledButton2 = nullptr;  // "Очистить фото"
    QLineEdit* Site = nullptr;
    QLineEdit* email = nullptr;
    QLineEdit* ICQ = nullptr;
    QLineEdit* telefon = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* Opis = nullptr;
    QPushButton* Button1 = nullptr;        // "Применить"
    QPushButton* StyledButton3 = nullptr;  // "Отмена"
    // Without a parent, so as not to take on the form's colours; owned by openDialog_.
    QFileDialog* OpenDialog1 = nullptr;

    void StyledButton1Click();
    void StyledButton2Click();
    void Button1Click();
    void StyledButton3Click();

    // The photo bytes "Применить" would store; empty when none is chosen.
    const QByteArray& GetPhoto() const { return photo_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateEdits();
    void CreateDateLists();
    void CreatePhotoControls();
    void CreateButtons();
    QLineEdit* MakeEdit(const char* name, const QString& label, QRect place, int maxLength, bool red);
    QLabel* MakeLabel(const QString& text, QPoint at);
    void FormClose();
    // Shows the bytes in Image1 and marks them chosen; false when no reader decodes them.
    bool ShowPhoto(const QByteArray& bytes);
    // The photo's bytes kept and its picture, already decoded, shown.
    void ShowPicture(const QByteArray& bytes, const QImage& picture);
    void ClearPhoto();
    // Keeps the memo within the code page and its field's length, undoing a refused change.
    void OpisChanged();

    std::unique_ptr<QFileDialog> openDialog_;
    QByteArray photo_;
    QString acceptedOpis_;
};

inline QPointer<TForm2> Form2;

}  // namespace brisvel
