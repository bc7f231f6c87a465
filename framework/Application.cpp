#include "framework/Application.h"

#include "framework/Exception.h"
#include "framework/FontSubstitutes.h"
#include "framework/Guard.h"
#include "framework/MessageBox.h"

#include <QtGlobal>

namespace framework {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(applicationName()) {
    Application = this;
    // Only the main form's close ends the program, whatever other windows are still open.
    setQuitOnLastWindowClosed(false);
    RegisterFontSubstitutes();
}

TApplication::~TApplication() {
    while (!forms_.empty()) {
        forms_.pop_back();
    }
    mainForm_ = nullptr;
    Application = nullptr;
}

void TApplication::SetTitle(const QString& title) {
    title_ = title;
    // The desktop groups and names the program's windows by the application name (the window
    // class on X11). The display name is left unset on purpose: Qt would append it to every
    // window caption.
    setApplicationName(title);
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    TForm* created = form.get();
    forms_.push_back(std::move(form));
    if (mainForm_ == nullptr) {
        mainForm_ = created;
    }
    Guard([created] { created->FormCreate(); });
}

int TApplication::Run() {
    if (mainForm_ == nullptr || terminated_) {
        return 0;
    }
    mainForm_->Show();
    return exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    exit(0);
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        DispatchException(exception);
    } catch (...) {
        DispatchException(Exception(std::string()));
    }
}

void TApplication::DispatchException(const std::exception& error) noexcept {
    try {
        if (onException_) {
            onException_(error);
        } else {
            ShowException(error);
        }
    } catch (const std::exception& handlerError) {
        qCritical("The exception handler failed (%s) while handling: %s", handlerError.what(),
                  error.what());
    } catch (...) {
        qCritical("The exception handler failed while handling: %s", error.what());
    }
}

void TApplication::ShowException(const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()), title_);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    Guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace framework
