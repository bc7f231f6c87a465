/*
 * Builds the modal password dialog and routes its buttons to the session's password list. Add,
 * Remove and OK each take the edit's text through TakeTypedPassword, which empties the edit and
 * converts the text to the tables' code page; only a converted, non-empty password reaches the
 * session. OK and Return in the edit both add and then close with mrOk, while Cancel closes with
 * mrCancel and adds nothing. ShowPasswordDialog keeps the dialog on its stack, so it is gone by
 * the time the answer returns.
 */
#include "components/PasswordDialog.h"

#include "components/StrataSession.h"
#include "framework/Guard.h"
#include "framework/data/FieldText.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace components {

namespace {

// The engine session keeps passwords of up to this many characters.
constexpr int MaxPasswordLength = 255;

// The object name is what the controls are known by; the button belongs to its Qt parent, which
// deletes it.
QPushButton* MakeButton(QWidget* parent, const char* objectName, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

}  // namespace

TPasswordDialog::TPasswordDialog(TStrataSession& session) : session_(session) {
    SetCaption(QStringLiteral("Enter password"));
    SetBorderStyle(framework::bsDialog);
    SetBorderIcons(framework::biSystemMenu);
    SetPosition(framework::poScreenCenter);

    auto* group = new QGroupBox(QStringLiteral("Password"), this);
    group->setObjectName(QStringLiteral("PasswordGroup"));
    passwordEdit_ = new QLineEdit(group);
    passwordEdit_->setObjectName(QStringLiteral("PasswordEdit"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setMaxLength(MaxPasswordLength);
    auto* addButton = MakeButton(group, "AddButton", "&Add");
    auto* removeButton = MakeButton(group, "RemoveButton", "&Remove");
    auto* removeAllButton = MakeButton(group, "RemoveAllButton", "Re&move all");
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(addButton);
    listButtons->addWidget(removeButton);
    listButtons->addWidget(removeAllButton);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(passwordEdit_);
    groupLayout->addLayout(listButtons);

    auto* okButton = MakeButton(this, "OKButton", "&OK");
    // OK is the default button, and Return in the edit is wired to OKClick as well, so both add
    // the password and close.
    okButton->setDefault(true);
    auto* cancelButton = MakeButton(this, "CancelButton", "Cancel");
    auto* dialogButtons = new QHBoxLayout;
    dialogButtons->addStretch();
    dialogButtons->addWidget(okButton);
    dialogButtons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(dialogButtons);

    framework::Connect(addButton, &QPushButton::clicked, this, &TPasswordDialog::AddClick);
    framework::Connect(removeButton, &QPushButton::clicked, this, &TPasswordDialog::RemoveClick);
    framework::Connect(removeAllButton, &QPushButton::clicked, this, &TPasswordDialog::RemoveAllClick);
    framework::Connect(okButton, &QPushButton::clicked, this, &TPasswordDialog::OKClick);
    framework::Connect(cancelButton, &QPushButton::clicked, this,
                       [this] { SetModalResult(framework::mrCancel); });
    framework::Connect(passwordEdit_, &QLineEdit::returnPressed, this, &TPasswordDialog::OKClick);
    // As small as its controls allow, and fixed there: a dialog, not a window to arrange.
    const QSize natural = sizeHint();
    SetClientSize(natural.width(), natural.height());
}

std::optional<std::string> TPasswordDialog::TakeTypedPassword() {
    const QString typed = passwordEdit_->text();
    // Emptied before any check, so an empty or refused entry leaves nothing in the edit either.
    passwordEdit_->clear();
    if (typed.isEmpty()) return std::nullopt;
    std::optional<std::string> password = framework::UnicodeToTableText(typed);
    // An empty edit returns nothing silently; only text the code page cannot hold beeps.
    if (!password) QApplication::beep();
    return password;
}

void TPasswordDialog::AddClick() {
    if (const auto password = TakeTypedPassword()) session_.AddPassword(*password);
}

void TPasswordDialog::RemoveClick() {
    if (const auto password = TakeTypedPassword()) session_.RemovePassword(*password);
}

void TPasswordDialog::RemoveAllClick() {
    // The edit is emptied here too, so no typed text outlives the action.
    passwordEdit_->clear();
    session_.RemoveAllPasswords();
}

void TPasswordDialog::OKClick() {
    // The dialog closes with mrOk even when the edit was empty or its text refused; the beep is
    // then the only sign.
    AddClick();
    SetModalResult(framework::mrOk);
}

bool ShowPasswordDialog(TStrataSession& session) {
    TPasswordDialog dialog(session);
    return dialog.ShowModal() == framework::mrOk;
}

}  // namespace components
