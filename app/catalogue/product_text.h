#pragma once
// The texts shown for a product in lists and on tiles: the line under its name and its stock as a
// person reads it. Neither changes data.

#include "records/catalogue_records.h"

#include <QString>

namespace calvera {

// The line under a product's name: the generic name and the strength (each left out when the name
// already says it), then the form, joined by " · "; empty when there is nothing to say. The lines
// of recently described products are remembered, per thread, for as long as their texts stay the
// very same.
QString productDescription(const Product& product);

// The stock as a person reads it: "12 pack"; with packs of 2 or more units, whole packs and loose
// units ("3 + 5 units") or whole packs alone ("3 pack"). The unit is translated.
QString stockText(const Product& product);

}  // namespace calvera
