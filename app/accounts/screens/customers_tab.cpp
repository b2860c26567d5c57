#include "accounts/screens/customers_tab.h"

#include "accounts/account_lists.h"
#include "accounts/screens/account_list.h"
#include "accounts/screens/account_payments.h"
#include "accounts/screens/account_saving.h"
#include "accounts/screens/customer_editor.h"
#include "frame/app_state.h"
#include "frame/screens/panel.h"
#include "frame/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace calvera {

namespace {

AccountRow customerRow(const Customer& c, const Currency& currency) {
    AccountRow row;
    row.id = c.id;
    row.name = c.name;
    row.subtitle = contactLine(c.phone, c.email);
    if (c.balance > 0) {
        row.badge = translate(QStringLiteral("Owes {n}"), {{QStringLiteral("n"), formatMoney(c.balance, currency)}});
        row.tone = BadgeTone::Warn;
    } else if (c.balance < 0) {
        // Negated as a whole number; the lowest Money has no positive counterpart and stays as is.
        const Money credit = c.balance == std::numeric_limits<Money>::min() ? c.balance : -c.balance;
        row.badge = translate(QStringLiteral("Credit {n}"), {{QStringLiteral("n"), formatMoney(credit, currency)}});
        row.tone = BadgeTone::Good;
    }
    return row;
}

}  // namespace

std::vector<MenuItem> CustomersTab::customerMenuItems() {
    return {{translate(QStringLiteral("Record payment")), QStringLiteral("pay")},
            {translate(QStringLiteral("Edit")), QStringLiteral("edit")},
            {translate(QStringLiteral("Delete")), QStringLiteral("delete")}};
}

CustomersTab::CustomersTab(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("customersTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    search_ = new IconLineEdit(QStringLiteral("search"), this);
    search_->lineEdit()->setObjectName(QStringLiteral("customerSearch"));
    search_->lineEdit()->setClearButtonEnabled(true);
    top->addWidget(search_, 1);
    add_ = makeIconTextButton(ButtonVariant::Filled, QStringLiteral("person_add"), QString(), this);
    add_->setObjectName(QStringLiteral("addCustomer"));
    top->addWidget(add_);
    column->addLayout(top);

    owed_ = new QLabel(this);
    owed_->setObjectName(QStringLiteral("customersOwed"));
    owed_->setTextFormat(Qt::PlainText);
    owed_->setWordWrap(true);
    owed_->setProperty("status", QStringLiteral("warn"));
    QFont semiBold = owed_->font();
    semiBold.setWeight(QFont::DemiBold);
    owed_->setFont(semiBold);
    alignToStart(owed_);
    column->addWidget(owed_);

    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("customersEmpty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty_->setContentsMargins(16, 32, 16, 16);
    empty_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setMuted(empty_);
    column->addWidget(empty_);

    list_ = new AccountListView(this);
    model_ = new AccountListModel(list_);
    list_->setModel(model_);
    column->addWidget(list_, 1);

    connect(search_->lineEdit(), &QLineEdit::textChanged, this, &CustomersTab::rebuild);
    connect(add_, &QPushButton::clicked, this, &CustomersTab::addCustomer);
    connect(list_, &AccountListView::menuRequested, this, &CustomersTab::openMenu);
    connect(&state_, &AppState::changed, this, &CustomersTab::rebuild);
    rebuild();
}

QLineEdit* CustomersTab::searchField() const { return search_->lineEdit(); }

void CustomersTab::rebuild() {
    const AppData& data = state_.data();
    const Currency& currency = data.settings.currency;
    search_->lineEdit()->setPlaceholderText(translate(QStringLiteral("Search customers")));
    search_->lineEdit()->setAccessibleName(translate(QStringLiteral("Search customers")));
    add_->setText(translate(QStringLiteral("Add")));

    shown_ = findCustomers(data, search_->lineEdit()->text());
    const Money owed = customersOwed(data);
    owed_->setVisible(owed > 0);
    owed_->setText(translate(QStringLiteral("Customers owe you {n} in total."),
                             {{QStringLiteral("n"), formatMoney(owed, currency)}}));
    empty_->setText(translate(QStringLiteral("No customers yet. Add one, or add them while selling.")));
    empty_->setVisible(shown_.empty());
    list_->setVisible(!shown_.empty());

    std::vector<AccountRow> rows;
    rows.reserve(shown_.size());
    for (const auto& c : shown_) rows.push_back(customerRow(*c, currency));
    const int scrolled = list_->verticalScrollBar()->value();
    const QString current = list_->currentIndex().data(AccountListModel::IdRole).toString();
    if (model_->setRows(std::move(rows))) {
        // The same customer stays current after a change of the list, when still shown.
        for (size_t i = 0; i < shown_.size() && !current.isEmpty(); ++i) {
            if (shown_[i]->id == current) {
                list_->setCurrentIndex(model_->index(int(i)));
                break;
            }
        }
        list_->verticalScrollBar()->setValue(scrolled);
    }
}

void CustomersTab::addCustomer() { editCustomer(this, state_, nullptr); }

void CustomersTab::openMenu(int row, const QPoint& globalPos) {
    if (row < 0 || size_t(row) >= shown_.size()) return;
    const std::shared_ptr<Customer> customer = shown_[size_t(row)];
    const QString action = execRowMenu(this, globalPos, customerMenuItems());
    // Once the menu has closed and given the focus back, so a panel that opens takes it.
    if (!action.isEmpty()) QTimer::singleShot(0, this, [this, customer, action] { onCustomerMenu(customer, action); });
}

void CustomersTab::onCustomerMenu(const std::shared_ptr<Customer>& customer, const QString& action) {
    QPointer<CustomersTab> self(this);
    if (action == QLatin1String("edit")) {
        editCustomer(this, state_, customer);
    } else if (action == QLatin1String("pay")) {
        showCustomerPayment(this, state_, customer);
        if (self) rebuild();
    } else if (action == QLatin1String("delete")) {
        const bool yes = confirm(this,
                                 translate(QStringLiteral("Delete {name}?"), {{QStringLiteral("name"), customer->name}}),
                                 translate(QStringLiteral("Their past sales stay in your history.")),
                                 translate(QStringLiteral("Delete")), true);
        if (!yes || !self) return;
        AppState& state = state_;
        runSave(this, nullptr, [&state, customer] { return state.deleteCustomer(customer); }, {});
    }
}

}  // namespace calvera
