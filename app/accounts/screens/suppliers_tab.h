#pragma once
// The Suppliers tab: what the shop owes its suppliers, and the list of suppliers in name order
// with their balance badges and row menus (record payment, edit). Suppliers are never deleted.
// Every notification of the AppState rebuilds it in place.

#include "accounts/screens/account_widgets.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace calvera {

class AppState;
class AccountListModel;
class AccountListView;

class SuppliersTab : public QWidget {
    Q_OBJECT
public:
    explicit SuppliersTab(AppState& state, QWidget* parent = nullptr);

    // The row menu's entries, in order: "Record payment" (pay), "Edit" (edit).
    static std::vector<MenuItem> supplierMenuItems();

    void rebuild();
    // The "Add" button: the editor for a new supplier.
    void addSupplier();
    // The row menu's actions for the supplier with this id: "pay" or "edit".
    void onSupplierMenu(const QString& supplierId, const QString& action);

    // The ids of the suppliers shown, in order.
    const std::vector<QString>& shownIds() const { return shown_; }
    QLabel* heading() const { return heading_; }
    QPushButton* addButton() const { return add_; }
    QLabel* emptyText() const { return empty_; }
    AccountListView* listView() const { return list_; }
    AccountListModel* model() const { return model_; }

private:
    void openMenu(int row, const QPoint& globalPos);

    AppState& state_;
    QLabel* heading_;
    QPushButton* add_;
    QLabel* empty_;
    AccountListView* list_;
    AccountListModel* model_;
    std::vector<QString> shown_;
};

}  // namespace calvera
