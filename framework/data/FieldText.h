// The one place where table text meets Qt's Unicode.
//
// Field values are bytes of the table's code page (Windows-1251) from the table up to the
// field objects; the windows show and take Unicode. Every conversion between the two goes
// through this pair, built on the support library's own (support/TableText.h), so that a
// character the code page cannot hold is refused where it is typed instead of being stored
// as '?'. Lengths and limits count table characters, one byte each.
#pragma once

#include <QString>
#include <QValidator>

#include <optional>
#include <string>
#include <string_view>

namespace framework {

class TField;

// Every byte has a character, so this never fails.
QString TableTextToUnicode(std::string_view bytes);
// Nothing when the text holds a character the code page has no byte for.
std::optional<std::string> UnicodeToTableText(const QString& text);

// The field's text (AsString) for a window; empty when null.
QString FieldDisplayText(const TField& field);

// Accepts only text the code page can hold, and with a maximum length no more than that many
// table characters; anything else is Invalid, so an edit refuses the keystroke or paste.
class TTableTextValidator : public QValidator {
    Q_OBJECT

public:
    // maxLength 0: no limit.
    explicit TTableTextValidator(int maxLength = 0, QObject* parent = nullptr);

    int GetMaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength) { maxLength_ = maxLength; }

    State validate(QString& input, int& position) const override;

private:
    int maxLength_;
};

}  // namespace framework
