#pragma once
// The Suppliers tab: what the shop owes its suppliers, and the list of suppliers in name order
// with their balance badges and row menus (record payment, edit). Suppliers are never deleted.
// Every notification of the AppState rebuilds it in place.

#include "accounts/screens/account_list_tab.h"

#include <vector>

class QLabel;

namespace calvera {

class SuppliersTab : public AccountListTab {
    Q_OBJECT
public:
    explicit SuppliersTab(AppState& state, QWidget* parent = nullptr);

    // The row menu's entries, in order: "Record payment" (Pay), "Edit" (Edit).
    static std::vector<MenuItem> supplierMenuItems();

    void rebuild();
    // The "Add" button: the editor for a new supplier.
    void addSupplier();
    // Runs the row menu's action (Pay or Edit) for the supplier with this id.
    void onSupplierMenu(const QString& supplierId, RowAction action);

    // The ids of the suppliers shown, in order.
    const std::vector<QString>& shownIds() const { return shown_; }
    QLabel* heading() const { return heading_; }

private:
    void openMenu(int row, const QRect& globalAnchor);

    QLabel* heading_;
    std::vector<QString> shown_;
};

}  // namespace calvera
