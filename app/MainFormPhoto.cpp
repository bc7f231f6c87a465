// The main window: the photograph with its display effects.
#include "app/MainForm.h"

#include "app/Colors.h"
#include "framework/Guard.h"
#include "framework/WidgetColors.h"
#include "framework/controls/DBImage.h"
#include "framework/controls/GridView.h"
#include "framework/controls/StyledGroupBox.h"
#include "framework/controls/StyledTrackBar.h"

#include <QCheckBox>
#include <QLabel>

namespace brisvel {

using namespace framework;

namespace {

// The brightness offset's range: from black to white whatever the channel.
constexpr int BrightnessLimit = 255;

// For example, position -40 gives "Яркость = -40".
QString BrightnessText(int position) {
    return QStringLiteral("Яркость = %1").arg(position);
}

}  // namespace

// Builds the photograph group under Panel2 and wires its effect controls; Panel2, StyledGroupBox2
// and GridView1 must already exist for the mouse-move attachments at the end.
void TForm1::CreatePhoto() {
    StyledGroupBox1 = new TStyledGroupBox(QStringLiteral("Фотография"), Panel2);
    StyledGroupBox1->setObjectName(QStringLiteral("StyledGroupBox1"));
    StyledGroupBox1->setGeometry(0, 251, 394, 302);
    StyledGroupBox1->SetColor(WindowColor);
    StyledGroupBox1->SetCaptionColor(LimeColor);

    Foto = new TDBImage(StyledGroupBox1);
    Foto->setObjectName(QStringLiteral("Foto"));
    Foto->setAccessibleName(QStringLiteral("Фотография"));
    Foto->setGeometry(2, 15, 390, 217);
    Foto->SetDataSource(&DataSource1);
    // The image shows the "Foto" field, the same field as the grid's hidden Foto column.
    Foto->SetDataField("Foto");

    // Each check box is placed in the photograph group and sized to fit its caption.
    const auto makeCheckBox = [this](const char* name, const char* caption, QPoint at) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), StyledGroupBox1);
        box->setObjectName(QLatin1StringView(name));
        box->move(at);
        box->adjustSize();
        return box;
    };
    CheckBox1 = makeCheckBox("CheckBox1", "В Серых Тонах", {16, 231});
    CheckBox2 = makeCheckBox("CheckBox2", "Негатив", {112, 232});
    CheckBox3 = makeCheckBox("CheckBox3", "Переворот (Вертикально)", {176, 232});

    StyledTrackBar1 = new TStyledTrackBar(StyledGroupBox1);
    StyledTrackBar1->setObjectName(QStringLiteral("StyledTrackBar1"));
    StyledTrackBar1->setAccessibleName(QStringLiteral("Яркость"));
    StyledTrackBar1->setGeometry(89, 257, 192, 24);
    // Positions run from -255 to 255, with 0 leaving the brightness unchanged; a line size of 1
    // makes each arrow key move one step.
    StyledTrackBar1->SetRange(-BrightnessLimit, BrightnessLimit);
    StyledTrackBar1->SetPosition(0);
    StyledTrackBar1->SetLineSize(1);

    // The label starts at 0 to match the slider's starting position.
    Label5 = new QLabel(BrightnessText(0), StyledGroupBox1);
    Label5->setObjectName(QStringLiteral("Label5"));
    SetPaletteColors(*Label5, {QPalette::WindowText}, Qt::red);
    Label5->move(144, 284);
    Label5->adjustSize();

    // toggled fires on both checking and unchecking, and each handler reads the box's current
    // state.
    Connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    Connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    Connect(CheckBox3, &QCheckBox::toggled, this, &TForm1::CheckBox3Click);
    Connect(StyledTrackBar1, &TStyledTrackBar::Change, this, &TForm1::StyledTrackBar1Change);

    // The grid exists by now: CreateGrid runs first.
    AttachPanel2MouseMove(Panel2);
    AttachPanel2MouseMove(Foto);
    AttachPanel2MouseMove(StyledGroupBox2);
    AttachPanel2MouseMove(GridView1);
}

// Reads the current effects, changes only the grey-scale flag and writes them back, so the other
// effects and the brightness stay as they were.
void TForm1::CheckBox1Click() {
    TImageEffects effects = Foto->GetEffects();
    effects.GreyScale = CheckBox1->isChecked();
    Foto->SetEffects(effects);
}

void TForm1::CheckBox2Click() {
    TImageEffects effects = Foto->GetEffects();
    effects.Negative = CheckBox2->isChecked();
    Foto->SetEffects(effects);
}

void TForm1::CheckBox3Click() {
    TImageEffects effects = Foto->GetEffects();
    effects.Mirror = CheckBox3->isChecked();
    Foto->SetEffects(effects);
}

// Follows the same read, change and write-back as the check boxes; the label is resized because
// its text width changes, for example from "Яркость = 0" to "Яркость = -255".
void TForm1::StyledTrackBar1Change() {
    TImageEffects effects = Foto->GetEffects();
    effects.Brightness = StyledTrackBar1->GetPosition();
    Foto->SetEffects(effects);
    Label5->setText(BrightnessText(effects.Brightness));
    Label5->adjustSize();
}

}  // namespace brisvel
