// TGridView: a grid of a dataset's records under a caption, one row per record.
//
// The caption (the data level's name) lies above the column headers; below it a table view of a
// TDataSetModel. Columns keep the widths they are given or the user drags them to; the last
// visible one fills what is left. A click on a header sorts by that column (again: the other
// way); the header's context menu lists every column, checked when shown, to bring hidden ones
// back or hide shown ones (never the last shown one).
//
// The grid and the dataset follow each other: focusing a row moves the dataset to the row's
// record, and when the dataset moves by itself the focused row follows it. following_ is set
// while the grid moves its focus to follow, so that the move is not sent back to the dataset.
#pragma once

#include "framework/controls/DataSetModel.h"

#include <QColor>
#include <QTableView>
#include <QWidget>

class QLabel;
class QMenu;

namespace framework {

// The grid's looks.
struct TGridStyles {
    QColor Background;         // behind the caption, the headers and the inactive selection
    QColor CaptionText;
    QColor HeaderText;         // bold
    QColor RowBackground;      // every data row, without alternation
    QColor RowText;
    QColor InactiveText;       // the selected row while another control has the focus: bold
    int InactivePointSize = 10;
};

class TGridView : public QWidget {
    Q_OBJECT

public:
    explicit TGridView(QWidget* parent = nullptr);

    TDataSetModel& GetModel() { return model_; }
    QTableView& GetTable() { return *table_; }
    QLabel& GetCaptionLabel() { return *caption_; }

    void SetCaption(const QString& caption);
    void SetDataSource(TDataSource* source) { model_.SetDataSource(source); }
    // Widths, alignment and which columns show, as the columns say.
    void SetColumns(std::vector<TGridColumn> columns);
    void SetStyles(const TGridStyles& styles);

    // The menu the header's context menu shows: one checkable action per column.
    QMenu* CreateColumnsMenu(QWidget* parent);

private:
    void RowFocused(const QModelIndex& current);
    void FollowDataSet(int row);
    void HeaderClicked(int column);
    void SetColumnShown(int column, bool shown);

    TDataSetModel model_;
    QLabel* caption_;
    QTableView* table_;
    TGridStyles styles_;
    bool following_ = false;
};

}  // namespace framework
