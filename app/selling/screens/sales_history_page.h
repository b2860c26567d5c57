#pragma once
// The Sales section: a search field over the loaded sales and refunds, and below it the history
// (day headings, one painted card per sale, the note on the 300-row limit) as a list model with a
// painted delegate, so that thousands of loaded sales cost no widgets. Every AppState notification
// and every change of the search text rebuilds the rows; a click on a sale opens its detail.

#include "frame/screens/card_list.h"
#include "frame/screens/row_list_model.h"
#include "selling/sales_history.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;

namespace calvera {

class AppState;
class IconLineEdit;

class SalesHistoryModel : public RowListModel<HistoryRow> {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, SubtitleRole, AmountRole, SaleIdRole };

    using RowListModel::RowListModel;

    // Replaces the rows; when the same rows stand in the same order only the changed ones are
    // updated, so the view keeps its place. True when the model was reset.
    bool setRows(std::vector<HistoryRow> rows);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

// Paints a day heading, a sale's card (icon, number and customer, time · items · methods, amount)
// or the note under the list.
class SaleRowDelegate : public CardRowDelegate {
    Q_OBJECT
public:
    static constexpr int kHeadingHeight = 40;
    static constexpr int kSaleHeight = 80;  // a card of 72 and 8 between cards
    static constexpr int kNoteHeight = 72;

    explicit SaleRowDelegate(QObject* parent = nullptr) : CardRowDelegate(kSaleHeight, parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class SalesHistoryView : public CardListView {
    Q_OBJECT
public:
    explicit SalesHistoryView(QWidget* parent = nullptr);

Q_SIGNALS:
    // A sale's card was clicked, or Enter or Space was pressed on it.
    void saleActivated(const QString& saleId);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class SalesHistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit SalesHistoryPage(AppState& state, QWidget* parent = nullptr);

    // Recomputes the rows from the AppData and the search text.
    void rebuild();
    // The detail of the loaded sale with that id (nothing when it is not loaded).
    void openSale(const QString& saleId);

    QLineEdit* searchField() const;
    SalesHistoryView* list() const { return list_; }
    SalesHistoryModel* model() const { return model_; }
    QLabel* emptyText() const { return empty_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    AppState& state_;
    IconLineEdit* search_;
    QLabel* empty_;
    SalesHistoryView* list_;
    SalesHistoryModel* model_;
};

}  // namespace calvera
