/*
 * Flattens the catalogue into CSV rows. catalogueCsv collects plain pointers from the shared
 * product records and passes them to productsCsv, which turns each product into one or more rows
 * and hands header and rows to writeCsv. Cells match headers by position alone, so the header list
 * and the row lambda must change together.
 */
#include "catalogue/products_export.h"

#include "frame/formatters.h"

namespace calvera {

namespace {

QString yesNo(bool v) { return v ? QStringLiteral("yes") : QStringLiteral("no"); }

}  // namespace

const QStringList& productsCsvHeader() {
    static const QStringList header = {
        QStringLiteral("Name"),     QStringLiteral("Generic"),      QStringLiteral("Strength"),
        QStringLiteral("Form"),     QStringLiteral("Pack size"),    QStringLiteral("SKU"),
        QStringLiteral("Barcode"),  QStringLiteral("Category"),     QStringLiteral("Price"),
        QStringLiteral("Loose price"), QStringLiteral("Cost"),      QStringLiteral("Tax %"),
        QStringLiteral("Prescription"), QStringLiteral("Batch"),    QStringLiteral("Expiry"),
        QStringLiteral("Stock"),    QStringLiteral("Low stock at"), QStringLiteral("Active"),
    };
    return header;
}

QString productsCsv(const std::vector<const Product*>& products, const Currency& currency) {
    std::vector<std::vector<CsvValue>> rows;
    rows.reserve(products.size());
    for (const Product* p : products) {
        // loosePrice is optional: without one the cell stays empty, which keeps it apart from a
        // price of zero.
        const QString loose = p->loosePrice ? formatMoneyPlain(*p->loosePrice, currency) : QString();
        // One row: the product's columns around the batch's (or the product's own) three.
        auto row = [&](const QString& batch, const QString& expiry, double stock) {
            return std::vector<CsvValue>{
                p->name, p->generic, p->strength, p->form, int64_t(p->packSize), p->sku, p->barcode,
                p->category, formatMoneyPlain(p->price, currency), loose, formatMoneyPlain(p->cost, currency),
                p->taxRate, yesNo(p->rxOnly), batch, expiry, formatQty(stock), p->lowStockAt, yesNo(p->active),
            };
        };
        // p->stock is written only here. A product with batches of 3 and 5 packs gives two rows
        // with stock 3 and 5, and no row for the total.
        if (p->batches.empty()) {
            rows.push_back(row(QString(), QString(), p->stock));
            continue;
        }
        for (const Batch& b : p->batches) {
            rows.push_back(row(b.number, b.expiry ? formatIsoDate(*b.expiry) : QString(), b.qty));
        }
    }
    return writeCsv(productsCsvHeader(), rows);
}

QString catalogueCsv(const AppData& data) {
    std::vector<const Product*> products;
    products.reserve(data.products.size());
    // The pointers are borrowed: data must keep its products until productsCsv has returned.
    for (const auto& [id, p] : data.products) products.push_back(p.get());
    return productsCsv(products, data.settings.currency);
}

}  // namespace calvera
