/*
 * Turns a sale or refund and the shop's settings into the ordered list of lines that make up its
 * receipt. The constructor does all the work: it stores both records, derives the title and
 * payment rows from them, then appends heading, sale lines, totals, payments and footer through a
 * small builder that writes into the document's own list. Labels are translated and amounts
 * formatted on the way, so the lines hold finished strings. Details such as the tax ID, cashier or
 * discount get no line when empty or zero.
 */
#include "selling/receipt_doc.h"

#include "frame/formatters.h"
#include "frame/translations.h"
#include "records/record_io.h"

#include <QStringList>

#include <utility>

namespace calvera {

namespace {

const QString kIndent = QStringLiteral("   ");

QString receiptTitle(const Sale& sale, const Settings& settings) {
    if (sale.kind == SaleKind::refund) return translate(QStringLiteral("REFUND"));
    if (!settings.taxId.isEmpty()) return translate(QStringLiteral("TAX INVOICE"));
    return translate(QStringLiteral("RECEIPT"));
}

// A total of 1850 paid with 2000 in cash is stored as cash 1850 and change 150; the row shows 1850
// + 150 = 2000.
std::vector<ReceiptPaymentRow> receiptPaymentRows(const Sale& sale) {
    std::vector<ReceiptPaymentRow> rows;
    rows.reserve(sale.payments.size());
    // Stays -1 when no payment is cash, which can happen even with change: card 1000 and cash 500
    // for a total of 1000 give all the cash back, so no cash payment is stored. The change is then
    // added to no row.
    int lastCash = -1;
    for (const Payment& p : sale.payments) {
        const bool cash = p.method == PayMethod::cash;
        if (cash) lastCash = int(rows.size());
        const QString label = cash && sale.kind == SaleKind::refund
                                  ? QStringLiteral("Cash refunded")
                                  : payMethodLabel(p.method);
        rows.push_back({translate(label), p.amount});
    }
    if (sale.change > 0 && lastCash >= 0) {
        Money& cash = rows[size_t(lastCash)].amount;
        cash = recordio::saturatingAdd(cash, sale.change);
    }
    return rows;
}

// "Batch 12 Exp Mar 2026": the number ("-" when it has none) and, when known, the expiry month.
QString batchTakeText(const BatchTake& take) {
    QString text = translate(QStringLiteral("Batch {number}"),
                             {{QStringLiteral("number"),
                               take.number.isEmpty() ? QStringLiteral("-") : take.number}});
    if (take.expiry) {
        text += u' ';
        text += translate(QStringLiteral("Exp {date}"),
                          {{QStringLiteral("date"), formatMonthYear(*take.expiry)}});
    }
    return text;
}

// Appends to a list it only refers to, so that list must outlive the builder. The braces fill
// ReceiptLine by position, so a change in the order of its fields must be repeated here.
class LineBuilder {
public:
    explicit LineBuilder(std::vector<ReceiptLine>& lines) : lines_(lines) {}

    void centred(const QString& text, ReceiptStyle style = ReceiptStyle::normal) {
        lines_.push_back({ReceiptLine::Kind::text, style, text, QString(), true, 0});
    }
    void text(const QString& text, ReceiptStyle style) {
        lines_.push_back({ReceiptLine::Kind::text, style, text, QString(), false, 0});
    }
    void row(const QString& label, const QString& value, ReceiptStyle style = ReceiptStyle::normal) {
        lines_.push_back({ReceiptLine::Kind::row, style, label, value, false, 0});
    }
    void gap(int height) {
        lines_.push_back({ReceiptLine::Kind::gap, ReceiptStyle::normal, QString(), QString(), false, height});
    }
    void divider() { lines_.push_back({ReceiptLine::Kind::divider, ReceiptStyle::normal, {}, {}, false, 0}); }

private:
    std::vector<ReceiptLine>& lines_;
};

}  // namespace

// Members are initialised in the order the struct declares them, so sale and settings must stay
// declared before title and paymentRows, which are computed from the members and not from the
// moved-from parameters.
ReceiptDoc::ReceiptDoc(Sale s, Settings st)
    : sale(std::move(s)),
      settings(std::move(st)),
      title(receiptTitle(sale, settings)),
      paymentRows(receiptPaymentRows(sale)) {
    LineBuilder out(lines);
    const bool refund = sale.kind == SaleKind::refund;

    // The shop and the document.
    out.centred(settings.storeName, ReceiptStyle::big);
    if (!settings.address.isEmpty()) out.centred(settings.address);
    if (!settings.phone.isEmpty()) out.centred(settings.phone);
    if (!settings.taxId.isEmpty()) {
        out.centred(translate(QStringLiteral("Tax ID: {taxId}"), {{QStringLiteral("taxId"), settings.taxId}}));
    }
    out.gap(10);
    out.centred(title, ReceiptStyle::bold);
    out.row(sale.number, formatDateTime(sale.time));
    if (!sale.cashier.isEmpty()) out.row(translate(QStringLiteral("Cashier")), sale.cashier);
    if (!sale.customerName.isEmpty()) out.row(translate(QStringLiteral("Customer")), sale.customerName);
    // The patient row appears whenever there is a prescription, even with an empty patient; the
    // other two rows need a text.
    if (sale.rx) {
        out.row(translate(QStringLiteral("Patient")), sale.rx->patient);
        if (!sale.rx->doctor.isEmpty()) out.row(translate(QStringLiteral("Prescriber")), sale.rx->doctor);
        if (!sale.rx->number.isEmpty()) out.row(translate(QStringLiteral("Prescription no.")), sale.rx->number);
    }
    out.divider();

    // The lines.
    for (const SaleLine& line : sale.lines) {
        out.text(line.name, ReceiptStyle::item);
        if (!line.detail.isEmpty()) out.text(kIndent + line.detail, ReceiptStyle::secondary);
        // perPack is the number of packs in one line unit, so a value below 1 means that part
        // packs were sold: 3 tablets at 0.1 print as "3 units", while 3 whole packs print as "3".
        const QString qty = line.perPack < 1
                                ? translate(QStringLiteral("{n} units"), {{QStringLiteral("n"), formatQty(line.qty)}})
                                : formatQty(line.qty);
        QString price = money(line.unitPrice);
        // The unit "pc" is left off the price; another unit follows it after a slash.
        if (line.unit != u"pc") price += u'/' + translate(line.unit);
        out.row(kIndent + qty + QStringLiteral(" × ") + price, money(line.gross));
        if (!line.batches.empty()) {
            QStringList takes;
            // A refund line carries the takes of the line it refunds, so it prints the same
            // batches as the sale did.
            for (const BatchTake& take : line.batches) takes << batchTakeText(take);
            out.text(kIndent + takes.join(QStringLiteral("; ")), ReceiptStyle::secondary);
        }
        if (line.discount != 0) {
            out.row(kIndent + translate(QStringLiteral("Discount")), u'-' + money(line.discount));
        }
    }
    out.divider();

    // The totals and how it was paid.
    out.row(translate(QStringLiteral("Subtotal")), money(sale.grossTotal()));
    const Money discounts = sale.discountTotal();
    if (discounts != 0) out.row(translate(QStringLiteral("Discounts")), u'-' + money(discounts));
    const Money tax = sale.taxTotal();
    if (tax != 0) {
        out.row(translate(sale.taxMode == TaxMode::inclusive ? QStringLiteral("Tax included")
                                                             : QStringLiteral("Tax")),
                money(tax));
    }
    out.row(translate(refund ? QStringLiteral("REFUNDED") : QStringLiteral("TOTAL")), money(sale.total()),
            ReceiptStyle::big);
    out.gap(6);
    // These rows show cash before change, so together they exceed the total by the Change row
    // below: 2000 paid less 150 change for a total of 1850.
    for (const ReceiptPaymentRow& p : paymentRows) out.row(p.label, money(p.amount));
    if (sale.change > 0) out.row(translate(QStringLiteral("Change")), money(sale.change), ReceiptStyle::bold);

    // The footer: the default footer is an English text of the tables and shows translated.
    if (!settings.receiptFooter.isEmpty()) {
        out.gap(12);
        out.centred(translate(settings.receiptFooter));
    }
}

QString ReceiptDoc::money(Money amount) const { return formatMoney(amount, settings.currency); }

}  // namespace calvera
