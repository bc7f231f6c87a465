// A label showing one field of its data source's current record, as text (FieldText.h); empty
// for a null field, a closed dataset or a field the dataset does not have. With AutoSize the
// label keeps its width and takes the height its text needs. It reports clicks and mouse moves
// as any clickable label does.
#pragma once

#include "framework/controls/ClickableLabel.h"
#include "framework/data/DataSource.h"

#include <string>

namespace framework {

class TDBText : public TClickableLabel {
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

private:
    void ShowField();
    void FitHeight();

    TFieldDataLink link_;
    bool autoSize_ = false;
};

}  // namespace framework
