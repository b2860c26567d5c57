#pragma once
// Distinct ids for a list of carts: a held cart is named by its id alone (a resume or a delete
// finds it by the id, whatever its place in the list), so no two held carts may share one.

#include "records/sale_records.h"
#include "records/values.h"

#include <QSet>
#include <QString>

#include <vector>

namespace calvera {

// Gives a new id to each cart whose id an earlier cart of the list already has (a hand-edited
// held-sales document may repeat one); the first keeps it.
inline void makeCartIdsDistinct(std::vector<Cart>& carts) {
    QSet<QString> seen;
    for (Cart& cart : carts) {
        while (seen.contains(cart.id)) cart.id = newId();
        seen.insert(cart.id);
    }
}

}  // namespace calvera
