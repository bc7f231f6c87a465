#include "framework/controls/DBImage.h"

#include "framework/data/DatabaseError.h"
#include "framework/data/Field.h"

#include <QPainter>

#include <utility>

namespace framework {

namespace {

const QString UndecodableNote = QStringLiteral("Формат фото не распознан");

}  // namespace

TDBImage::TDBImage(QWidget* parent) : QWidget(parent) {
    link_.OnDataChange = [this] { LoadPicture(); };
    link_.OnActiveChange = [this] { LoadPicture(); };
    LoadPicture();
}

void TDBImage::SetDataSource(TDataSource* source) {
    link_.SetDataSource(source);
    LoadPicture();
}

void TDBImage::SetDataField(std::string name) {
    link_.SetFieldName(std::move(name));
    LoadPicture();
}

void TDBImage::SetEffects(const TImageEffects& effects) {
    if (effects == effects_) return;
    effects_ = effects;
    Invalidate();
}

void TDBImage::LoadPicture() {
    picture_ = {};
    note_.clear();
    const auto* field = dynamic_cast<const TGraphicField*>(link_.GetField());
    if (field != nullptr && link_.GetActive()) {
        try {
            picture_ = field->GetPicture();
        } catch (const EDatabaseError& error) {
            // Only the field's "no picture" is this control's to show; other failures (the
            // table could not be read) go on to the caller.
            if (error.Message() != SInvalidBitmap) throw;
            note_ = UndecodableNote;
        }
    }
    if (!note_.isEmpty()) {
        setAccessibleDescription(note_);
    } else if (picture_.isNull()) {
        setAccessibleDescription(QStringLiteral("Нет фото"));
    } else {
        setAccessibleDescription(QStringLiteral("Фото %1 × %2").arg(picture_.width()).arg(picture_.height()));
    }
    Invalidate();
}

void TDBImage::Invalidate() {
    drawn_ = {};
    update();
}

void TDBImage::resizeEvent(QResizeEvent* /*event*/) {
    Invalidate();
}

void TDBImage::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (!note_.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, note_);
        return;
    }
    if (picture_.isNull() || width() <= 0 || height() <= 0) return;
    if (drawn_.isNull()) {
        // Effects after scaling: they work per pixel, so this draws the same at a fraction of
        // the work for a large photo.
        drawn_ = ApplyImageEffects(picture_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation), effects_);
    }
    painter.drawImage((width() - drawn_.width()) / 2, (height() - drawn_.height()) / 2, drawn_);
}

}  // namespace framework
