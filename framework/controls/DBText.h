// A label showing one field of its data source's current record, as text (FieldText.h); empty
// for a null field, a closed dataset or a field the dataset does not have. With AutoSize the
// label keeps its width and takes the height its text needs. Clicked is emitted when the left
// button is pressed and released over the label; MouseMove when the mouse moves over it (the
// move stops here and does not reach the parent). Its text is its accessible name.
#pragma once

#include "framework/data/DataSource.h"

#include <QColor>
#include <QLabel>

#include <string>

namespace framework {

class TDBText : public QLabel {
    Q_OBJECT

public:
    explicit TDBText(QWidget* parent = nullptr);

    TDataSource* GetDataSource() const { return link_.GetDataSource(); }
    void SetDataSource(TDataSource* source);
    const std::string& GetDataField() const { return link_.GetFieldName(); }
    void SetDataField(std::string name);
    // The shown field, while the dataset is open and has it.
    TField* GetField() const { return link_.GetField(); }

    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    QColor GetFontColor() const;
    void SetFontColor(const QColor& color);

Q_SIGNALS:
    void Clicked();
    void MouseMove();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ShowField();
    void FitHeight();

    TFieldDataLink link_;
    bool autoSize_ = false;
    bool pressed_ = false;
};

}  // namespace framework
