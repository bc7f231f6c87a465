// The application object: title, forms, message loop and exception display.
#pragma once

#include "framework/Form.h"

#include <QApplication>
#include <QPointer>
#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace framework {

// Replacement exception display; a non-std exception arrives as a framework Exception with an
// empty message.
using TExceptionEvent = std::function<void(const std::exception& error)>;

class TApplication : public QApplication {
public:
    // Becomes the global Application until destroyed. argc and argv must outlive the object.
    TApplication(int& argc, char** argv);
    // Destroys the forms, last created first, while the GUI still exists.
    ~TApplication() override;

    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The program's own name, as the desktop shows it beside its windows, and the caption of
    // the exception display. It is not appended to window captions: those stay as the forms
    // set them.
    QString GetTitle() const { return title_; }
    void SetTitle(const QString& title);

    // Creates a form owned by the application and points reference at it before its FormCreate
    // runs, so that FormCreate may already reach the form through its global. The first form
    // created becomes the main form. An exception from FormCreate goes to HandleException and
    // the form stays created; an exception from the form's constructor propagates.
    template <std::derived_from<TForm> TFormClass>
    void CreateForm(QPointer<TFormClass>& reference) {
        auto form = std::make_unique<TFormClass>();
        reference = form.get();
        AdoptForm(std::move(form));
    }
    TForm* GetMainForm() const { return mainForm_; }

    // Shows the main form and runs the message loop until the main form closes; returns the
    // loop's exit code (0 after a normal close). Returns at once without a main form.
    int Run();
    // Ends the message loop, and every modal loop running inside it.
    void Terminate();

    const TExceptionEvent& GetOnException() const { return onException_; }
    // An empty handler restores the standard display, ShowException.
    void SetOnException(TExceptionEvent handler) { onException_ = std::move(handler); }

    // Gives the exception to OnException, or to ShowException when none is set. Never throws:
    // a failing handler is reported on the diagnostic output.
    void HandleException(std::exception_ptr error) noexcept;
    // The standard display: an error message box with the exception's message, an OK button and
    // the application title as caption.
    void ShowException(const std::exception& error);

    // Every event passes here: an exception that escaped an unguarded handler still reaches
    // HandleException instead of unwinding through Qt.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void AdoptForm(std::unique_ptr<TForm> form);
    void DispatchException(const std::exception& error) noexcept;

    QString title_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    TExceptionEvent onException_;
};

// The one application object of the process, null outside its lifetime.
inline TApplication* Application = nullptr;

}  // namespace framework
