// TDataSetModel: the records of a dataset as a table model, one row per record, one column per
// field the grid shows.
//
// A row is its record, known by the record's bookmark, never by a field's value. Rows are in
// the dataset's order, or, after sort(), in the order of one column's values (the table's
// collation for text, dates as dates, nulls first).
//
// The model reads no more than the view asks for: rowCount is the dataset's RecordCount, and
// rows are read in chunks when first shown, by moving the dataset with its controls disabled and
// putting it back on its record. The data events that reading causes are the model's own and
// ignored; any other change of the dataset's records (post, delete, refresh, open, close, a move
// by another window) drops the cache, and the view reads again what it shows. The sort order is
// read again only when the records may have changed: after an edit or insertion ended, when the
// record count changed, and on opening; a refresh that brings other users' edits of the same
// records keeps the order it had.
//
// States: inactive (no open dataset: no rows) -> browsing (rows and the chunk cache) with a
// sort order (order_ holds every row's bookmark, rebuilt lazily after a change when
// orderStale_). Invariants: every cached chunk holds rows [chunk * ChunkRows, ...) of the
// current order, and no more than MaxCachedChunks are kept; the model never moves the dataset while the dataset tells of a change (it only
// drops what it knows and follows the current record afterwards, from the event loop), nor while
// the dataset is not browsing (an edit in progress would be posted by the move).
#pragma once

#include "framework/data/DataTypes.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace framework {

class TDataSet;
class TDataSource;
class TField;

// One column of the grid: the field it shows and how.
struct TGridColumn {
    std::string FieldName;
    QString Caption;
    int Width = 64;  // the width a new column gets without one of its own
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool Visible = true;
};

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Rows read in one go: a screen of the main window's grid and a half, so the first screen
    // costs one chunk and a small scroll none.
    static constexpr int ChunkRows = 32;
    // Chunks kept at most: many screens to scroll back over, and a bound on the memory of a grid
    // scrolled through every record of a large table.
    static constexpr std::size_t MaxCachedChunks = 64;

    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource* source);
    const std::vector<TGridColumn>& GetColumns() const { return columns_; }
    void SetColumns(std::vector<TGridColumn> columns);

    // The row of the dataset's current record; -1 without one.
    int CurrentRow();
    // Moves the dataset to the row's record.
    void GotoRow(int row);
    // The sorted column, -1 in the dataset's order.
    int GetSortColumn() const { return sortColumn_; }
    Qt::SortOrder GetSortOrder() const { return sortOrder_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Reads the column of every record once and orders the rows by it.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    // The dataset's current record is now on this row (-1: none), after a move of its own.
    void CurrentRowChanged(int row);

private:
    class TLink;
    friend class TLink;
    struct TRow {
        TBookmark Bookmark;
        std::vector<QString> Texts;
    };
    using TChunk = std::vector<TRow>;

    TDataSet* BrowsingDataSet() const;
    // The dataset's records changed: forget them and the sort order, and follow the current
    // record later.
    void RecordsChanged();
    // The dataset moved by itself, or was refreshed: read the rows again, in the same order.
    void RecordsMoved();
    void FollowLater();
    void Follow();
    const TRow* RowAt(int row);
    TChunk ReadChunk(int chunk);
    TRow ReadCurrentRow(TDataSet& dataSet) const;
    void BuildOrder();

    std::unique_ptr<TLink> link_;
    std::vector<TGridColumn> columns_;
    int rowCount_ = 0;
    std::unordered_map<int, TChunk> chunks_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<TBookmark> order_;
    bool orderStale_ = false;
    // Set while the model moves the dataset: the events of its own moves are not changes.
    bool moving_ = false;
    bool followPending_ = false;
};

}  // namespace framework
