#include "accounts/screens/suppliers_tab.h"

#include "accounts/account_lists.h"
#include "accounts/screens/account_list.h"
#include "accounts/screens/account_payments.h"
#include "accounts/screens/supplier_editor.h"
#include "frame/app_state.h"
#include "frame/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace calvera {

namespace {

AccountRow supplierRow(const Supplier& s, const Currency& currency) {
    AccountRow row;
    row.id = s.id;
    row.name = s.name;
    row.subtitle = contactLine(s.phone, s.email);
    // A supplier never shows a credit: only what the shop owes.
    if (s.balance >= 1) {
        row.badge = translate(QStringLiteral("You owe {n}"), {{QStringLiteral("n"), formatMoney(s.balance, currency)}});
        row.tone = BadgeTone::Warn;
    }
    return row;
}

}  // namespace

std::vector<MenuItem> SuppliersTab::supplierMenuItems() {
    return {{translate(QStringLiteral("Record payment")), QStringLiteral("pay")},
            {translate(QStringLiteral("Edit")), QStringLiteral("edit")}};
}

SuppliersTab::SuppliersTab(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("suppliersTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("suppliersHeading"));
    heading_->setTextFormat(Qt::PlainText);
    heading_->setWordWrap(true);
    QFont semiBold = heading_->font();
    semiBold.setWeight(QFont::DemiBold);
    heading_->setFont(semiBold);
    alignToStart(heading_);
    top->addWidget(heading_, 1);
    add_ = makeIconTextButton(ButtonVariant::Filled, QStringLiteral("add_business"), QString(), this);
    add_->setObjectName(QStringLiteral("addSupplier"));
    top->addWidget(add_);
    column->addLayout(top);

    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("suppliersEmpty"));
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

    connect(add_, &QPushButton::clicked, this, &SuppliersTab::addSupplier);
    connect(list_, &AccountListView::menuRequested, this, &SuppliersTab::openMenu);
    connect(&state_, &AppState::changed, this, &SuppliersTab::rebuild);
    rebuild();
}

void SuppliersTab::rebuild() {
    const AppData& data = state_.data();
    const Currency& currency = data.settings.currency;
    add_->setText(translate(QStringLiteral("Add")));
    const Money owed = suppliersOwed(data);
    heading_->setText(owed < 1 ? translate(QStringLiteral("Suppliers you buy stock from."))
                               : translate(QStringLiteral("You owe suppliers {n}."),
                                           {{QStringLiteral("n"), formatMoney(owed, currency)}}));

    const std::vector<Supplier> list = suppliersByName(data);
    empty_->setText(translate(QStringLiteral("No suppliers yet. Add one when you receive stock.")));
    empty_->setVisible(list.empty());
    list_->setVisible(!list.empty());

    shown_.clear();
    std::vector<AccountRow> rows;
    rows.reserve(list.size());
    for (const Supplier& s : list) {
        shown_.push_back(s.id);
        rows.push_back(supplierRow(s, currency));
    }
    const int scrolled = list_->verticalScrollBar()->value();
    const QString current = list_->currentIndex().data(AccountListModel::IdRole).toString();
    if (model_->setRows(std::move(rows))) {
        for (size_t i = 0; i < shown_.size() && !current.isEmpty(); ++i) {
            if (shown_[i] == current) {
                list_->setCurrentIndex(model_->index(int(i)));
                break;
            }
        }
        list_->verticalScrollBar()->setValue(scrolled);
    }
}

void SuppliersTab::addSupplier() {
    QPointer<SuppliersTab> self(this);
    editSupplier(this, state_);
    if (self) rebuild();
}

void SuppliersTab::openMenu(int row, const QPoint& globalPos) {
    if (row < 0 || size_t(row) >= shown_.size()) return;
    const QString id = shown_[size_t(row)];
    const QString action = execRowMenu(this, globalPos, supplierMenuItems());
    // Once the menu has closed and given the focus back, so a panel that opens takes it.
    if (!action.isEmpty()) QTimer::singleShot(0, this, [this, id, action] { onSupplierMenu(id, action); });
}

void SuppliersTab::onSupplierMenu(const QString& supplierId, const QString& action) {
    QPointer<SuppliersTab> self(this);
    if (action == QLatin1String("edit")) {
        editSupplier(this, state_, supplierId);
    } else if (action == QLatin1String("pay")) {
        showSupplierPayment(this, state_, supplierId);
    }
    if (self) rebuild();
}

}  // namespace calvera
