// The password dialog: asks for the passwords of encrypted tables and manages the session's
// list of them. "&Add" and "&OK" add the typed password, "&Remove" removes it, "Re&move all"
// empties the list; "&OK" closes with mrOk, "Cancel" with mrCancel.
//
// A password is never shown (the edit echoes bullets), logged or kept here: it goes to the
// session's list, whose only copy is the engine session's, and the edit is emptied at once.
// Typed text is taken in the tables' code page; a character the code page cannot hold could
// never match a table's password, so such a password is refused with a beep.
//
// Controls, by object name: PasswordGroup, PasswordEdit, AddButton, RemoveButton,
// RemoveAllButton, OKButton, CancelButton. GUI thread only.
#pragma once

#include "framework/Form.h"

#include <optional>
#include <string>

class QLineEdit;

namespace components {

class TStrataSession;

class TPasswordDialog : public framework::TForm {
public:
    explicit TPasswordDialog(TStrataSession& session);

private:
    // The typed password in the tables' code page, the edit emptied; nothing (after a beep)
    // when it is empty or not writable in the code page.
    std::optional<std::string> TakeTypedPassword();
    void AddClick();
    void RemoveClick();
    void RemoveAllClick();
    void OKClick();

    TStrataSession& session_;
    QLineEdit* passwordEdit_;
};

// Shows the dialog modally; answers whether it was closed with OK.
bool ShowPasswordDialog(TStrataSession& session);

}  // namespace components
