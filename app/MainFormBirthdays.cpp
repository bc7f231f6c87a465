// The main window: today's birthdays, scrolling in the group "Сегодня День Рождения отмечает".
#include "app/MainForm.h"

#include "app/Colors.h"
#include "framework/Guard.h"
#include "framework/WidgetColors.h"
#include "framework/controls/ScrollingText.h"
#include "framework/controls/StyledGroupBox.h"
#include "framework/data/FieldText.h"

#include <QFont>
#include <QLoggingCategory>
#include <QGraphicsDropShadowEffect>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

namespace brisvel {

using framework::Connect;
using framework::SetPaletteColors;

namespace {

// Each refresh's lines, for following the list without looking at it (off unless asked for).
Q_LOGGING_CATEGORY(BirthdaysLog, "brisvel.birthdays", QtInfoMsg)

// The first refresh runs as soon as the message loop turns after start.
constexpr int FirstRefreshMs = 1;
// Then every 50 minutes: a list left open over midnight catches up within the hour.
constexpr int RefreshIntervalMs = 3'000'000;

const QString Separator = QStringLiteral("******************************************");
const QString NobodyToday = QStringLiteral("Кто-то другой :)");

QString AgeLine(int age) {
    return QStringLiteral("исполнилось - %1 годика (ов)").arg(age);
}

}  // namespace

void TForm1::CreateBirthdays() {
    ListDR1 = new framework::TScrollingText(StyledGroupBox3);
    ListDR1->setObjectName(QStringLiteral("ListDR1"));
    ListDR1->setGeometry(2, 15, 225, 88);
    QFont listFont(QStringLiteral("MS Sans Serif"), 10);
    listFont.setBold(true);
    ListDR1->setFont(listFont);
    SetPaletteColors(*ListDR1, {QPalette::WindowText}, Qt::red);
    SetPaletteColors(*ListDR1, {QPalette::Window}, WindowColor);

    // Over the list's lower right corner, so made after it.
    StyledButton1 = new QPushButton(QStringLiteral("Обновить"), StyledGroupBox3);
    StyledButton1->setObjectName(QStringLiteral("StyledButton1"));
    StyledButton1->setGeometry(160, 80, 61, 17);
    StyledButton1->setFocusPolicy(Qt::TabFocus);  // reached by Tab; a click leaves the keyboard where it was
    SetPaletteColors(*StyledButton1, {QPalette::ButtonText}, QColor(0, 0, 128));  // navy
    auto* shadow = new QGraphicsDropShadowEffect(StyledButton1);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(2);  // a soft edge a pixel wide, so the button stands off the list
    StyledButton1->setGraphicsEffect(shadow);
    Connect(StyledButton1, &QPushButton::clicked, this, &TForm1::StyledButton1Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(FirstRefreshMs);
    Connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    // Started by FormCreate once the table is opened (or has failed to).
}

void TForm1::Timer1Timer() {
    // Lengthened first: a refresh that fails (no table) is then reported once, not again at
    // every turn of the message loop behind its error box.
    Timer1->setInterval(RefreshIntervalMs);
    StyledButton1->click();
}

void TForm1::StyledButton1Click() {
    const framework::TDateParts today = framework::DecodeDate(Today());
    QStringList lines;
    // Through a copy of the table's cursor: the table keeps its record and a pending edit in
    // the editor, and the grid and details do not run through the records.
    Table1.ForEachRecord([&] {
        // No date of birth, no birthday.
        if (Table1DR.IsNull()) return;
        const framework::TDateParts born = framework::DecodeDate(Table1DR.GetAsDateTime());
        if (born.Month != today.Month || born.Day != today.Day) return;
        lines << framework::FieldDisplayText(Table1Nick) << AgeLine(today.Year - born.Year) << Separator;
    });
    if (lines.isEmpty()) lines << NobodyToday;
    qCDebug(BirthdaysLog, "%s", qUtf8Printable(lines.join(QStringLiteral(" | "))));
    ListDR1->SetLines(lines);
    ListDR1->Start();
}

}  // namespace brisvel
