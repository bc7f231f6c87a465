#include "app/MainForm.h"

#include "app/Colors.h"
#include "app/FriendsLocation.h"
#include "app/FriendsTable.h"
#include "framework/Guard.h"
#include "framework/MessageBox.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>

#include <exception>
#include <string>

namespace brisvel {

using namespace framework;

namespace {

// Where the table went, for whoever asks (QT_LOGGING_RULES="brisvel.friends.debug=true"); quiet
// otherwise.
Q_LOGGING_CATEGORY(FriendsTableLog, "brisvel.friends", QtInfoMsg)

}  // namespace

TForm1::TForm1() {
    setObjectName(QStringLiteral("Form1"));
    SetCaption(QStringLiteral("Brisvel 1.1"));
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu, biMinimize});
    SetClientSize(927, 549);
    SetPosition(poScreenCenter);
    SetColor(WindowColor);
    QFont boldFont = font();
    boldFont.setBold(true);
    setFont(boldFont);
    SetFontColor(LimeColor);

    Table1.SetExclusive(true);
    Table1.SetReadOnly(false);
    Table1.SetAutoDisplayLabels(false);
    Table1.SetCopyOnAppend(false);
    // A friend the user saw saved or deleted is on disk at once: the table is held exclusively,
    // and its changes would otherwise wait in the caches until the program closes.
    const auto writeThrough = [this](framework::TDataSet&) { Table1.FlushBuffers(); };
    Table1.AfterPost = writeThrough;
    Table1.AfterDelete = writeThrough;

    // The table's fields in its order: the table is made from them on the first start. The labels
    // are what the windows show for the fields.
    struct TPersistentField {
        TField& Field;
        const char* Name;
        const char* Label;
    };
    const TPersistentField fields[] = {
        {Table1Nick, "Nick", "Ник"},
        {Table1Nick2, "Nick2", "Второй Ник"},
        {Table1Nick3, "Nick3", "Третий Ник"},
        {Table1Family, "Family", "Фамилия"},
        {Table1Imya, "Imya", "Имя"},
        {Table1Otchestvo, "Otchestvo", "Отчество"},
        {Table1DR, "DR", "Дата Рождения"},
        {Table1Foto, "Foto", ""},
        {Table1WWW, "WWW", "Домашняя страница"},
        {Table1email, "e-mail", "Электронная почта"},
        {Table1ICQ, "ICQ", "Номер ICQ"},
        {Table1Telefone, "Telefone", "Номер телефона"},
        {Table1Opis, "Opis", "Описание"},
    };
    for (const TPersistentField& field : fields) {
        field.Field.SetFieldName(field.Name);
        field.Field.SetDisplayLabel(field.Label);
        field.Field.SetDataSet(&Table1);
    }

    CreatePanels();
    CreateGrid();
    CreateDetails();
    CreatePhoto();
    CreateBirthdays();
    CreateMenus();
}

TForm1::~TForm1() {
    Guard([this] { Table1.Close(); });
}

void TForm1::FormCreate() {
    // The birthday list's first refresh comes with the first turn of the message loop after the
    // opening, never inside a question the opening asks, when the table is not open yet.
    const auto startBirthdays = qScopeGuard([this] { Timer1->start(); });
    const std::string folder = FriendsFolder(ProcessFriendsLocationSettings());
    try {
        OpenFriendsTable(Table1, folder);
    } catch (const std::exception& error) {
        qCDebug(FriendsTableLog, "not opened in %s: %s", folder.c_str(), error.what());
        if (!IsFriendsTableDamage(error, folder) || !RepairFriendsTable(folder, error)) throw;
    }
    qCDebug(FriendsTableLog, "opened in %s", folder.c_str());
}

bool TForm1::RepairFriendsTable(const std::string& folder, const std::exception& damage) {
    const std::string backup = FriendsTableBackupFolder(folder);
    const QString question =
        QStringLiteral("Таблица друзей повреждена:\n%1\n\nВосстановить её? Прежние файлы таблицы будут "
                       "сохранены в папке\n%2")
            .arg(QString::fromUtf8(damage.what()), QString::fromStdString(backup));
    if (!AskYesNo(question, QStringLiteral("Таблица повреждена"))) return false;
    for (const std::string& change : Table1.Repair(backup)) {
        qCInfo(FriendsTableLog, "repaired: %s", change.c_str());
    }
    OpenFriendsTable(Table1, folder);
    return true;
}

}  // namespace brisvel
