#include "accounts/screens/account_widgets.h"

#include <QMenu>

namespace calvera {

// ---- row menu ----

std::optional<RowAction> execRowMenu(QWidget* parent, const QPoint& globalPos, const std::vector<MenuItem>& items) {
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("rowMenu"));
    for (const MenuItem& item : items) menu.addAction(item.label)->setData(int(item.action));
    QAction* chosen = menu.exec(globalPos);
    if (!chosen) return std::nullopt;
    return RowAction(chosen->data().toInt());
}

}  // namespace calvera
