#pragma once
// The Customers tab: a search over names and phones, what customers owe in total, and the list of
// customers in name order with their balance badges and row menus (record payment, edit, delete).
// It follows the AppState: every notification rebuilds it in place, keeping the typed search.

#include "accounts/screens/account_list_tab.h"

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;

namespace calvera {

struct Customer;

class CustomersTab : public AccountListTab {
    Q_OBJECT
public:
    explicit CustomersTab(AppState& state, QWidget* parent = nullptr);

    // The row menu's entries, in order: "Record payment" (Pay), "Edit" (Edit), "Delete" (Delete).
    static std::vector<MenuItem> customerMenuItems();

    // Recomputes the list, the total owed and the texts from the AppData and the search text.
    void rebuild();
    // The "Add" button: the editor for a new customer.
    void addCustomer();
    // Runs the row menu's action for one customer.
    void onCustomerMenu(const std::shared_ptr<const Customer>& customer, RowAction action);

    // The customers shown, in order.
    const std::vector<std::shared_ptr<const Customer>>& shown() const { return shown_; }
    QLineEdit* searchField() const;
    QLabel* owedLine() const { return owed_; }

private:
    void openMenu(int row, const QRect& globalAnchor);

    IconLineEdit* search_;
    QLabel* owed_;
    std::vector<std::shared_ptr<const Customer>> shown_;
};

}  // namespace calvera
