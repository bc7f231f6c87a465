/*
 * Shows the linked field's display text and, with AutoSize, fits the label's height to it. Every
 * change of source, field, data or active state goes through ShowField, which sets the text first
 * and then refits.
 */
#include "framework/controls/DBText.h"

#include "framework/data/Field.h"
#include "framework/data/FieldText.h"

#include <algorithm>
#include <utility>

namespace framework {

TDBText::TDBText(QWidget* parent) : TClickableLabel(parent) {
    link_.OnDataChange = [this] { ShowField(); };
    link_.OnActiveChange = [this] { ShowField(); };
}

void TDBText::SetDataSource(TDataSource* source) {
    link_.SetDataSource(source);
    ShowField();
}

void TDBText::SetDataField(std::string name) {
    link_.SetFieldName(std::move(name));
    ShowField();
}

void TDBText::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitHeight();
}

void TDBText::ShowField() {
    const TField* field = link_.GetField();
    // Without a field or an active link the label is blanked rather than keeping the last record's
    // text.
    setText(field != nullptr && link_.GetActive() ? FieldDisplayText(*field) : QString());
    FitHeight();
}

void TDBText::FitHeight() {
    // Without AutoSize the height the caller set stays, however the text changes.
    if (!autoSize_) return;
    // An empty text still takes one line, so the rows below do not jump.
    const int textHeight = wordWrap() && !text().isEmpty() ? heightForWidth(width()) : sizeHint().height();
    resize(width(), std::max(textHeight, fontMetrics().height()));
}

}  // namespace framework
