/*
 * Builds the record editor in four steps (edits, date lists, photo controls, buttons), sizing each
 * edit from the matching field of Form1's table, so Form1 must exist first. LoadCurrentRecord
 * copies the current record into the controls. Button1Click fills any empty date list with its
 * default, checks the two required edits, writes every control back through WriteText, which
 * throws on text the table's code page cannot hold, and posts. Every accepted close runs
 * FormClose, which empties the controls and cancels the table. The photo travels only as raw bytes
 * in photo_, and Label3's text always mirrors whether photo_ holds any.
 */
#include "app/EditorForm.h"

#include "app/Colors.h"
#include "app/MainForm.h"
#include "framework/Exception.h"
#include "framework/Guard.h"
#include "framework/WidgetColors.h"
#include "framework/data/DatabaseError.h"
#include "framework/data/DateTime.h"
#include "framework/data/FieldText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <optional>
#include <string>

namespace brisvel {

using namespace framework;

namespace {

// ShowPicture and ClearPhoto set Label3 to these two texts, and the header's photo-state rule
// depends on that pairing.
const QString PhotoChosen = QStringLiteral("Фото выбрано!");
const QString NoPhoto = QStringLiteral("Фото не выбрано");
const QString RefusedCharacterHint = QStringLiteral("Этот знак нельзя сохранить в записной книжке");

// A photo, not an archive: a larger file is refused before it is read.
constexpr qint64 MaxPhotoBytes = 16 * 1024 * 1024;
// The date lists' defaults, used for any list left empty: 22 March 1984.
const QString DefaultDay = QStringLiteral("22");
const QString DefaultMonth = QStringLiteral("03");
const QString DefaultYear = QStringLiteral("1984");
// The first year the year list offers; the last is the current one.
constexpr int FirstListedYear = 1900;
// Rows a date list shows when dropped down.
constexpr int DateListRows = 12;

// Sets several palette roles at once, so a single call colours line edits, combo boxes and buttons
// alike.
void SetColors(QWidget* control, const QColor& text, const QColor& background) {
    framework::SetPaletteColors(*control, {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}, text);
    framework::SetPaletteColors(*control, {QPalette::Base, QPalette::Button}, background);
}

// Places the tooltip at the control's bottom-left corner, just under the text the user was typing.
void ShowHint(QWidget* control, const QString& hint) {
    QToolTip::showText(control->mapToGlobal(QPoint(0, control->height())), hint, control);
}

// The Exception quotes the whole refused text, so the user sees which field failed.
std::string TableText(const QString& text) {
    const std::optional<std::string> bytes = UnicodeToTableText(text);
    if (!bytes) {
        throw Exception("Текст \"" + text.toStdString() + "\" содержит знаки, которые нельзя сохранить");
    }
    return *bytes;
}

void WriteText(TField& field, const QString& text) {
    field.SetAsString(TableText(text));
}

// Example: TwoDigits(3) gives "03". This matches the day and month list entries exactly, so
// findText can locate a stored date.
QString TwoDigits(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Chooses the entry with this text, adding it in order when the list lacks it (a stored year
// outside the listed ones).
void ChooseEntry(QComboBox* list, const QString& text) {
    // Example: a stored year of 1850 is not listed; the loop stops at index 0, because 1900 is not
    // below 1850, and "1850" is inserted first. Day and month texts such as "05" compare by toInt,
    // which reads them as 5.
    int index = list->findText(text);
    if (index < 0) {
        index = 0;
        while (index < list->count() && list->itemText(index).toInt() < text.toInt()) {
            ++index;
        }
        list->insertItem(index, text);
    }
    list->setCurrentIndex(index);
}

void ChooseDefault(QComboBox* list, const QString& text) {
    // A list left at index -1 has empty current text. Only such a list takes the default, and a
    // user's choice is never overridden.
    if (list->currentText().isEmpty()) {
        ChooseEntry(list, text);
    }
}

}  // namespace

// The default beep uses the application's sound. Because Beep is a public member, it can be
// replaced.
TForm2::TForm2() : Beep([] { QApplication::beep(); }) {
    setObjectName(QStringLiteral("Form2"));
    // The main window sets the real caption ("Добавление" or "Изменение") before each showing.
    SetCaption(QStringLiteral("Добавить"));
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetClientSize(390, 456);
    SetColor(WindowColor);
    SetFontColor(LimeColor);

    CreateEdits();
    CreateDateLists();
    CreatePhotoControls();
    CreateButtons();

    // Tab follows the dialog's layout, row by row, rather than the order the controls were made in.
    const QList<QWidget*> tabOrder{Nick, Nick2, Nick3, Family, Name, Otchestvo, Date1, Date2, Date3,
                                   StyledButton1, StyledButton2, Site, email, ICQ, telefon, Opis,
                                   Button1, StyledButton3};
    // Each call chains one control to the next, so Tab walks the list in order from Nick to
    // StyledButton3.
    for (qsizetype index = 1; index < tabOrder.size(); ++index) {
        setTabOrder(tabOrder[index - 1], tabOrder[index]);
    }
}

TForm2::~TForm2() = default;

QLabel* TForm2::MakeLabel(const QString& text, QPoint at) {
    auto* label = new QLabel(text, this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->move(at);
    label->adjustSize();
    return label;
}

QLineEdit* TForm2::MakeEdit(const char* name, const QString& label, QRect place, int maxLength, bool red) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1StringView(name));
    edit->setAccessibleName(label);
    edit->setGeometry(place);
    edit->setMaxLength(maxLength);
    // The validator applies the same length as setMaxLength and also refuses characters the code
    // page lacks. It is parented to the edit, so it is deleted along with the edit.
    edit->setValidator(new TTableTextValidator(maxLength, edit));
    SetColors(edit, red ? QColor(Qt::red) : LimeColor, RowBlue);
    // A full edit refuses silently, as typing stops there; a character the code page lacks gets
    // a word.
    Connect(edit, &QLineEdit::inputRejected, this, [edit] {
        // A full edit has text.size() equal to maxLength, so the hint appears only when a
        // character was refused.
        if (edit->text().size() < edit->maxLength()) {
            ShowHint(edit, RefusedCharacterHint);
        }
    });
    // The caption sits 16 pixels above its edit and is made its buddy, so its mnemonic moves focus
    // to the edit.
    MakeLabel(label, place.topLeft() - QPoint(0, 16))->setBuddy(edit);
    return edit;
}

void TForm2::CreateEdits() {
    // Dereferenced without a check; TForm2 must be constructed after Form1.
    TForm1& main = *Form1;
    const auto size = [](const TField& field) { return field.GetSize(); };
    Nick = MakeEdit("Nick", QStringLiteral("Ник (*)"), {8, 16, 121, 21}, size(main.Table1Nick), true);
    Nick2 = MakeEdit("Nick2", QStringLiteral("Второй Ник"), {136, 16, 121, 21}, size(main.Table1Nick2), true);
    Nick3 = MakeEdit("Nick3", QStringLiteral("Третий Ник"), {264, 16, 121, 21}, size(main.Table1Nick3), true);
    Family = MakeEdit("Family", QStringLiteral("Фамилия"), {8, 56, 121, 21}, size(main.Table1Family), false);
    Name = MakeEdit("Name", QStringLiteral("Имя"), {136, 56, 121, 21}, size(main.Table1Imya), false);
    Otchestvo =
        MakeEdit("Otchestvo", QStringLiteral("Отчество"), {264, 56, 121, 21}, size(main.Table1Otchestvo), false);
    Site = MakeEdit("Site", QStringLiteral("Домашняя страничка"), {8, 136, 121, 21}, size(main.Table1WWW), false);
    email = MakeEdit("email", QStringLiteral("e-mail (*)"), {8, 176, 121, 21}, size(main.Table1email), true);
    ICQ = MakeEdit("ICQ", QStringLiteral("Номер аськи :)"), {8, 216, 121, 21}, size(main.Table1ICQ), false);
    telefon =
        MakeEdit("telefon", QStringLiteral("Номер телефона"), {8, 256, 121, 21}, size(main.Table1Telefone), false);

    Opis = new QPlainTextEdit(this);
    Opis->setObjectName(QStringLiteral("Opis"));
    Opis->setAccessibleName(QStringLiteral("Описание"));
    Opis->setGeometry(8, 296, 377, 113);
    Opis->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    // Tab leaves the memo as it leaves an edit.
    Opis->setTabChangesFocus(true);
    SetColors(Opis, LimeColor, RowBlue);
    MakeLabel(QStringLiteral("Описание"), {8, 280})->setBuddy(Opis);
    Connect(Opis, &QPlainTextEdit::textChanged, this, &TForm2::OpisChanged);
}

void TForm2::CreateDateLists() {
    const auto makeList = [this](const char* name, const QString& accessibleName, QRect place, int first, int last,
                                 bool twoDigits) {
        auto* list = new QComboBox(this);
        list->setObjectName(QLatin1StringView(name));
        list->setAccessibleName(accessibleName);
        list->setGeometry(place);
        list->setMaxVisibleItems(DateListRows);
        for (int number = first; number <= last; ++number) {
            list->addItem(twoDigits ? TwoDigits(number) : QString::number(number));
        }
        // Index -1 means nothing chosen. Button1Click relies on this, through ChooseDefault, to
        // tell an unset list from a set one.
        list->setCurrentIndex(-1);
        SetColors(list, Qt::red, RowBlue);
        return list;
    };
    Date1 = makeList("Date1", QStringLiteral("День рождения"), {8, 96, 41, 21}, 1, 31, true);
    Date2 = makeList("Date2", QStringLiteral("Месяц рождения"), {48, 96, 41, 21}, 1, 12, true);
    Date3 = makeList("Date3", QStringLiteral("Год рождения"), {88, 96, 57, 21}, FirstListedYear,
                     DecodeDate(framework::Date()).Year, false);
    MakeLabel(QStringLiteral("Дата рождения (*)"), {8, 80})->setBuddy(Date1);
}

void TForm2::CreatePhotoControls() {
    MakeLabel(QStringLiteral("Фото"), {248, 104});

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Фото"));
    Image1->setGeometry(152, 128, 233, 153);
    Image1->setAlignment(Qt::AlignCenter);

    Label3 = MakeLabel(NoPhoto, {224, 280});
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAccessibleName(QStringLiteral("Состояние фото"));

    // openDialog_ owns the dialog, and OpenDialog1 is a non-owning alias to the same object for
    // the rest of the code.
    openDialog_ = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Выберите фото"));
    OpenDialog1 = openDialog_.get();
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog: the same on every desktop, and read-only without a read-only box.
    OpenDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    // Adds hidden files to whatever the dialog already lists.
    OpenDialog1->setFilter(OpenDialog1->filter() | QDir::Hidden);
    QStringList patterns;
    // One pattern per format Qt can read. A format "png", for example, becomes "*.png" in the
    // image filter.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    OpenDialog1->setNameFilters({QStringLiteral("Изображения (%1)").arg(patterns.join(QLatin1Char(' '))),
                                 QStringLiteral("Все файлы (*)")});
}

void TForm2::CreateButtons() {
    const auto makeButton = [this](const char* name, const QString& text, QRect place) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QLatin1StringView(name));
        button->setGeometry(place);
        // Keeps a focused button from becoming the default, so Enter does not press it by
        // accident.
        button->setAutoDefault(false);
        // Only the text turns red; the background is set to the palette's own button colour, so it
        // looks unchanged.
        SetColors(button, Qt::red, palette().color(QPalette::Button));
        return button;
    };
    StyledButton1 = makeButton("StyledButton1", QStringLiteral("Открыть фото"), {152, 96, 81, 25});
    StyledButton2 = makeButton("StyledButton2", QStringLiteral("Очистить фото"), {304, 96, 81, 25});
    Button1 = makeButton("Button1", QStringLiteral("Применить"), {216, 424, 81, 25});
    StyledButton3 = makeButton("StyledButton3", QStringLiteral("Отмена"), {304, 424, 75, 25});

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, 416, 378, 2);
    MakeLabel(QStringLiteral("(*) - поля обязательны"), {8, 432});

    Connect(StyledButton1, &QPushButton::clicked, this, &TForm2::StyledButton1Click);
    Connect(StyledButton2, &QPushButton::clicked, this, &TForm2::StyledButton2Click);
    Connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    Connect(StyledButton3, &QPushButton::clicked, this, &TForm2::StyledButton3Click);
}

void TForm2::LoadCurrentRecord() {
    TForm1& main = *Form1;
    // Read and decoded first, once: a photo the dialog cannot show keeps it from opening, with
    // nothing filled.
    const std::string stored = main.Table1Foto.GetAsString();
    const QByteArray storedBytes(stored.data(), static_cast<qsizetype>(stored.size()));
    // An empty field means no photo and is not an error. Only non-empty bytes that fail to decode
    // raise the error.
    const QImage storedPicture = storedBytes.isEmpty() ? QImage() : QImage::fromData(storedBytes);
    if (!storedBytes.isEmpty() && storedPicture.isNull()) DatabaseError(std::string(SInvalidBitmap));

    Nick->setText(FieldDisplayText(main.Table1Nick));
    Nick2->setText(FieldDisplayText(main.Table1Nick2));
    Nick3->setText(FieldDisplayText(main.Table1Nick3));
    Family->setText(FieldDisplayText(main.Table1Family));
    Name->setText(FieldDisplayText(main.Table1Imya));
    Otchestvo->setText(FieldDisplayText(main.Table1Otchestvo));
    Opis->setPlainText(FieldDisplayText(main.Table1Opis));

    // Cleared first so a null date leaves the lists empty rather than showing the previous
    // record's date.
    for (QComboBox* list : {Date1, Date2, Date3}) {
        list->setCurrentIndex(-1);
    }
    if (!main.Table1DR.IsNull()) {
        const TDateParts born = DecodeDate(main.Table1DR.GetAsDateTime());
        ChooseEntry(Date1, TwoDigits(born.Day));
        ChooseEntry(Date2, TwoDigits(born.Month));
        ChooseEntry(Date3, QString::number(born.Year));
    }

    // A null picture here means the field was empty, since undecodable bytes already stopped the
    // load above.
    if (storedPicture.isNull()) {
        ClearPhoto();
    } else {
        ShowPicture(storedBytes, storedPicture);
    }

    Site->setText(FieldDisplayText(main.Table1WWW));
    email->setText(FieldDisplayText(main.Table1email));
    ICQ->setText(FieldDisplayText(main.Table1ICQ));
    telefon->setText(FieldDisplayText(main.Table1Telefone));
}

bool TForm2::ShowPhoto(const QByteArray& bytes) {
    const QImage picture = QImage::fromData(bytes);
    if (picture.isNull()) {
        return false;
    }
    ShowPicture(bytes, picture);
    return true;
}

void TForm2::ShowPicture(const QByteArray& bytes, const QImage& picture) {
    // The original bytes are kept, not re-encoded from the scaled pixmap, so "Применить" stores
    // the file exactly as it was read.
    photo_ = bytes;
    Image1->setPixmap(QPixmap::fromImage(
        picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    Label3->setText(PhotoChosen);
    Label3->adjustSize();
}

void TForm2::ClearPhoto() {
    photo_.clear();
    Image1->clear();
    Label3->setText(NoPhoto);
    Label3->adjustSize();
}

void TForm2::StyledButton1Click() {
    // Cancelling the dialog, or accepting it with nothing selected, leaves the current photo
    // untouched.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) {
        return;
    }
    const QString fileName = OpenDialog1->selectedFiles().constFirst();
    const QString shownName = QFileInfo(fileName).fileName();
    // Checked before opening, so an oversized file is never read at all.
    if (QFileInfo(fileName).size() > MaxPhotoBytes) {
        throw Exception(QStringLiteral("Файл \"%1\" больше 16 МБ: фото не выбрано").arg(shownName).toStdString());
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(
            QStringLiteral("Файл \"%1\" не открывается: %2").arg(shownName, file.errorString()).toStdString());
    }
    // The size is checked again on the bytes themselves: the file may have grown since.
    const QByteArray bytes = file.read(MaxPhotoBytes + 1);
    if (bytes.size() > MaxPhotoBytes) {
        throw Exception(QStringLiteral("Файл \"%1\" больше 16 МБ: фото не выбрано").arg(shownName).toStdString());
    }
    // On failure ShowPicture never ran, so photo_ and Label3 still show the previous photo.
    if (!ShowPhoto(bytes)) {
        throw Exception(
            QStringLiteral("Файл \"%1\" не является изображением, которое программа может показать: фото не выбрано")
                .arg(shownName)
                .toStdString());
    }
}

void TForm2::StyledButton2Click() {
    // The field is cleared here, in the unposted record, because Button1Click writes the photo
    // only when photo_ is non-empty. Posting then keeps the field empty, and cancelling restores
    // it.
    Form1->Table1Foto.Clear();
    ClearPhoto();
}

void TForm2::Button1Click() {
    // Example: with the day list left empty and 15, 06, 1990 chosen elsewhere, the date becomes
    // 22.06.1990.
    ChooseDefault(Date3, DefaultYear);
    ChooseDefault(Date2, DefaultMonth);
    ChooseDefault(Date1, DefaultDay);

    bool missing = false;
    // email is checked before Nick, so when both are empty Nick takes focus last. The caret
    // therefore lands on the first required field.
    if (email->text().isEmpty()) {
        Beep();
        email->setFocus();
        missing = true;
    }
    if (Nick->text().isEmpty()) {
        Beep();
        Nick->setFocus();
        missing = true;
    }
    if (missing) {
        return;
    }

    TForm1& main = *Form1;
    WriteText(main.Table1Nick, Nick->text());
    WriteText(main.Table1Nick2, Nick2->text());
    WriteText(main.Table1Nick3, Nick3->text());
    WriteText(main.Table1Family, Family->text());
    WriteText(main.Table1Imya, Name->text());
    WriteText(main.Table1Otchestvo, Otchestvo->text());

    // Built from the numbers, whatever the system's date format.
    const QString dateText = Date1->currentText() + QLatin1Char('.') + Date2->currentText() + QLatin1Char('.') +
                             Date3->currentText();
    // EncodeDate rejects impossible dates such as 31.02.1984. The catch reports them through
    // SInvalidDate, quoting the date as it was chosen.
    TDateTime born = 0;
    try {
        born = EncodeDate(Date3->currentText().toInt(), Date2->currentText().toInt(), Date1->currentText().toInt());
    } catch (const EDatabaseError&) {
        DatabaseErrorFmt(SInvalidDate, {dateText.toStdString()});
    }
    main.Table1DR.SetAsDateTime(born);

    // With no chosen photo, the field keeps whatever it held, including a value already cleared by
    // StyledButton2Click.
    if (!photo_.isEmpty()) {
        main.Table1Foto.SetAsString(std::string_view(photo_.constData(), static_cast<std::size_t>(photo_.size())));
    }

    WriteText(main.Table1WWW, Site->text());
    WriteText(main.Table1email, email->text());
    WriteText(main.Table1ICQ, ICQ->text());
    WriteText(main.Table1Telefone, telefon->text());
    WriteText(main.Table1Opis, Opis->toPlainText());

    // Post runs before Close, so the Cancel in FormClose finds nothing unposted left to undo.
    main.Table1.Post();
    Close();
}

void TForm2::StyledButton3Click() {
    // The cancel also runs again in FormClose; calling it twice is harmless here because both
    // calls cancel the same unposted record.
    Form1->Table1.Cancel();
    Close();
}

void TForm2::closeEvent(QCloseEvent* event) {
    // The base handler decides first, and the reset runs only when the window really closes.
    TForm::closeEvent(event);
    if (event->isAccepted()) {
        Guard([this] { FormClose(); });
    }
}

void TForm2::FormClose() {
    for (QLineEdit* edit : {Nick, Nick2, Nick3, Family, Name, Otchestvo, Site, email, ICQ, telefon}) {
        edit->clear();
    }
    for (QComboBox* list : {Date1, Date2, Date3}) {
        list->setCurrentIndex(-1);
    }
    Opis->clear();
    ClearPhoto();
    // Checked here, unlike elsewhere, since the dialog may close while the main window is already
    // gone.
    if (Form1 != nullptr) {
        Form1->Table1.Cancel();
    }
}

void TForm2::OpisChanged() {
    const QString text = Opis->toPlainText();
    QString checked = text;
    int position = 0;
    // The limit is the field's own size, the same rule the edits' validators apply.
    const TTableTextValidator validator(Form1->Table1Opis.GetSize());
    if (validator.validate(checked, position) == QValidator::Acceptable) {
        acceptedOpis_ = text;
        return;
    }
    // Undone as the edits refuse a keystroke: the text as it was, the cursor where it was.
    const int cursor = Opis->textCursor().position() - static_cast<int>(text.size() - acceptedOpis_.size());
    {
        // Blocking signals stops setPlainText from re-entering OpisChanged while the text is
        // restored.
        const QSignalBlocker quiet(Opis);
        Opis->setPlainText(acceptedOpis_);
    }
    QTextCursor restored = Opis->textCursor();
    restored.setPosition(std::clamp(cursor, 0, static_cast<int>(acceptedOpis_.size())));
    Opis->setTextCursor(restored);
    // The hint appears only for characters the code page lacks. A refusal for length alone is
    // silent, as in the edits.
    if (UnicodeToTableText(text) == std::nullopt) {
        ShowHint(Opis, RefusedCharacterHint);
    }
}

}  // namespace brisvel
