#include "framework/data/FieldText.h"

#include "framework/data/Field.h"
#include "support/TableText.h"

namespace framework {

QString TableTextToUnicode(std::string_view bytes) {
    const std::string utf8 = strata::AnsiToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::optional<std::string> UnicodeToTableText(const QString& text) {
    // Qt writes a lone surrogate as '?' in UTF-8, a character the code page holds: such text
    // must be refused before it gets there.
    if (!text.isValidUtf16()) return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    return strata::Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString FieldDisplayText(const TField& field) { return TableTextToUnicode(field.GetAsString()); }

TTableTextValidator::TTableTextValidator(int maxLength, QObject* parent) : QValidator(parent), maxLength_(maxLength) {}

QValidator::State TTableTextValidator::validate(QString& input, int& /*position*/) const {
    const std::optional<std::string> tableText = UnicodeToTableText(input);
    if (!tableText) return Invalid;
    if (maxLength_ > 0 && tableText->size() > static_cast<std::size_t>(maxLength_)) return Invalid;
    return Acceptable;
}

}  // namespace framework
