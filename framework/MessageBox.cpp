/*
 * Shows modal message boxes without a parent, each blocking in exec until the user answers.
 */
#include "framework/MessageBox.h"

#include <QMessageBox>

namespace framework {

bool AskYesNo(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    // Escape gives No, so only choosing Yes returns true.
    return box.exec() == QMessageBox::Yes;
}

void ShowError(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.exec();
}

}  // namespace framework
