#pragma once
// The Sell section: the search and scan field, the category chips and the product grid, with the
// current cart beside them on a window at least 900 wide, or behind a cart bar and a Cart page on
// a narrower one.
//
// The page is built once and refreshes in place: on every notification of the AppState and on
// every keystroke in the field, only the grid's rows, the chips, the empty state and the cart bar
// change. Keys typed one by one each update the grid; a scanner's burst, arriving at once, is
// searched once. The field keeps its text and, in the wide layout, gets the focus back after every add,
// scan, payment and dialog, so that a scanner's burst of characters and Enter always lands in it.

#include "frame/screens/panel.h"

#include <cstddef>
#include <cstdint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace calvera {

class AppState;
class CartPanel;
class ProductGrid;
class SellEmptyState;

class SellPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 900;
    static constexpr int kCartWidth = 400;
    static constexpr int kGridLimit = 120;

    explicit SellPage(AppState& state, QWidget* parent = nullptr);

    // The search field's submit: a product whose barcode or SKU is the trimmed text, else the one
    // product the text finds; two or more found add nothing; none found says so.
    void submitSearch(const QString& text);

    // Shows everything afresh from the AppState, keeping the field's text and the focus. The grid
    // follows once the events already queued have been handled (see refreshGrid).
    void refresh();
    // Searches with the field's text and the chosen category and shows the result now. A change
    // of the text or a notification asks for it to run after the events already queued, so that
    // a burst of keys is searched once.
    void refreshGrid();

    bool isWide() const { return wide_; }
    const std::optional<QString>& category() const { return category_; }
    void chooseCategory(const std::optional<QString>& category);
    void openCart();

    QLineEdit* searchField() const { return search_; }
    QWidget* chipRow() const;
    QList<QPushButton*> chipButtons() const { return chipButtons_; }
    ProductGrid* grid() const { return grid_; }
    SellEmptyState* emptyState() const { return empty_; }
    CartPanel* cartPanel() const { return cart_; }
    QPushButton* cartBar() const { return cartBar_; }
    Panel* cartPage() const { return cartPage_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleGrid();
    void refreshChips();
    void refreshCartBar();
    void updateLayout();
    void placeCartBar();
    void focusSearch();
    void afterAdd();
    void watchWindow();

    AppState& state_;
    std::optional<QString> category_;
    bool wide_ = false;
    bool layoutKnown_ = false;
    bool gridPending_ = false;
    QPointer<QWidget> window_;

    QWidget* pane_;
    QVBoxLayout* paneLayout_;
    QLineEdit* search_;
    QAction* clearAction_;
    QScrollArea* chips_;
    QHBoxLayout* chipLayout_;
    QList<QPushButton*> chipButtons_;
    QStringList chipCategories_;
    QStackedWidget* stack_;
    ProductGrid* grid_;
    SellEmptyState* empty_;
    QWidget* divider_;
    CartPanel* cart_;
    QPushButton* cartBar_;
    QLabel* cartBarCount_;
    QLabel* cartBarTotal_;
    QLabel* cartBarChevron_;
    QLabel* cartBarIcon_;
    QPointer<Panel> cartPage_;
};

}  // namespace calvera
