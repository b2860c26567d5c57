#pragma once
// ProductsScreen: the Products section. Lists the active products found by its search, all of
// them or only the low-stock or expiring ones, with how many products there are and what their
// stock is worth at cost; and leads to the product editor, receiving, counts, the import, the
// export and the example products. Keeps only its search text and filter; rebuilds at every
// notification of the AppState.

#include <QWidget>

class QLabel;
class QPushButton;

namespace calvera {

class AppState;
class ChoiceChip;
class IconLineEdit;
class ProductListModel;
class ProductListView;

class ProductsScreen : public QWidget {
    Q_OBJECT
public:
    enum class Filter { all, low, expiring };

    ProductsScreen(AppState& state, QWidget* parent = nullptr);

    ProductListModel* listModel() const { return model_; }
    ProductListView* listView() const { return list_; }
    Filter filter() const { return filter_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildControls();
    QWidget* buildEmptyState();
    // The counts and the stock value over the whole catalogue, then the list.
    void recount();
    // The list for the search text and the filter.
    void relist();
    void chooseFilter(Filter filter, bool chosen);
    void editRow(int row);
    void countRow(int row);

    AppState& state_;
    Filter filter_ = Filter::all;
    int lowCount_ = 0;
    int expiringCount_ = 0;

    IconLineEdit* search_;
    ChoiceChip* lowChip_;
    ChoiceChip* expiringChip_;
    QLabel* summary_;
    QWidget* empty_;
    ProductListView* list_;
    ProductListModel* model_;
};

}  // namespace calvera
