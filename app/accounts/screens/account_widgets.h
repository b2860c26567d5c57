#pragma once
// The row menu of the account lists (the shared form controls are in frame/screens/form_controls.h).

#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace calvera {

// What an entry of an account's row menu does.
enum class RowAction { Pay, Edit, Delete };

// One entry of a row menu: its translated label and the action it stands for.
struct MenuItem {
    QString label;
    RowAction action;
};

// Shows the menu under globalAnchor, inside the window of parent, and waits for the choice: the
// chosen item's action, or nothing when the menu was closed without one.
std::optional<RowAction> execRowMenu(QWidget* parent, const QRect& globalAnchor, const std::vector<MenuItem>& items);

}  // namespace calvera
