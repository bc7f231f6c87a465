// What the tests of the program's windows share: a temporary folder for the friends table, the
// application object with the four windows over the table there (made as start-up makes them),
// and the errors handed to the application's exception display, kept instead of shown.
#pragma once

#include "app/StartUp.h"
#include "components/SessionList.h"
#include "framework/Application.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TWindowsFixture {
public:
    // programName is the application's argv[0].
    explicit TWindowsFixture(std::string programName) : programName_(std::move(programName)) {}
    // argv_ points into programName_.
    TWindowsFixture(const TWindowsFixture&) = delete;
    TWindowsFixture& operator=(const TWindowsFixture&) = delete;

    // Before a test: a new, empty folder and no errors kept; false when no folder could be made.
    bool Begin() {
        Handled.clear();
        root_ = std::make_unique<QTemporaryDir>();
        return root_->isValid();
    }

    // The application and the four windows over the table in the folder's subfolder (made there
    // with the table on the first start). With keepErrors the application's errors go to Handled,
    // otherwise to the standard display.
    void CreateWindows(const QString& tableFolder = QStringLiteral("BASE"), bool keepErrors = true) {
        qputenv("BRISVEL_BASE", RootFile(tableFolder).toUtf8());
        application_ = std::make_unique<framework::TApplication>(argc_, argv_);
        if (keepErrors) {
            framework::Application->SetOnException(
                [this](const std::exception& error) { Handled.push_back(error.what()); });
        }
        brisvel::CreateWindows();
    }

    // After a test: the windows (and with them the table) and the engine closed, the folder
    // removed.
    void End() {
        application_.reset();
        components::Sessions().CloseAll();
        qunsetenv("BRISVEL_BASE");
        root_.reset();
    }

    QString RootPath() const { return root_->path(); }
    QString RootFile(const QString& name) const { return root_->filePath(name); }

    std::vector<std::string> Handled;

private:
    std::string programName_;
    int argc_ = 1;
    char* argv_[2] = {programName_.data(), nullptr};
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<framework::TApplication> application_;
};
