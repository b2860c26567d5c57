#pragma once
// The printed form of a sale or refund as data: its title, its payment rows and every line of the
// receipt from top to bottom, with all texts already translated. The screens only lay these lines
// out (on screen, in the PDF and on paper alike).

#include "records/catalogue_records.h"
#include "records/sale_records.h"
#include "records/values.h"

#include <QString>

#include <vector>

namespace calvera {

// How a receipt line's texts are printed.
enum class ReceiptStyle {
    normal,     // size 13, regular
    bold,       // size 13, bold
    big,        // size 16, bold: the shop's name and the total
    item,       // size 13, weight 600: a sale line's name
    secondary,  // size 11, mid grey
};

// One line of the receipt.
struct ReceiptLine {
    enum class Kind {
        text,     // label alone, at the start of the line or centred
        row,      // label taking the free width, a gap of 8, value at the end
        gap,      // empty space of `gap` pixels
        divider,  // a rule across the width
    };
    Kind kind = Kind::text;
    ReceiptStyle style = ReceiptStyle::normal;
    QString label;
    QString value;
    bool centred = false;
    int gap = 0;

    bool operator==(const ReceiptLine&) const = default;
};

struct ReceiptPaymentRow {
    QString label;
    Money amount = 0;

    bool operator==(const ReceiptPaymentRow&) const = default;
};

// A sale or refund with the settings current when its receipt is made. Built anew each time a
// receipt is shown; the texts are translated into the language current at that moment.
struct ReceiptDoc {
    Sale sale;
    Settings settings;
    // "REFUND" for a refund, else "TAX INVOICE" when the shop has a tax ID, else "RECEIPT".
    QString title;
    // One row per payment, in order. The change is added back to the last cash row, so that the
    // row shows the cash handed over (the stored cash payment is net of the change).
    std::vector<ReceiptPaymentRow> paymentRows;
    // Everything the receipt prints, top to bottom.
    std::vector<ReceiptLine> lines;

    ReceiptDoc(Sale sale, Settings settings);

    // An amount in the shop's currency.
    QString money(Money amount) const;
    // The receipt paper's width in millimetres.
    int paperMm() const { return settings.receiptWidthMm; }
};

}  // namespace calvera
