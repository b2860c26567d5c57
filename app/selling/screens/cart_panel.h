#pragma once
// The current cart while it is being sold: the header (customer, held sales, the More menu), the
// prescription banner, one CartLineTile per line, the totals and Pay. It follows the AppState's
// notifications in place: tiles are kept and refilled, so focus and scroll position survive a
// change of the cart.

#include "records/sale_records.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace calvera {

class AppState;
struct CartTotals;

// A quantity between a "Less" and a "More" button. More reports the quantity plus 1; Less the
// quantity minus 1, or 0 when that is below 0.001.
class QtyStepper : public QWidget {
    Q_OBJECT
public:
    explicit QtyStepper(double qty, QWidget* parent = nullptr);

    double qty() const { return qty_; }
    void setQty(double qty);

    QPushButton* lessButton() const { return less_; }
    QPushButton* moreButton() const { return more_; }
    QLabel* qtyLabel() const { return label_; }

Q_SIGNALS:
    void qtyChosen(double qty);

private:
    double qty_;
    QPushButton* less_;
    QLabel* label_;
    QPushButton* more_;
};

// One line of the cart: name, unit price and discount, the stepper, the line's amount. Tapping it
// outside the stepper opens the line editor. The tile knows its line by id only.
class CartLineTile : public QFrame {
    Q_OBJECT
public:
    CartLineTile(AppState& state, QWidget* parent = nullptr);

    // Shows line with amount (its gross less its own discount, as the cart's totals priced it);
    // position 0 draws no divider above.
    void setLine(const CartLine& line, Money amount, int position);
    CartLineId lineId() const { return lineId_; }

    QLabel* nameLabel() const { return name_; }
    QLabel* detailLabel() const { return detail_; }
    QtyStepper* stepper() const { return stepper_; }
    QLabel* amountLabel() const { return amount_; }

Q_SIGNALS:
    void editRequested(calvera::CartLineId lineId);
    void qtyChosen(calvera::CartLineId lineId, double qty);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppState& state_;
    CartLineId lineId_ = 0;  // 0 until a line is set
    int position_ = 0;
    bool pressed_ = false;
    QLabel* name_;
    QLabel* detail_;
    QtyStepper* stepper_;
    QLabel* amount_;
};

class CartPanel : public QWidget {
    Q_OBJECT
public:
    // refocus runs after each checkout that reached the payment dialog, and after the panel's
    // other controls and dialogs; afterSale (optional) after a completed sale.
    CartPanel(AppState& state, std::function<void()> refocus, std::function<void()> afterSale = {},
              QWidget* parent = nullptr);

    // Shows the current cart (run on every notification of the AppState).
    void refresh();

    // The Pay button's checkout.
    void checkout();
    void chooseCustomer();
    void openHeldSales();
    void editPrescription();
    // Opens the line editor for the current cart's line with this id (nothing when none has it).
    void editLine(CartLineId lineId);

    QPushButton* customerChip() const { return customer_; }
    QPushButton* heldButton() const { return held_; }
    QLabel* heldBadge() const { return heldBadge_; }
    QPushButton* menuButton() const { return menu_; }
    QWidget* rxBanner() const { return banner_; }
    QLabel* rxTitle() const { return bannerTitle_; }
    QLabel* rxSubtitle() const { return bannerSubtitle_; }
    QLabel* emptyMessage() const { return empty_; }
    const std::vector<CartLineTile*>& lineTiles() const { return tiles_; }
    QLabel* subtotalAmount() const { return subtotal_; }
    QLabel* discountsAmount() const { return discounts_; }
    QLabel* taxLabel() const { return taxLabel_; }
    QLabel* taxAmount() const { return tax_; }
    QLabel* totalAmount() const { return total_; }
    QPushButton* payButton() const { return pay_; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshHeader();
    void refreshBanner();
    void refreshLines(const CartTotals& totals);
    void refreshTotals(const CartTotals& totals);
    void refreshIcons();
    void runRefocus();

    AppState& state_;
    std::function<void()> refocus_;
    std::function<void()> afterSale_;

    QPushButton* customer_;
    QPushButton* held_;
    QLabel* heldBadge_;
    QPushButton* menu_;
    QWidget* bannerBox_;
    QWidget* banner_;
    QLabel* bannerIcon_;
    QLabel* bannerTitle_;
    QLabel* bannerSubtitle_;
    QLabel* bannerEdit_;
    QScrollArea* scroll_;
    QWidget* linesBox_;
    QVBoxLayout* linesLayout_;
    QLabel* empty_;
    std::vector<CartLineTile*> tiles_;
    QWidget* discountsRow_;
    QWidget* taxRow_;
    QLabel* subtotal_;
    QLabel* discounts_;
    QLabel* taxLabel_;
    QLabel* tax_;
    QLabel* total_;
    QPushButton* pay_;
    QLabel* payIcon_;
    QLabel* payLabel_;
    bool busy_ = false;
};

}  // namespace calvera
