#pragma once
// What the Customers and Suppliers tabs share: a column with a top row (a widget of the tab, then
// the filled "Add" button), the text shown when no account is listed, and the list of accounts
// with its row menu. A tab builds its own parts in between and fills the list on each rebuild.

#include "accounts/screens/account_widgets.h"
#include "frame/screens/form_controls.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace calvera {

class AppState;
class AccountListModel;
class AccountListView;
struct AccountRow;

class AccountListTab : public QWidget {
    Q_OBJECT
public:
    QPushButton* addButton() const { return add_; }
    QLabel* emptyText() const { return empty_; }
    AccountListView* listView() const { return list_; }
    AccountListModel* model() const { return model_; }

protected:
    AccountListTab(AppState& state, const QString& objectName, QWidget* parent);

    QVBoxLayout* column() const { return column_; }
    // A line of text of the tab in semibold: plain text, wrapped, at the start of the line.
    QLabel* makeBoldLine(const QString& objectName);
    // Adds the top row: lead, taking the free width, then the "Add" button with this icon. The
    // button is made here, after lead, so that the focus passes from lead to it.
    void addTopRow(QWidget* lead, const QString& addIcon, const QString& addName);
    // Adds the empty text and the list below what the column holds.
    void addList(const QString& emptyName);

    // Translates the "Add" button and shows rows, or emptyText when there are none. When the rows
    // are replaced, the same account stays current (when still listed) and the scroll stays put.
    void showRows(std::vector<AccountRow> rows, const QString& emptyText);
    // Opens the row menu under globalAnchor; once it has closed with a choice, act runs with its action
    // (after the menu has given the focus back, so that a panel opened by act takes it).
    void openRowMenu(const QRect& globalAnchor, const std::vector<MenuItem>& items,
                     std::function<void(RowAction)> act);

    AppState& state_;

private:
    QVBoxLayout* column_;
    QPushButton* add_ = nullptr;
    QLabel* empty_ = nullptr;
    AccountListView* list_ = nullptr;
    AccountListModel* model_ = nullptr;
};

}  // namespace calvera
