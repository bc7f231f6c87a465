// Top-level windows of the program.
#pragma once

#include <QColor>
#include <QFlags>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QWidget>

class QEventLoop;
class QMenuBar;

namespace framework {

enum TFormBorderStyle {
    bsSizeable,  // the user may resize the window
    bsSingle,    // fixed size, ordinary window
    bsDialog,    // fixed size, dialog window
};

enum TBorderIcon {
    biSystemMenu = 0x1,  // window menu and close box
    biMinimize = 0x2,
    biMaximize = 0x4,
};
Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)

// Where the window appears the first time it is shown; later showings keep the place the user
// left it at.
enum TPosition {
    poDesigned,        // wherever the window system puts it
    poScreenCenter,    // centred on its screen
    poMainFormCenter,  // centred over the main form (on the screen for the main form itself)
};

enum TFormStyle {
    fsNormal,
    // Kept above the program's other windows, not above other programs: a tool window whose
    // transient parent is the main form's window.
    fsStayOnTop,
};

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;

// Base of the program's windows. Forms are made by TApplication::CreateForm, which owns them
// until the application object is destroyed; closing a form hides it, and closing the main
// form ends the message loop. GUI thread only.
class TForm : public QWidget {
    Q_OBJECT

public:
    TForm();
    ~TForm() override;

    QString GetCaption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // The size of the area inside the border; a fixed border holds the window at this size.
    QSize GetClientSize() const { return clientSize_; }
    void SetClientSize(int width, int height);

    TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons GetBorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TFormStyle GetFormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TPosition GetPosition() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }

    // Background of the client area, inherited by the controls that do not set their own.
    QColor GetColor() const;
    void SetColor(const QColor& color);
    // Colour of the default font (QWidget::font), inherited like the font itself.
    QColor GetFontColor() const;
    void SetFontColor(const QColor& color);

    // Makes the window visible and brings it to the front.
    void Show();
    // Shows the window as the only one taking input and returns when it is closed or given a
    // modal result: mrCancel when closed without one. Throws when the window is already visible.
    TModalResult ShowModal();
    // Closes (hides) the window; the main form's close ends the program's message loop.
    void Close() { close(); }

    TModalResult GetModalResult() const { return modalResult_; }
    // A result other than mrNone closes a window shown by ShowModal.
    void SetModalResult(TModalResult result);

    // The window's menu bar, above the client area: the window grows by the bar's height and the
    // controls already on the form move down by it, so client coordinates start below the bar
    // as they would without one. Set it once, after the client area's controls are made.
    void SetMenu(QMenuBar* menu);
    QMenuBar* GetMenu() const { return menu_; }

    // Places the window by its position setting the first time it is shown, and ties a form
    // kept on top to the main form's window each time.
    void setVisible(bool visible) override;

protected:
    // Runs once, right after the form is created and its global points at it.
    virtual void FormCreate() {}
    // Asked before the window closes, whichever way it is closed; clearing canClose keeps it open.
    // An exception keeps it open too.
    virtual void FormCloseQuery(bool& canClose) { (void)canClose; }

    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class TApplication;

    void ApplyWindowFlags();
    void ApplyClientSize();
    void PlaceOnFirstShow();
    void KeepAboveMainForm();

    int MenuHeight() const;

    QSize clientSize_;
    QMenuBar* menu_ = nullptr;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = {biSystemMenu, biMinimize, biMaximize};
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    bool placed_ = false;
    TModalResult modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
};

}  // namespace framework

Q_DECLARE_OPERATORS_FOR_FLAGS(framework::TBorderIcons)
