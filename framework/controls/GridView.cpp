/*
 * Puts a caption label above a table view of a TDataSetModel and keeps the table's current row and
 * the dataset's current record in step both ways. Focusing a row moves the dataset through
 * GotoRow. The model's CurrentRowChanged moves the selection back with following_ set, so that
 * selection change does not move the dataset again. Header clicks sort and toggle the order, and
 * the header's context menu shows or hides columns. Styles reach the palettes, a header style
 * sheet and the row delegate.
 */
#include "framework/controls/GridView.h"

#include "framework/Guard.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace framework {

namespace {

// Draws no focus rectangle, and the selected row of an inactive grid in the inactive style.
class TRowDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the view's styles, so a later SetStyles reaches painting with no new
    // delegate; it is parented to table_, a child of the view.
    TRowDelegate(const TGridStyles& styles, QObject* parent) : QStyledItemDelegate(parent), styles_(styles) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
        // Selected but not in the active window: the row is drawn bold at InactivePointSize.
        if ((option->state & QStyle::State_Selected) && !(option->state & QStyle::State_Active)) {
            option->font.setBold(true);
            option->font.setPointSize(styles_.InactivePointSize);
            // Refreshed so that eliding and text layout measure the changed font, not the old one.
            option->fontMetrics = QFontMetrics(option->font);
        }
    }

private:
    const TGridStyles& styles_;
};

}  // namespace

TGridView::TGridView(QWidget* parent)
    : QWidget(parent), caption_(new QLabel(this)), table_(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    // No margins or spacing, so the caption sits flush on the table.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption_);
    layout->addWidget(table_);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setAutoFillBackground(true);

    table_->setModel(&model_);
    table_->setItemDelegate(new TRowDelegate(styles_, table_));
    table_->setShowGrid(true);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    // Whole rows, one at a time, never edited: a row only stands for a record to move to.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Rows of one height: sizing them to their contents would read every record.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Column -1 shows no indicator, as the model starts unsorted (sort column -1).
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);

    Connect(header, &QHeaderView::sectionClicked, this, &TGridView::HeaderClicked);
    Connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& place) {
        QMenu* menu = CreateColumnsMenu(this);
        // A menu is made on each request; this frees it when closed, so repeated right-clicks
        // leave no menus behind.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(header->mapToGlobal(place));
    });
    // Connected after setModel, which gives the table the selection model this signal comes from.
    Connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TGridView::RowFocused);
    Connect(&model_, &TDataSetModel::CurrentRowChanged, this, &TGridView::FollowDataSet);
}

void TGridView::SetCaption(const QString& caption) {
    caption_->setText(caption);
    setAccessibleName(caption);
    table_->setAccessibleName(caption);
}

void TGridView::SetColumns(std::vector<TGridColumn> columns) {
    model_.SetColumns(std::move(columns));
    const std::vector<TGridColumn>& shown = model_.GetColumns();
    // Widths and visibility are set after the model reset, one per column the model now holds.
    for (int column = 0; column < static_cast<int>(shown.size()); ++column) {
        table_->horizontalHeader()->resizeSection(column, shown[column].Width);
        table_->setColumnHidden(column, !shown[column].Visible);
    }
}

void TGridView::SetStyles(const TGridStyles& styles) {
    styles_ = styles;
    QPalette captionPalette = caption_->palette();
    captionPalette.setColor(QPalette::Window, styles.Background);
    captionPalette.setColor(QPalette::WindowText, styles.CaptionText);
    caption_->setPalette(captionPalette);

    QPalette rows = table_->palette();
    // The same colours in every group, so the rows look alike when the window is active, inactive
    // or disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        rows.setColor(group, QPalette::Base, styles.RowBackground);
        rows.setColor(group, QPalette::AlternateBase, styles.RowBackground);
        rows.setColor(group, QPalette::Text, styles.RowText);
        rows.setColor(group, QPalette::Window, styles.Background);
    }
    // A selected row in an unfocused window shows on the background in InactiveText, alongside the
    // delegate's bold font.
    rows.setColor(QPalette::Inactive, QPalette::Highlight, styles.Background);
    rows.setColor(QPalette::Inactive, QPalette::HighlightedText, styles.InactiveText);
    table_->setPalette(rows);

    table_->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { color: %1; background-color: %2; font-weight: bold; "
                       "border: 1px solid %3; padding: 1px 3px; }")
            .arg(styles.HeaderText.name(), styles.Background.name(), styles.RowBackground.name()));
}

QMenu* TGridView::CreateColumnsMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const std::vector<TGridColumn>& columns = model_.GetColumns();
    // Counted first so that each action knows whether its column is the last one shown.
    int shownCount = 0;
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        if (!table_->isColumnHidden(column)) ++shownCount;
    }
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        const TGridColumn& described = columns[column];
        QAction* action = menu->addAction(described.Caption.isEmpty() ? QString::fromStdString(described.FieldName)
                                                                       : described.Caption);
        action->setCheckable(true);
        bool shown = !table_->isColumnHidden(column);
        action->setChecked(shown);
        // A grid without a column would have no header to bring the others back through.
        action->setEnabled(!shown || shownCount > 1);
        // The action keeps the column's index, so it stands for whatever column sits at that
        // place.
        Connect(action, &QAction::toggled, this, [this, column](bool on) { SetColumnShown(column, on); });
    }
    return menu;
}

void TGridView::SetColumnShown(int column, bool shown) {
    table_->setColumnHidden(column, !shown);
    // A column coming back has its own width, not nothing.
    if (shown && table_->columnWidth(column) == 0) {
        table_->setColumnWidth(column, model_.GetColumns()[column].Width);
    }
}

void TGridView::HeaderClicked(int column) {
    QHeaderView* header = table_->horizontalHeader();
    // Only a click on the column sorted ascending gives descending; any other click sorts
    // ascending. For example, clicking column 2 three times gives ascending, descending, then
    // ascending.
    Qt::SortOrder order = model_.GetSortColumn() == column && model_.GetSortOrder() == Qt::AscendingOrder
                              ? Qt::DescendingOrder
                              : Qt::AscendingOrder;
    header->setSortIndicator(column, order);
    model_.sort(column, order);
}

void TGridView::RowFocused(const QModelIndex& current) {
    // Set while FollowDataSet moves the selection, so a move that came from the dataset is not
    // sent back to it.
    if (following_ || !current.isValid()) return;
    model_.GotoRow(current.row());
}

void TGridView::FollowDataSet(int row) {
    // Restores following_ on every return, the early one too.
    QScopedValueRollback<bool> following(following_, true);
    if (row < 0) {
        table_->selectionModel()->clearCurrentIndex();
        table_->clearSelection();
        return;
    }
    int column = table_->currentIndex().isValid() ? table_->currentIndex().column() : 0;
    while (column < model_.columnCount() - 1 && table_->isColumnHidden(column)) ++column;
    QModelIndex index = model_.index(row, column);
    table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_->scrollTo(index);
}

}  // namespace framework
