#pragma once
// The discount dialog's one field: what it shows for the discount in force, and what a typed
// text gives (a Discount, or the message that refuses it). A percent or an amount off the whole
// cart or one line; the amount is not capped here (discountAmountOn caps it where it is taken off).

#include "records/sale_records.h"
#include "records/values.h"

#include <QString>

#include <optional>

namespace calvera {

enum class DiscountMode { Percent, Amount };

// The dialog's state when it opens for the discount in force.
struct DiscountDraft {
    DiscountMode mode = DiscountMode::Percent;
    QString text;

    bool operator==(const DiscountDraft&) const = default;
};

// Amount mode when the discount has an amount, else percent mode; the text is empty for the empty
// discount, else the percent by formatQty, else the amount by formatMoneyPlain.
DiscountDraft discountDraft(const Discount& discount, const Currency& currency);

// What Apply gives: a Discount, or the English message of a refusal (a translation key).
struct DiscountReading {
    std::optional<Discount> discount;
    QString error;

    bool ok() const { return discount.has_value(); }
};

inline constexpr const char* kEnterPercentage = "Enter a percentage from 0 to 100.";
inline constexpr const char* kEnterAmount = "Enter an amount.";

// Percent mode: the trimmed text must be a decimal number (point as separator) from 0 to 100.
// Amount mode: parseMoney in the currency must give 0 or more. A value of 0 gives the empty
// Discount; any other value a Discount of only that percent or only that amount.
DiscountReading readDiscountInput(const QString& text, DiscountMode mode, const Currency& currency);

}  // namespace calvera
