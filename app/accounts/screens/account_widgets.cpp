/*
 * Shows labelled entries as a popup menu and recovers the choice from the integer each entry
 * carries as its data, so neither order nor label matters.
 */
#include "accounts/screens/account_widgets.h"

#include "frame/screens/popup_menu.h"

#include <QMenu>

namespace calvera {

std::optional<RowAction> execRowMenu(QWidget* parent, const QRect& globalAnchor, const std::vector<MenuItem>& items) {
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("rowMenu"));
    for (const MenuItem& item : items) menu.addAction(item.label)->setData(int(item.action));
    QAction* chosen = execMenuAt(menu, parent, globalAnchor);
    if (!chosen) return std::nullopt;
    return RowAction(chosen->data().toInt());
}

}  // namespace calvera
