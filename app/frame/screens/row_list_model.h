#pragma once
// A list model over a vector of display rows (a Row is a value with ==) that keeps the view's place
// when the rows are rebuilt: new rows for the same items in the same order only update the rows
// that changed, so the view keeps its scroll position and current row; any other change resets it.

#include <QAbstractListModel>

#include <vector>

namespace calvera {

template <class Row>
class RowListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const std::vector<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }

protected:
    // Replaces the rows. When sameItem(new, old) holds pair by pair, only the rows that differ are
    // replaced and reported changed; otherwise the model is reset. True when it was reset.
    template <class SameItem>
    bool replaceRows(std::vector<Row> rows, SameItem sameItem) {
        bool sameItems = rows.size() == rows_.size();
        for (size_t i = 0; sameItems && i < rows.size(); ++i) sameItems = sameItem(rows[i], rows_[i]);
        if (!sameItems) {
            beginResetModel();
            rows_ = std::move(rows);
            endResetModel();
            return true;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == rows_[i]) continue;
            rows_[i] = std::move(rows[i]);
            const QModelIndex changed = index(int(i));
            Q_EMIT dataChanged(changed, changed);
        }
        return false;
    }

    // The row at index, or null when index is not one of the rows.
    const Row* rowAt(const QModelIndex& index) const {
        if (!index.isValid() || index.row() >= int(rows_.size())) return nullptr;
        return &rows_[size_t(index.row())];
    }

private:
    std::vector<Row> rows_;
};

}  // namespace calvera
