// Questions and error reports put to the user in a message box.
#pragma once

#include <QString>

namespace framework {

// A modal box with the question icon and the buttons Yes and No (Yes the default, Escape
// answers No); true when the user answers Yes. The box has no parent, like the exception
// display: inside a form it would take on the form's colours and font.
bool AskYesNo(const QString& text, const QString& caption);

// A modal error report: the error icon, the text and an OK button; without a parent for the
// same reason.
void ShowError(const QString& text, const QString& caption);

}  // namespace framework
