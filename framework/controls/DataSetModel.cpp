#include "framework/controls/DataSetModel.h"

#include "framework/Guard.h"
#include "framework/data/DataSet.h"
#include "framework/data/DataSource.h"
#include "framework/data/FieldText.h"
#include "support/Collation.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace framework {

// The model's ear on the data source.
class TDataSetModel::TLink : public TDataLink {
public:
    explicit TLink(TDataSetModel& model) : model_(model) {}

protected:
    void ActiveChanged() override { model_.RecordsChanged(); }
    // A record being inserted or edited changes nothing stored until it is posted (which tells
    // again), so the rows read stay on show meanwhile.
    void DataSetChanged() override {
        if (model_.moving_) return;
        TDataSetState state = GetDataSource()->GetState();
        if (state == dsInsert || state == dsEdit) return;
        // A move (Locate, First, a refresh) leaves the same records: what was read is read
        // again, but the sort order stays. After a post, a cancel or a delete it is rebuilt.
        bool edited = std::exchange(editingChanged_, false);
        if (edited || GetDataSet()->GetRecordCount() != model_.rowCount_) {
            model_.RecordsChanged();
        } else {
            model_.RecordsMoved();
        }
    }
    void DataSetScrolled(int /*distance*/) override {
        if (!model_.moving_) model_.FollowLater();
    }
    // An edit of the current record shows once it is posted (a deDataSetChange).
    void RecordChanged(TField* /*field*/) override {}
    void EditingChanged() override { editingChanged_ = true; }

private:
    TDataSetModel& model_;
    bool editingChanged_ = false;
};

namespace {

// Reads with the dataset's controls disabled and puts it back on the record it stood on.
class TReadingAside {
public:
    TReadingAside(TDataSet& dataSet, bool& moving) : dataSet_(dataSet), moving_(moving, true) {
        dataSet_.DisableControls();
        home_ = dataSet_.GetBookmark();
    }
    ~TReadingAside() {
        // The deDataSetChange this sends is still ours (moving_ is restored after it).
        Guard([&] { dataSet_.EnableControls(); });
    }
    TReadingAside(const TReadingAside&) = delete;
    TReadingAside& operator=(const TReadingAside&) = delete;

    // Back on the record the dataset stood on; kept out of the destructor so that a failure
    // to get there is reported to the caller.
    void GoHome() {
        if (!home_.empty()) dataSet_.GotoBookmark(home_);
    }

private:
    TDataSet& dataSet_;
    QScopedValueRollback<bool> moving_;
    TBookmark home_;
};

bool IsDateType(TFieldType type) { return type == ftDate || type == ftDateTime || type == ftTime; }

// BLOBs that are not text: a cell cannot show them, and reading one fetches the whole BLOB.
bool IsBinaryBlob(TFieldType type) {
    return type == ftBlob || type == ftGraphic || type == ftTypedBinary || type == ftParadoxOle || type == ftDBaseOle;
}

// What a cell shows of a field of the current record: its text, or for a binary BLOB only that
// there is one.
QString CellText(const TField& field) {
    if (!IsBinaryBlob(field.GetDataType())) return FieldDisplayText(field);
    if (field.IsNull()) return {};
    return field.GetDataType() == ftGraphic ? QStringLiteral("(изображение)") : QStringLiteral("(данные)");
}

// One record's value of the sorted column.
struct TSortKey {
    TBookmark Bookmark;
    bool Null = true;
    TDateTime Date = 0;
    std::string Text;
};

// Nulls first; dates as dates; text as the table's collation orders it, case after letters.
int CompareKeys(const TSortKey& a, const TSortKey& b, bool dates) {
    if (a.Null || b.Null) return a.Null == b.Null ? 0 : a.Null ? -1 : 1;
    if (dates) return a.Date < b.Date ? -1 : a.Date > b.Date ? 1 : 0;
    return strata::OSCompareStrings(0, 0, a.Text.c_str(), b.Text.c_str(), 0, false);
}

}  // namespace

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent), link_(std::make_unique<TLink>(*this)) {}

TDataSetModel::~TDataSetModel() = default;

TDataSource* TDataSetModel::GetDataSource() const { return link_->GetDataSource(); }

void TDataSetModel::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    RecordsChanged();
}

void TDataSetModel::SetColumns(std::vector<TGridColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    chunks_.clear();
    sortColumn_ = -1;
    order_.clear();
    endResetModel();
}

TDataSet* TDataSetModel::BrowsingDataSet() const {
    TDataSet* dataSet = link_->GetActive() ? link_->GetDataSet() : nullptr;
    return dataSet != nullptr && dataSet->GetState() == dsBrowse ? dataSet : nullptr;
}

void TDataSetModel::RecordsChanged() {
    beginResetModel();
    chunks_.clear();
    order_.clear();
    orderStale_ = sortColumn_ >= 0;
    TDataSet* dataSet = link_->GetActive() ? link_->GetDataSet() : nullptr;
    rowCount_ = dataSet != nullptr ? std::max(0, dataSet->GetRecordCount()) : 0;
    endResetModel();
    FollowLater();
}

void TDataSetModel::RecordsMoved() {
    chunks_.clear();
    if (rowCount_ > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount_ - 1, columnCount() - 1));
    FollowLater();
}

void TDataSetModel::FollowLater() {
    if (followPending_) return;
    followPending_ = true;
    QMetaObject::invokeMethod(this, [this] { Guard([this] { Follow(); }); }, Qt::QueuedConnection);
}

void TDataSetModel::Follow() {
    followPending_ = false;
    Q_EMIT CurrentRowChanged(CurrentRow());
}

int TDataSetModel::CurrentRow() {
    TDataSet* dataSet = BrowsingDataSet();
    if (dataSet == nullptr || dataSet->IsEmpty()) return -1;
    if (sortColumn_ < 0) return std::min(dataSet->GetRecNo() - 1, rowCount_ - 1);
    if (orderStale_) BuildOrder();
    auto found = std::find(order_.begin(), order_.end(), dataSet->GetBookmark());
    return found != order_.end() ? static_cast<int>(found - order_.begin()) : -1;
}

void TDataSetModel::GotoRow(int row) {
    TDataSet* dataSet = BrowsingDataSet();
    const TRow* record = RowAt(row);
    if (dataSet == nullptr || record == nullptr || record->Bookmark.empty()) return;
    QScopedValueRollback<bool> moving(moving_, true);
    dataSet->GotoBookmark(record->Bookmark);
}

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columnCount()) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[index.column()].Alignment);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
    QVariant text;
    // The cache fills as rows are shown; the rows themselves do not change by reading them.
    Guard([&] {
        const TRow* row = const_cast<TDataSetModel*>(this)->RowAt(index.row());
        if (row != nullptr) text = row->Texts[index.column()];
    });
    return text;
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return columns_[section].Caption;
    return {};
}

const TDataSetModel::TRow* TDataSetModel::RowAt(int row) {
    if (row < 0 || row >= rowCount_) return nullptr;
    int chunk = row / ChunkRows;
    auto cached = chunks_.find(chunk);
    if (cached == chunks_.end()) {
        // An edit in progress would be posted by moving; its rows show once it ends.
        if (BrowsingDataSet() == nullptr) return nullptr;
        TChunk rows = ReadChunk(chunk);
        if (chunks_.size() >= MaxCachedChunks) {
            // The farthest from where the user reads now is the least likely to be shown again.
            auto farthest = std::max_element(chunks_.begin(), chunks_.end(), [chunk](const auto& a, const auto& b) {
                return std::abs(a.first - chunk) < std::abs(b.first - chunk);
            });
            chunks_.erase(farthest);
        }
        cached = chunks_.emplace(chunk, std::move(rows)).first;
    }
    std::size_t place = static_cast<std::size_t>(row % ChunkRows);
    return place < cached->second.size() ? &cached->second[place] : nullptr;
}

TDataSetModel::TRow TDataSetModel::ReadCurrentRow(TDataSet& dataSet) const {
    TRow row{dataSet.GetBookmark(), {}};
    row.Texts.reserve(columns_.size());
    for (const TGridColumn& column : columns_) {
        const TField* field = dataSet.FindField(column.FieldName);
        row.Texts.push_back(field != nullptr ? CellText(*field) : QString());
    }
    return row;
}

TDataSetModel::TChunk TDataSetModel::ReadChunk(int chunk) {
    if (orderStale_) BuildOrder();
    TDataSet& dataSet = *BrowsingDataSet();
    int first = chunk * ChunkRows;
    int last = std::min(first + ChunkRows, rowCount_);
    TChunk rows;
    rows.reserve(static_cast<std::size_t>(last - first));
    TReadingAside aside(dataSet, moving_);
    if (sortColumn_ >= 0) {
        for (int row = first; row < last && row < static_cast<int>(order_.size()); ++row) {
            dataSet.GotoBookmark(order_[row]);
            rows.push_back(ReadCurrentRow(dataSet));
        }
    } else {
        dataSet.SetRecNo(first + 1);
        for (int row = first; row < last; ++row) {
            if (row > first && dataSet.MoveBy(1) == 0) break;
            rows.push_back(ReadCurrentRow(dataSet));
        }
    }
    aside.GoHome();
    return rows;
}

void TDataSetModel::BuildOrder() {
    orderStale_ = false;
    order_.clear();
    TDataSet* dataSet = BrowsingDataSet();
    if (dataSet == nullptr || sortColumn_ < 0 || dataSet->IsEmpty()) return;
    const TField* field = dataSet->FindField(columns_[sortColumn_].FieldName);
    bool dates = field != nullptr && IsDateType(field->GetDataType());
    std::vector<TSortKey> keys;
    keys.reserve(static_cast<std::size_t>(rowCount_));
    {
        TReadingAside aside(*dataSet, moving_);
        for (dataSet->First(); !dataSet->GetEOF(); dataSet->Next()) {
            TSortKey key;
            key.Bookmark = dataSet->GetBookmark();
            key.Null = field == nullptr || field->IsNull();
            if (!key.Null && dates) key.Date = field->GetAsDateTime();
            if (!key.Null && !dates && !IsBinaryBlob(field->GetDataType())) key.Text = field->GetAsString();
            keys.push_back(std::move(key));
        }
        aside.GoHome();
    }
    bool descending = sortOrder_ == Qt::DescendingOrder;
    std::stable_sort(keys.begin(), keys.end(), [&](const TSortKey& a, const TSortKey& b) {
        int comparison = CompareKeys(a, b, dates);
        return descending ? comparison > 0 : comparison < 0;
    });
    order_.reserve(keys.size());
    for (TSortKey& key : keys) order_.push_back(std::move(key.Bookmark));
}

void TDataSetModel::sort(int column, Qt::SortOrder order) {
    Guard([&] {
        if (column < 0 || column >= columnCount()) return;
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        sortColumn_ = column;
        sortOrder_ = order;
        chunks_.clear();
        BuildOrder();
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        FollowLater();
    });
}

}  // namespace framework
