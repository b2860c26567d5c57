/*
 * Moves carts between the one being sold and the list of held ones, and prepares a cart's
 * prescription details. The free functions work only on what they are given, and those that change
 * the list tell by a bool whether they did. The handlers for held carts wrap them in a fixed
 * order: ask whether saving is allowed, change, notify, write. When nothing changed they skip the
 * last two steps and return a finished future. setPrescription notifies but starts no write.
 */
#include "selling/held_sales.h"

#include "frame/app_state.h"
#include "records/values.h"

#include <QFuture>
#include <QSet>

#include <exception>
#include <optional>
#include <utility>

namespace calvera {

bool holdCart(std::vector<Cart>& held, Cart& current, const LocalTime& now) {
    if (current.lines.empty()) return false;
    held.push_back(std::move(current));
    // current has been moved from, so it needs a whole new cart before it is read again.
    current = Cart(now);
    return true;
}

std::optional<std::size_t> findHeld(const std::vector<Cart>& held, const QString& id) {
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i].id == id) return i;
    }
    return std::nullopt;
}

bool resumeHeldCart(std::vector<Cart>& held, Cart& current, std::size_t index) {
    if (index >= held.size()) return false;
    // The chosen cart is moved out before erase destroys its place, and current is put away before
    // it is overwritten. Resuming the first of three held carts with a filled cart in hand leaves
    // the second, the third and then that cart.
    Cart chosen = std::move(held[index]);
    held.erase(held.begin() + std::ptrdiff_t(index));
    // The cart being sold takes its place at the end of the list; an empty one is dropped.
    if (!current.lines.empty()) held.push_back(std::move(current));
    current = std::move(chosen);
    return true;
}

bool deleteHeldCart(std::vector<Cart>& held, std::size_t index) {
    if (index >= held.size()) return false;
    held.erase(held.begin() + std::ptrdiff_t(index));
    return true;
}

bool hasRxOnly(const Cart& cart) {
    for (const CartLine& line : cart.lines) {
        if (line.product && line.product->rxOnly) return true;
    }
    return false;
}

QStringList rxOnlyNames(const Cart& cart) {
    QStringList names;
    // The set finds repeats while the list keeps the order of the lines; two products of the same
    // name are listed once.
    QSet<QString> seen;
    for (const CartLine& line : cart.lines) {
        if (!line.product || !line.product->rxOnly) continue;
        const QString& name = line.product->name;
        if (seen.contains(name)) continue;
        seen.insert(name);
        names << name;
    }
    return names;
}

Prescription prescriptionDraft(const Cart& cart) {
    // Details already on the cart win; the customer's name only fills in the patient of a new
    // draft.
    if (cart.rx) return *cart.rx;
    Prescription draft;
    if (cart.customer) draft.patient = cart.customer->name;
    return draft;
}

std::optional<Prescription> readPrescription(const Prescription& typed) {
    Prescription rx{trimText(typed.patient), trimText(typed.doctor), trimText(typed.number),
                    trimText(typed.note)};
    // Tested after trimming, so a patient of blanks is refused too; the other fields may be empty.
    if (rx.patient.isEmpty()) return std::nullopt;
    return rx;
}

// ---- AppState handlers ----

namespace {
QFuture<void> nothingSaved() { return QtFuture::makeReadyFuture(); }

// The guard's refusal as a failed future, or nothing when the state may save.
std::optional<QFuture<void>> refusedToSave(const AppState& state) {
    try {
        state.checkCanSave();
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return std::nullopt;
}
}  // namespace

QFuture<void> AppState::holdSale() {
    // Asked before the cart is moved, since a refusal afterwards would leave memory changed with
    // nothing written.
    if (auto refused = refusedToSave(*this)) return *refused;
    if (!holdCart(data().held, cart(), now())) return nothingSaved();
    notify();
    return store().saveHeld(data());
}

QFuture<void> AppState::resumeHeld(const Cart& held) {
    if (auto refused = refusedToSave(*this)) return *refused;
    const std::optional<std::size_t> index = findHeld(data().held, held.id);
    // held may be an element of the list, which the resume moves: nothing reads it after this.
    if (!index || !resumeHeldCart(data().held, cart(), *index)) return nothingSaved();
    notify();
    return store().saveHeld(data());
}

QFuture<void> AppState::deleteHeld(const Cart& held) {
    if (auto refused = refusedToSave(*this)) return *refused;
    // Looking the cart up by id means that one no longer in the list ends as nothing changed, and
    // no other cart is deleted in its place.
    const std::optional<std::size_t> index = findHeld(data().held, held.id);
    if (!index || !deleteHeldCart(data().held, *index)) return nothingSaved();
    notify();
    return store().saveHeld(data());
}

void AppState::setPrescription(const Prescription& rx) {
    cart().rx = rx;
    notify();
}

}  // namespace calvera
