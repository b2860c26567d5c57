#pragma once
// Held sales: parking the current cart in the AppData's held list, bringing a held cart back and
// deleting one; and the prescription rules of the cart that the prescription dialog uses (whether a
// prescription is blank is the sale completion's isBlank).
//
// A held cart keeps everything it had (id, creation time, lines, discounts, customer, note,
// prescription). In memory its lines and customer are the stored records that were chosen; the
// held-sales document ("held.json", written whole by JsonStore::saveHeld) holds full copies of
// them, so a held cart read back after a restart holds copies.
//
// The AppState handlers (holdSale, resumeHeld, deleteHeld, setPrescription) are declared in
// frame/app_state.h and defined in held_sales.cpp; resumeHeld and deleteHeld go by the cart's id.

#include "records/local_time.h"
#include "records/sale_records.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace calvera {

// ---- held carts ----

// Appends current to the end of held and makes a new empty cart (created at now) current, when
// current has at least one line; false, and nothing changed, otherwise.
bool holdCart(std::vector<Cart>& held, Cart& current, const LocalTime& now);

// The position of the held cart with this id: a cart is named by its id alone, never by its
// address or place, which a hold, resume or delete changes (ids are distinct: records/cart_ids.h).
std::optional<std::size_t> findHeld(const std::vector<Cart>& held, const QString& id);

// Makes held[index] the current cart and removes it from the list. A current cart with lines is
// first parked at the end of the list; an empty one is dropped. False for an index out of range.
bool resumeHeldCart(std::vector<Cart>& held, Cart& current, std::size_t index);

// Removes held[index]; false for an index out of range.
bool deleteHeldCart(std::vector<Cart>& held, std::size_t index);

// ---- prescriptions ----

// True when some line's product is sold on prescription only.
bool hasRxOnly(const Cart& cart);

// The names of the prescription-only products of the cart's lines, each once, in line order.
QStringList rxOnlyNames(const Cart& cart);

// The prescription dialog's starting texts: the cart's prescription when it has one (even with an
// empty patient); else the customer's name as the patient and the other texts empty.
Prescription prescriptionDraft(const Cart& cart);

// The Prescription that the dialog's Save stores: the four texts trimmed; nothing when the
// patient is empty after trimming.
std::optional<Prescription> readPrescription(const Prescription& typed);

inline constexpr const char* kEnterPatientName = "Enter the patient name.";

}  // namespace calvera
