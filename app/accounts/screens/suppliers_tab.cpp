/*
 * Lists the suppliers under a heading that gives the total owed to them. rebuild() runs at
 * construction, on each AppState notification and after a panel opened from here closes; it fills
 * shown_ with ids in the same order as the rows. A menu request comes as a row number, is turned
 * into an id through shown_, and leads to the editor or the payment panel.
 */
#include "accounts/screens/suppliers_tab.h"

#include "accounts/account_lists.h"
#include "accounts/screens/account_list.h"
#include "accounts/screens/account_payments.h"
#include "accounts/screens/supplier_editor.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/translations.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace calvera {

namespace {

// A balance of 1 is enough for a badge; 0 or -300 sets none.
AccountRow supplierRow(const Supplier& s, const Currency& currency) {
    AccountRow row = accountRow(s.id, s.name, s.phone, s.email);
    // A supplier never shows a credit: only what the shop owes.
    if (s.balance >= 1) {
        row.badge = translate(QStringLiteral("You owe {n}"), {{QStringLiteral("n"), moneyText(s.balance, currency)}});
        row.tone = BadgeTone::Warn;
    }
    return row;
}

}  // namespace

std::vector<MenuItem> SuppliersTab::supplierMenuItems() {
    return {{translate(QStringLiteral("Record payment")), RowAction::Pay},
            {translate(QStringLiteral("Edit")), RowAction::Edit}};
}

SuppliersTab::SuppliersTab(AppState& state, QWidget* parent)
    : AccountListTab(state, QStringLiteral("suppliersTab"), parent) {
    heading_ = makeBoldLine(QStringLiteral("suppliersHeading"));
    addTopRow(heading_, QStringLiteral("add_business"), QStringLiteral("addSupplier"));
    addList(QStringLiteral("suppliersEmpty"));

    connect(addButton(), &QPushButton::clicked, this, &SuppliersTab::addSupplier);
    connect(listView(), &AccountListView::menuRequested, this, &SuppliersTab::openMenu);
    connect(&state_, &AppState::changed, this, &SuppliersTab::rebuild);
    rebuild();
}

void SuppliersTab::rebuild() {
    const AppData& data = state_.data();
    const Currency& currency = data.settings.currency;
    const Money owed = suppliersOwed(data);
    // Uses the same limit as the row badges: a total below 1 gives the plain sentence without an
    // amount.
    heading_->setText(owed < 1 ? translate(QStringLiteral("Suppliers you buy stock from."))
                               : translate(QStringLiteral("You owe suppliers {n}."),
                                           {{QStringLiteral("n"), moneyText(owed, currency)}}));

    const std::vector<Supplier> list = suppliersByName(data);
    // Cleared and refilled in the same loop as the rows, so that row n always belongs to the id at
    // n; openMenu() relies on this.
    shown_.clear();
    std::vector<AccountRow> rows;
    rows.reserve(list.size());
    for (const Supplier& s : list) {
        shown_.push_back(s.id);
        rows.push_back(supplierRow(s, currency));
    }
    showRows(std::move(rows), translate(QStringLiteral("No suppliers yet. Add one when you receive stock.")));
}

void SuppliersTab::addSupplier() {
    // The editor waits for the user, and the tab may be destroyed meanwhile, so rebuild() runs
    // only if it still exists.
    QPointer<SuppliersTab> self(this);
    editSupplier(this, state_);
    if (self) rebuild();
}

void SuppliersTab::openMenu(int row, const QRect& globalAnchor) {
    if (row < 0 || size_t(row) >= shown_.size()) return;
    // Copied, because a notification during the open menu may clear and refill shown_; the action
    // must stay with the supplier first clicked.
    const QString id = shown_[size_t(row)];
    openRowMenu(globalAnchor, supplierMenuItems(), [this, id](RowAction action) { onSupplierMenu(id, action); });
}

// Rebuilds after either panel closes, even when nothing was saved. Delete is not among this tab's
// menu entries and has no branch here.
void SuppliersTab::onSupplierMenu(const QString& supplierId, RowAction action) {
    QPointer<SuppliersTab> self(this);
    if (action == RowAction::Edit) editSupplier(this, state_, supplierId);
    else if (action == RowAction::Pay) showSupplierPayment(this, state_, supplierId);
    if (self) rebuild();
}

}  // namespace calvera
