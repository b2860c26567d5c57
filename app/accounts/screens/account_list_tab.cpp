/*
 * Builds the common frame of an account tab and refills its list while keeping the user's place. A
 * tab calls addTopRow and addList once, in the order the parts should stand in the column, and
 * showRows on each rebuild after that. Both must come before showRows, which uses the button, the
 * note and the list they create.
 */
#include "accounts/screens/account_list_tab.h"

#include "accounts/screens/account_list.h"
#include "frame/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace calvera {

AccountListTab::AccountListTab(AppState& state, const QString& objectName, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(objectName);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 0);
    column_->setSpacing(12);
}

QLabel* AccountListTab::makeBoldLine(const QString& objectName) {
    auto* label = new QLabel(this);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont semiBold = label->font();
    semiBold.setWeight(QFont::DemiBold);
    label->setFont(semiBold);
    alignToStart(label);
    return label;
}

void AccountListTab::addTopRow(QWidget* lead, const QString& addIcon, const QString& addName) {
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(lead, 1);
    add_ = makeIconTextButton(ButtonVariant::Filled, addIcon, QString(), this);
    add_->setObjectName(addName);
    top->addWidget(add_);
    column_->addLayout(top);
}

void AccountListTab::addList(const QString& emptyName) {
    empty_ = makeEmptyListNote(emptyName, this);
    column_->addWidget(empty_);

    list_ = new AccountListView(this);
    model_ = new AccountListModel(list_);
    list_->setModel(model_);
    column_->addWidget(list_, 1);
}

void AccountListTab::showRows(std::vector<AccountRow> rows, const QString& emptyText) {
    add_->setText(translate(QStringLiteral("Add")));
    empty_->setText(emptyText);
    // Exactly one of the note and the list is visible.
    empty_->setVisible(rows.empty());
    list_->setVisible(!rows.empty());

    // The scroll position and current account are read before setRows, because a model reset
    // clears the current index.
    const int scrolled = list_->verticalScrollBar()->value();
    // The id is kept and not the row number, since the account may stand elsewhere in the new
    // rows. With no current row it is empty and the search below is skipped.
    const QString current = list_->currentIndex().data(AccountListModel::IdRole).toString();
    if (model_->setRows(std::move(rows))) {
        const std::vector<AccountRow>& shown = model_->rows();
        for (size_t i = 0; i < shown.size() && !current.isEmpty(); ++i) {
            if (shown[i].id == current) {
                list_->setCurrentIndex(model_->index(int(i)));
                break;
            }
        }
        // Restored last, because setting the current index can itself scroll the list.
        list_->verticalScrollBar()->setValue(scrolled);
    }
}

void AccountListTab::openRowMenu(const QRect& globalAnchor, const std::vector<MenuItem>& items,
                                 std::function<void(RowAction)> act) {
    const std::optional<RowAction> action = execRowMenu(this, globalAnchor, items);
    // The tab is the timer's context, so a pending act is dropped if the tab is destroyed first. A
    // menu closed without a choice runs nothing.
    if (action) QTimer::singleShot(0, this, [act = std::move(act), action = *action] { act(action); });
}

}  // namespace calvera
