/*
 * Turns a discount into the mode and text its field opens with, and reads typed text back into a
 * discount or the message that refuses it.
 */
#include "selling/discount_input.h"

#include "frame/formatters.h"

#include <cmath>

namespace calvera {

DiscountDraft discountDraft(const Discount& discount, const Currency& currency) {
    DiscountDraft draft;
    draft.mode = discount.amount != 0 ? DiscountMode::Amount : DiscountMode::Percent;
    if (discount.percent == 0 && discount.amount == 0) {
        draft.text = QString();
    } else if (discount.percent > 0) {
        draft.text = formatQty(discount.percent);
    } else {
        draft.text = formatMoneyPlain(discount.amount, currency);
    }
    return draft;
}

DiscountReading readDiscountInput(const QString& text, DiscountMode mode, const Currency& currency) {
    DiscountReading reading;
    if (mode == DiscountMode::Percent) {
        const std::optional<double> value = parseDecimal(QStringView(trimText(text)));
        // parseDecimal takes no words (inf, nan), so a value here is finite.
        if (!value || !std::isfinite(*value) || *value < 0 || *value > 100) {
            reading.error = QString::fromLatin1(kEnterPercentage);
            return reading;
        }
        Discount d;
        if (*value != 0) d.percent = *value;  // -0 and 0 give the empty discount
        reading.discount = d;
        return reading;
    }
    const std::optional<Money> amount = parseMoney(text, currency);
    if (!amount || *amount < 0) {
        reading.error = QString::fromLatin1(kEnterAmount);
        return reading;
    }
    // The percent is left unset, because discountAmountOn lets a percent above 0 win over the
    // amount.
    Discount d;
    d.amount = *amount;
    reading.discount = d;
    return reading;
}

}  // namespace calvera
