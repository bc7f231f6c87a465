#include "framework/Form.h"

#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Guard.h"
#include "framework/WidgetColors.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHideEvent>
#include <QMenuBar>
#include <QPalette>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

namespace framework {

namespace {

// A form's font until the form sets its own: the classic desktop dialog font.
constexpr const char* DefaultFontFamily = "MS Sans Serif";
constexpr int DefaultFontPointSize = 8;

}  // namespace

TForm::TForm() : QWidget(nullptr, Qt::Window) {
    setFont(QFont(QString::fromLatin1(DefaultFontFamily), DefaultFontPointSize));
    ApplyWindowFlags();
}

TForm::~TForm() = default;

void TForm::SetClientSize(int width, int height) {
    clientSize_ = QSize(width, height);
    ApplyClientSize();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    ApplyWindowFlags();
    ApplyClientSize();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    borderIcons_ = icons;
    ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
    formStyle_ = style;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
    Qt::WindowFlags flags = borderStyle_ == bsDialog ? Qt::Dialog : Qt::Window;
    // The window manager keeps a tool window above the window it is transient for.
    if (formStyle_ == fsStayOnTop) {
        flags = Qt::Tool;
    }
    // CustomizeWindowHint makes the window system draw only the boxes asked for.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (borderIcons_.testFlag(biSystemMenu)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (borderIcons_.testFlag(biMinimize)) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (borderIcons_.testFlag(biMaximize)) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    setWindowFlags(flags);
}

void TForm::ApplyClientSize() {
    if (!clientSize_.isValid()) {
        return;
    }
    const QSize windowSize = clientSize_ + QSize(0, MenuHeight());
    if (borderStyle_ == bsSizeable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(windowSize);
    } else {
        setFixedSize(windowSize);
    }
    if (menu_ != nullptr) {
        menu_->setGeometry(0, 0, windowSize.width(), MenuHeight());
    }
}

int TForm::MenuHeight() const {
    return menu_ != nullptr ? menu_->sizeHint().height() : 0;
}

void TForm::SetMenu(QMenuBar* menu) {
    if (menu_ != nullptr) {
        throw Exception("The form already has a menu");
    }
    // A desktop's global menu would take the bar out of the window and leave a gap above the
    // client area.
    menu->setNativeMenuBar(false);
    menu->setParent(this);
    menu_ = menu;
    const int height = MenuHeight();
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != menu && !control->isWindow()) {
            control->move(control->pos() + QPoint(0, height));
        }
    }
    ApplyClientSize();
    menu->show();
}

QColor TForm::GetColor() const {
    return palette().color(QPalette::Window);
}

void TForm::SetColor(const QColor& color) {
    SetPaletteColors(*this, {QPalette::Window}, color);
    setAutoFillBackground(true);
}

QColor TForm::GetFontColor() const {
    return palette().color(QPalette::WindowText);
}

void TForm::SetFontColor(const QColor& color) {
    // Labels draw in WindowText, edits in Text, buttons in ButtonText: the font colour is all three.
    SetPaletteColors(*this, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}, color);
}


void TForm::Show() {
    show();
    raise();
    activateWindow();
}

TModalResult TForm::ShowModal() {
    if (isVisible()) {
        throw Exception("Cannot make a visible window modal");
    }
    QEventLoop loop;
    modalResult_ = mrNone;
    modalLoop_ = &loop;
    setWindowModality(Qt::ApplicationModal);
    const auto endModal = qScopeGuard([this] {
        modalLoop_ = nullptr;
        hide();
        setWindowModality(Qt::NonModal);
    });
    Show();
    // A window closed while being shown has nothing left to wait for.
    if (isVisible()) {
        loop.exec(QEventLoop::DialogExec);
    }
    return modalResult_;
}

void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    if (modalLoop_ != nullptr && result != mrNone) {
        Close();
    }
}

void TForm::setVisible(bool visible) {
    if (visible && !placed_) {
        placed_ = true;
        PlaceOnFirstShow();
    }
    if (visible && formStyle_ == fsStayOnTop) {
        KeepAboveMainForm();
    }
    QWidget::setVisible(visible);
}

void TForm::KeepAboveMainForm() {
    TForm* mainForm = Application != nullptr ? Application->GetMainForm() : nullptr;
    if (mainForm == nullptr || mainForm == this) {
        return;
    }
    // Set on each showing: the main form's native window is made anew when its flags change.
    // winId makes both native windows, so that the one can name the other before it is shown.
    mainForm->winId();
    winId();
    windowHandle()->setTransientParent(mainForm->windowHandle());
}

void TForm::PlaceOnFirstShow() {
    QRect area;
    const TForm* mainForm = Application != nullptr ? Application->GetMainForm() : nullptr;
    if (position_ == poMainFormCenter && mainForm != nullptr && mainForm != this) {
        area = mainForm->geometry();
    } else if (position_ != poDesigned && screen() != nullptr) {
        area = screen()->availableGeometry();
    } else {
        return;
    }
    QRect client(QPoint(), size());
    client.moveCenter(area.center());
    // setGeometry places the client area; move would place the frame.
    setGeometry(client);
}

void TForm::closeEvent(QCloseEvent* event) {
    bool canClose = false;
    Guard([&] {
        bool answer = true;
        FormCloseQuery(answer);
        canClose = answer;
    });
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    Guard([this] {
        if (modalLoop_ != nullptr && modalResult_ == mrNone) {
            modalResult_ = mrCancel;
        }
        if (Application != nullptr && Application->GetMainForm() == this) {
            Application->Terminate();
        }
    });
}

void TForm::hideEvent(QHideEvent* event) {
    // A spontaneous hide is a minimise: the window is still open.
    if (modalLoop_ != nullptr && !event->spontaneous()) {
        modalLoop_->exit();
    }
    QWidget::hideEvent(event);
}

}  // namespace framework
