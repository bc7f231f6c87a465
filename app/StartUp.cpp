#include "app/StartUp.h"

#include "app/AboutForm.h"
#include "app/EditorForm.h"
#include "app/MainForm.h"
#include "app/SearchForm.h"
#include "components/SessionList.h"
#include "framework/Application.h"
#include "framework/Guard.h"

#include <exception>
#include <optional>

namespace brisvel {

using framework::Application;

int RunBrisvel(int& argc, char** argv) {
    {
        std::optional<framework::TApplication> application;
        try {
            application.emplace(argc, argv);
        } catch (...) {
            // Without an application object there is no display: the failure goes to the
            // diagnostic output.
            framework::PassToApplication(std::current_exception());
        }
        if (application) {
            RunStartUp();
        }
    }  // the windows go with the application object, and the main window closes the table
    // The engine shuts down here rather than among the static destructors, while everything it
    // uses still exists; a failure of its last writes is reported on the diagnostic output.
    framework::Guard([] { components::Sessions().CloseAll(); });
    return 0;
}

int RunStartUp() {
    try {
        CreateWindows();
        Application->Run();
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
    return 0;
}

void CreateWindows() {
    Application->SetTitle(QStringLiteral("Brisvel"));
    // The about window copies the main window's logo and the others reach the table through
    // the main window, so the main window comes first.
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
}

}  // namespace brisvel
