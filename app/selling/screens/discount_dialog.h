#pragma once
// The discount dialog: a percentage or an amount off the whole cart or off one line. It changes
// nothing itself; the caller stores what it gives.

#include "records/sale_records.h"
#include "records/values.h"

#include <QString>

#include <optional>

class QWidget;

namespace calvera {

// Opens a dialog titled title (already translated) for the discount in force: a "Percent" |
// "Amount ({symbol})" choice and one field. "No discount" gives the empty Discount; "Apply" gives
// the Discount the field reads as (readDiscountInput), or shows the refusal and stays open.
// Nothing when the dialog was closed without a choice.
std::optional<Discount> showDiscountDialog(QWidget* place, const Currency& currency,
                                           const Discount& current, const QString& title);

}  // namespace calvera
