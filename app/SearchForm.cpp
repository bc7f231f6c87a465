#include "app/SearchForm.h"

#include "app/Colors.h"
#include "app/MainForm.h"
#include "framework/Exception.h"
#include "framework/Guard.h"
#include "framework/MessageBox.h"
#include "framework/controls/StyledLabel.h"
#include "framework/data/FieldText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtGlobal>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brisvel {

using namespace framework;

namespace {

struct TSearchedField {
    const char* Caption;  // UTF-8
    std::string_view FieldName;
};

// The choices of ComboBox1, in their order, and the field each searches.
constexpr std::array<TSearchedField, 10> SearchedFields{{
    {"Ник", "Nick"},
    {"Второй Ник", "Nick2"},
    {"Третий Ник", "Nick3"},
    {"Фамилия", "Family"},
    {"Имя", "Imya"},
    {"Отчество", "Otchestvo"},
    {"Домашняя страница", "WWW"},
    {"Электронная почта", "e-mail"},
    {"Номер ICQ", "ICQ"},
    {"Номер телефона", "Telefone"},
}};

// The field whose caption is this text; nothing for any other text.
std::optional<std::string_view> FieldOfCaption(const QString& caption) {
    for (const TSearchedField& searched : SearchedFields) {
        if (caption == QString::fromUtf8(searched.Caption)) {
            return searched.FieldName;
        }
    }
    return std::nullopt;
}

TStyledLabel* MakeLabel(const QString& text, QRect place, QWidget* parent) {
    auto* label = new TStyledLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->SetFontColor(LimeColor);
    label->setGeometry(place);
    return label;
}

}  // namespace

template <typename Handler>
void TForm4::RunHandler(Handler handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        MyException(error);
    } catch (...) {
        MyException(Exception(std::string()));
    }
}

TForm4::TForm4() {
    setObjectName(QStringLiteral("Form4"));
    SetCaption(QStringLiteral("Поиск"));
    SetBorderStyle(bsDialog);
    SetBorderIcons({biSystemMenu, biMinimize});
    // It does not block the main window, so it must not disappear behind it.
    SetFormStyle(fsStayOnTop);
    SetClientSize(352, 41);
    SetPosition(poMainFormCenter);
    SetColor(WindowColor);

    // The labels first: the list and the edit overlap their lower edge and stay on top.
    StyledLabel2 = MakeLabel(QStringLiteral("Поле поиска"), {8, 1, 79, 15}, this);
    StyledLabel2->setObjectName(QStringLiteral("StyledLabel2"));
    StyledLabel3 = MakeLabel(QStringLiteral("Значение для поиска"), {165, 1, 130, 15}, this);
    StyledLabel3->setObjectName(QStringLiteral("StyledLabel3"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setAccessibleName(StyledLabel2->GetCaption());
    ComboBox1->setGeometry(8, 13, 158, 21);
    for (const TSearchedField& searched : SearchedFields) {
        ComboBox1->addItem(QString::fromUtf8(searched.Caption));
    }
    // All ten at once, without a scroll bar.
    ComboBox1->setMaxVisibleItems(static_cast<int>(SearchedFields.size()));
    ComboBox1->setCurrentIndex(-1);

    StyledEdit1 = new QLineEdit(this);
    StyledEdit1->setObjectName(QStringLiteral("StyledEdit1"));
    StyledEdit1->setAccessibleName(StyledLabel3->GetCaption());
    StyledEdit1->setGeometry(166, 13, 179, 21);
    // Typing and pasting take only what the table's code page holds.
    StyledEdit1->setValidator(new TTableTextValidator(0, StyledEdit1));
    StyledEdit1->setEnabled(false);

    Connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { RunHandler([this] { ComboBox1Change(); }); });
    Connect(StyledEdit1, &QLineEdit::textChanged, this,
            [this] { RunHandler([this] { StyledEdit1Change(); }); });
}

void TForm4::ComboBox1Change() {
    StyledEdit1->clear();
    StyledEdit1->setEnabled(true);
}

void TForm4::StyledEdit1Change() {
    const std::optional<std::string_view> fieldName = FieldOfCaption(ComboBox1->currentText());
    if (!fieldName) {
        return;
    }
    const std::optional<std::string> text = UnicodeToTableText(StyledEdit1->text());
    if (!text) {
        throw Exception("Текст поиска содержит знаки, которых нет в кодовой странице таблицы");
    }
    // Whether a record was found does not matter: without one the table stays where it is.
    Form1->Table1.Locate(*fieldName, {*text}, loCaseInsensitive | loPartialKey);
}

void TForm4::MyException(const std::exception& error) {
    // The user is told which field refused the text, not why; the reason goes to the log.
    qWarning("Search: %s", error.what());
    ShowError(QStringLiteral("Вы ввели данные, которые неподдерживает поле ") + ComboBox1->currentText(),
              QStringLiteral("Ошибка введения данных"));
    StyledEdit1->clear();
}

}  // namespace brisvel
