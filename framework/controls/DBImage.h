// A data-aware picture: the graphic field of its data source's current record, decoded by any of
// Qt's image readers, scaled to fit the control keeping its aspect ratio, centred, and drawn
// through the display effects. The field's bytes are only read.
//
// States: no picture (closed dataset, missing or null field: an empty image), a picture, or
// undecodable bytes (an empty image and a short note in the control, no error raised, so
// scrolling past such a record stays quiet). The effects belong to the control, not the record:
// they stay while the record changes. The accessible description says which state it is in.
#pragma once

#include "framework/controls/ImageEffects.h"
#include "framework/data/DataSource.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <string>

namespace framework {

class TDBImage : public QWidget {
    Q_OBJECT

public:
    explicit TDBImage(QWidget* parent = nullptr);

    TDataSource* GetDataSource() const { return link_.GetDataSource(); }
    void SetDataSource(TDataSource* source);
    const std::string& GetDataField() const { return link_.GetFieldName(); }
    void SetDataField(std::string name);

    const TImageEffects& GetEffects() const { return effects_; }
    void SetEffects(const TImageEffects& effects);

    // The decoded picture, before scaling and effects; null when there is none.
    const QImage& GetPicture() const { return picture_; }
    // The note shown instead of a picture whose bytes no reader decodes; empty otherwise.
    const QString& GetNote() const { return note_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadPicture();
    void Invalidate();

    TFieldDataLink link_;
    TImageEffects effects_;
    QImage picture_;
    QString note_;
    // The picture as drawn at the current size and effects; made again when any of them changes.
    QImage drawn_;
};

}  // namespace framework
