/*
 * Builds the cart's drop-down menu from one fixed table and carries out the entry the user picks.
 * The table's order ties it together: the menu is filled in that order, and the picked action's
 * index is looked up in the same table. The menu is closed and destroyed before the choice runs,
 * because the choice may open a dialog of its own. Widgets are watched through QPointer across
 * these nested event loops.
 */
#include "selling/screens/cart_menu.h"

#include "frame/app_state.h"
#include "frame/screens/controls.h"
#include "frame/screens/guarded.h"
#include "frame/screens/panel.h"
#include "frame/screens/popup_menu.h"
#include "frame/translations.h"
#include "selling/screens/discount_dialog.h"
#include "selling/screens/held_sales_panel.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <optional>

namespace calvera {

const std::vector<CartMenuItem>& cartMenuItems() {
    // An action added to the menu that is not in this table, such as a separator, would shift the
    // indexes by which makeCartMenuButton finds the choice.
    static const std::vector<CartMenuItem> items = {
        {"Discount on sale", "discount", CartMenuChoice::Discount},
        {"Hold sale", "hold", CartMenuChoice::Hold},
        {"Clear sale", "clear", CartMenuChoice::Clear},
    };
    return items;
}

void fillCartMenu(QMenu* menu, AppState& state) {
    // Read once while filling, so the menu must be built anew for each opening, as
    // makeCartMenuButton does.
    const bool hasLines = !state.cart().lines.empty();
    for (const CartMenuItem& item : cartMenuItems()) {
        QAction* action = menu->addAction(translate(QString::fromLatin1(item.label)));
        action->setData(QString::fromLatin1(item.name));
        action->setObjectName(QStringLiteral("cartMenu_") + QString::fromLatin1(item.name));
        action->setEnabled(hasLines);
    }
}

namespace {
bool onScreen(const QPointer<QWidget>& place) { return place && place->isVisible(); }
}  // namespace

void onCartMenu(QWidget* place, AppState& state, CartMenuChoice choice) {
    const QPointer<QWidget> guard(place);
    switch (choice) {
    case CartMenuChoice::Hold:
        runGuardedWrite(place, state.holdSale());
        break;
    case CartMenuChoice::Discount: {
        // A deleted or hidden place gets no dialog, and the cart stays as it is.
        if (!onScreen(guard)) return;
        const std::optional<Discount> discount =
            showDiscountDialog(place, state.data().settings.currency, state.cart().discount,
                               translate(QStringLiteral("Discount on sale")));
        // Without a result from the dialog the current discount is left untouched.
        if (discount) state.setCartDiscount(*discount);
        break;
    }
    case CartMenuChoice::Clear:
        if (!onScreen(guard)) return;
        if (confirm(place, translate(QStringLiteral("Clear this sale?")),
                    translate(QStringLiteral("All items will be removed.")), translate(QStringLiteral("Clear")))) {
            state.clearCart();
        }
        break;
    }
}

QPushButton* makeCartMenuButton(AppState& state, QWidget* parent) {
    QPushButton* button = makeIconButton(QStringLiteral("more_vert"), translate(QStringLiteral("More")), parent);
    button->setObjectName(QStringLiteral("cartMenuButton"));
    QObject::connect(button, &QPushButton::clicked, button, [button, &state] {
        QPointer<QWidget> place = button->parentWidget() ? button->parentWidget() : button;
        // Declared outside the block so that it outlives the menu, which is destroyed at the
        // closing brace.
        std::optional<CartMenuChoice> choice;
        {
            QMenu menu(button);
            menu.setObjectName(QStringLiteral("cartMenu"));
            fillCartMenu(&menu, state);
            const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
            // The menu's actions are the entries, in their order.
            const qsizetype index = menu.actions().indexOf(execMenuAt(menu, button, anchor));
            // Closing the menu without a pick gives index -1, so choice stays empty.
            if (index >= 0 && size_t(index) < cartMenuItems().size()) choice = cartMenuItems()[size_t(index)].choice;
        }
        // The place may have been deleted while the menu was open; its QPointer is then null.
        if (choice && place) onCartMenu(place, state, *choice);
    });
    return button;
}

}  // namespace calvera
