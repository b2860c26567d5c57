#pragma once
// The Customers tab: a search over names and phones, what customers owe in total, and the list of
// customers in name order with their balance badges and row menus (record payment, edit, delete).
// It follows the AppState: every notification rebuilds it in place, keeping the typed search.

#include "accounts/screens/account_widgets.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace calvera {

class AppState;
class AccountListModel;
class AccountListView;
struct Customer;

class CustomersTab : public QWidget {
    Q_OBJECT
public:
    explicit CustomersTab(AppState& state, QWidget* parent = nullptr);

    // The row menu's entries, in order: "Record payment" (pay), "Edit" (edit), "Delete" (delete).
    static std::vector<MenuItem> customerMenuItems();

    // Recomputes the list, the total owed and the texts from the AppData and the search text.
    void rebuild();
    // The "Add" button: the editor for a new customer.
    void addCustomer();
    // The row menu's actions for one customer: "pay", "edit" or "delete".
    void onCustomerMenu(const std::shared_ptr<Customer>& customer, const QString& action);

    // The customers shown, in order.
    const std::vector<std::shared_ptr<Customer>>& shown() const { return shown_; }
    QLineEdit* searchField() const;
    QPushButton* addButton() const { return add_; }
    QLabel* owedLine() const { return owed_; }
    QLabel* emptyText() const { return empty_; }
    AccountListView* listView() const { return list_; }
    AccountListModel* model() const { return model_; }

private:
    void openMenu(int row, const QPoint& globalPos);

    AppState& state_;
    IconLineEdit* search_;
    QPushButton* add_;
    QLabel* owed_;
    QLabel* empty_;
    AccountListView* list_;
    AccountListModel* model_;
    std::vector<std::shared_ptr<Customer>> shown_;
};

}  // namespace calvera
