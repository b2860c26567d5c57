#include "selling/screens/checkout_flow.h"

#include "frame/app_state.h"
#include "selling/held_sales.h"
#include "selling/screens/payment_dialog.h"
#include "selling/screens/prescription_dialog.h"
#include "selling/screens/sale_complete.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace calvera {

namespace {

bool onScreen(const QPointer<QWidget>& place) { return place && place->isVisible(); }

// Prescriptions are required, the cart holds prescription-only medicine and no patient is named.
bool needsPrescription(AppState& state) {
    const Cart& cart = state.cart();
    if (!state.data().settings.requireRx || !hasRxOnly(cart)) return false;
    return !cart.rx || trimText(cart.rx->patient).isEmpty();
}

}  // namespace

void checkout(QWidget* place, AppState& state, std::function<void()> afterSale, std::function<void()> refocus) {
    if (!place) return;
    const QPointer<QWidget> guard(place);
    if (needsPrescription(state)) {
        // A cancelled prescription ends the checkout here, without the refocus.
        const std::optional<Prescription> rx = showPrescriptionDialog(place, state);
        if (!rx || !onScreen(guard)) return;
    }
    const std::optional<Sale> sale = showPaymentDialog(place, state);
    if (sale) {
        if (onScreen(guard)) showSaleComplete(guard, state.data().settings, *sale);
        if (afterSale) afterSale();
    }
    // Whoever asked for the refocus may have gone with place (the page rebuilt for a new window
    // width while the dialogs were open).
    if (refocus && guard) refocus();
}

}  // namespace calvera
