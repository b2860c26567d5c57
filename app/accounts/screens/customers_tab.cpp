/*
 * Keeps a searchable customer list in step with the AppState. Typing in the search field and each
 * AppState notification both lead to rebuild(), which filters the customers into shown_ and makes
 * one row for each in the same order. That shared order lets a menu request, which arrives as a
 * row number, find its customer. The chosen action then opens the editor or the payment panel, or
 * asks before deleting.
 */
#include "accounts/screens/customers_tab.h"

#include "accounts/account_lists.h"
#include "accounts/screens/account_list.h"
#include "accounts/screens/account_payments.h"
#include "accounts/screens/customer_editor.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/panel.h"
#include "frame/screens/run_save.h"
#include "frame/translations.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace calvera {

namespace {

// A positive balance is money the customer owes and a negative one is credit, shown without its
// sign: -500 reads as a credit of 500. A balance of zero sets no badge.
AccountRow customerRow(const Customer& c, const Currency& currency) {
    AccountRow row = accountRow(c.id, c.name, c.phone, c.email);
    if (c.balance > 0) {
        row.badge = translate(QStringLiteral("Owes {n}"), {{QStringLiteral("n"), moneyText(c.balance, currency)}});
        row.tone = BadgeTone::Warn;
    } else if (c.balance < 0) {
        // Negated as a whole number; the lowest Money has no positive counterpart and stays as is.
        const Money credit = c.balance == std::numeric_limits<Money>::min() ? c.balance : -c.balance;
        row.badge = translate(QStringLiteral("Credit {n}"), {{QStringLiteral("n"), moneyText(credit, currency)}});
        row.tone = BadgeTone::Good;
    }
    return row;
}

}  // namespace

std::vector<MenuItem> CustomersTab::customerMenuItems() {
    return {{translate(QStringLiteral("Record payment")), RowAction::Pay},
            {translate(QStringLiteral("Edit")), RowAction::Edit},
            {translate(QStringLiteral("Delete")), RowAction::Delete}};
}

// The widgets are made first and rebuild() comes last, because it writes to the search field, the
// owed line and the list.
CustomersTab::CustomersTab(AppState& state, QWidget* parent)
    : AccountListTab(state, QStringLiteral("customersTab"), parent) {
    search_ = new IconLineEdit(QStringLiteral("search"), this);
    search_->lineEdit()->setObjectName(QStringLiteral("customerSearch"));
    search_->lineEdit()->setClearButtonEnabled(true);
    addTopRow(search_, QStringLiteral("person_add"), QStringLiteral("addCustomer"));

    owed_ = makeBoldLine(QStringLiteral("customersOwed"));
    owed_->setProperty("status", QStringLiteral("warn"));
    column()->addWidget(owed_);

    addList(QStringLiteral("customersEmpty"));

    connect(search_->lineEdit(), &QLineEdit::textChanged, this, &CustomersTab::rebuild);
    connect(addButton(), &QPushButton::clicked, this, &CustomersTab::addCustomer);
    connect(listView(), &AccountListView::menuRequested, this, &CustomersTab::openMenu);
    connect(&state_, &AppState::changed, this, &CustomersTab::rebuild);
    rebuild();
}

QLineEdit* CustomersTab::searchField() const { return search_->lineEdit(); }

void CustomersTab::rebuild() {
    const AppData& data = state_.data();
    const Currency& currency = data.settings.currency;
    // These texts are set on every rebuild so that they follow the language. The typed text is
    // left alone, so textChanged does not fire and call rebuild() again.
    search_->lineEdit()->setPlaceholderText(translate(QStringLiteral("Search customers")));
    search_->lineEdit()->setAccessibleName(translate(QStringLiteral("Search customers")));

    shown_ = findCustomers(data, search_->lineEdit()->text());
    // The total is computed without the search text, so narrowing the list does not change it. The
    // line is hidden when nothing is owed.
    const Money owed = customersOwed(data);
    owed_->setVisible(owed > 0);
    owed_->setText(translate(QStringLiteral("Customers owe you {n} in total."),
                             {{QStringLiteral("n"), moneyText(owed, currency)}}));

    std::vector<AccountRow> rows;
    rows.reserve(shown_.size());
    for (const auto& c : shown_) rows.push_back(customerRow(*c, currency));
    showRows(std::move(rows), translate(QStringLiteral("No customers yet. Add one, or add them while selling.")));
}

// The result is not needed: a new customer reaches the list through the AppState::changed
// connection.
void CustomersTab::addCustomer() { editCustomer(this, state_, nullptr); }

void CustomersTab::openMenu(int row, const QRect& globalAnchor) {
    // The row number is only an index into shown_, so one outside the present list is ignored.
    if (row < 0 || size_t(row) >= shown_.size()) return;
    // Copied out of shown_, because a notification may rebuild the list while the menu is open.
    // The action then still applies to the customer whose menu was opened, not to whoever has
    // moved into that row.
    const std::shared_ptr<const Customer> customer = shown_[size_t(row)];
    openRowMenu(globalAnchor, customerMenuItems(),
                [this, customer](RowAction action) { onCustomerMenu(customer, action); });
}

// The panels and the question wait for the user while events keep running, so this tab may be
// destroyed before they return. Members are used after such a wait only once self has been tested;
// Edit uses none afterwards and needs no test.
void CustomersTab::onCustomerMenu(const std::shared_ptr<const Customer>& customer, RowAction action) {
    QPointer<CustomersTab> self(this);
    switch (action) {
    case RowAction::Edit:
        editCustomer(this, state_, customer);
        break;
    case RowAction::Pay:
        showCustomerPayment(this, state_, customer);
        if (self) rebuild();
        break;
    case RowAction::Delete: {
        const bool yes = confirm(this,
                                 translate(QStringLiteral("Delete {name}?"), {{QStringLiteral("name"), customer->name}}),
                                 translate(QStringLiteral("Their past sales stay in your history.")),
                                 translate(QStringLiteral("Delete")), true);
        if (!yes || !self) return;
        // A reference to the state itself, so the callback does not capture this and does not
        // depend on the tab's lifetime.
        AppState& state = state_;
        // There is no button to disable and no follow-up on success, so both are left empty.
        runSave(this, nullptr, [&state, customer] { return state.deleteCustomer(customer); }, {});
        break;
    }
    }
}

}  // namespace calvera
