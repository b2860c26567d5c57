/*
 * Turns a product into the texts of the editor and the edited texts back into a product.
 * formInputOf fills the form, and buildEditedProduct checks it and changes only its own copy of
 * base, so a failed check, thrown as AppError, leaves the caller's product as it was. Optional
 * numbers pass through readNumber, which gives nothing for a blank text.
 */
#include "catalogue/product_form.h"

#include "catalogue/product_store.h"
#include "frame/formatters.h"

#include <cmath>

namespace calvera {

QStringList dosageForms() {
    return {QStringLiteral("Tablet"), QStringLiteral("Capsule"),  QStringLiteral("Syrup"),
            QStringLiteral("Suspension"), QStringLiteral("Injection"), QStringLiteral("Cream"),
            QStringLiteral("Ointment"), QStringLiteral("Drops"),   QStringLiteral("Inhaler"),
            QStringLiteral("Sachet"),   QStringLiteral("Gel"),      QStringLiteral("Spray"),
            QStringLiteral("Suppository"), QStringLiteral("Patch")};
}

QStringList matchingSuggestions(const QStringList& options, const QString& typed) {
    const QString q = typed.toLower();
    QStringList out;
    for (const QString& option : options)
        if (option.toLower().contains(q)) out << option;
    return out;
}

Product newEditorProduct() {
    Product p;
    p.name.clear();
    p.price = 0;
    p.unit = QStringLiteral("pack");
    return p;
}

ProductFormInput formInputOf(const Product& product, const Currency& currency) {
    ProductFormInput in;
    in.name = product.name;
    in.generic = product.generic;
    in.strength = product.strength;
    in.form = product.form;
    in.sku = product.sku;
    in.barcode = product.barcode;
    in.category = product.category;
    in.packSize = QString::number(product.packSize);
    in.price = formatMoneyPlain(product.price, currency);
    in.cost = formatMoneyPlain(product.cost, currency);
    // An unset optional value leaves its text empty, and buildEditedProduct reads an empty text as
    // unset again, so opening and saving does not turn "not set" into 0.
    if (product.loosePrice) in.loosePrice = formatMoneyPlain(*product.loosePrice, currency);
    if (product.taxRate) in.taxRate = formatQty(*product.taxRate);
    if (product.lowStockAt) in.lowStockAt = formatQty(*product.lowStockAt);
    in.rxOnly = product.rxOnly;
    in.trackStock = product.trackStock;
    return in;
}

namespace {

// A finite decimal number, or nothing.
std::optional<double> readNumber(const QString& text) {
    const QString t = trimText(text);
    if (t.isEmpty()) return std::nullopt;
    std::optional<double> v = parseDecimal(QStringView(t));
    // Every ordered comparison with NaN is false, so a NaN let through here would pass range
    // checks such as the one on the tax rate.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

Product buildEditedProduct(const ProductFormInput& in, const Product& base, bool isNew, const Currency& currency) {
    const QString name = trimText(in.name);
    const std::optional<Money> price = parseMoney(in.price, currency);
    // A price of 0 is accepted; only a negative one, or a text parseMoney gives nothing for, is
    // refused.
    if (name.isEmpty() || !price || *price < 0) throw AppError(QStringLiteral("Enter a name and a selling price."));

    std::optional<double> taxRate;
    const QString taxText = trimText(in.taxRate);
    if (!taxText.isEmpty()) {
        QString digits = taxText;
        // "5%" and "5" both read as 5. A lone "%" leaves no digits and is refused, while a blank
        // field skips the check and leaves the rate unset.
        digits.remove(QLatin1Char('%'));
        taxRate = readNumber(digits);
        if (!taxRate || *taxRate < 0 || *taxRate > 100) throw AppError(QStringLiteral("Tax rate must be 0 to 100."));
    }

    const std::optional<int64_t> typedPack = parseWholeNumber(QStringView(trimText(in.packSize)));
    // When parseWholeNumber gives nothing the pack counts as one unit; a number below 1 is
    // refused.
    const int64_t packSize = typedPack.value_or(1);
    if (packSize < 1) throw AppError(QStringLiteral("Units per pack must be 1 or more."));

    Product p = base;
    // Capping at one above the limit keeps the narrowing to int from wrapping, yet an oversized
    // pack is still over the limit when checkProductValues sees it.
    p.packSize = int(std::min<int64_t>(packSize, int64_t(kMaxPackSize) + 1));
    p.price = *price;
    // The loose price from base is dropped first, so changing a pack from 10 units to 1 clears it
    // even when the form still holds a text.
    p.loosePrice.reset();
    if (packSize >= 2 && !trimText(in.loosePrice).isEmpty()) p.loosePrice = parseMoney(in.loosePrice, currency);
    p.cost = parseMoney(in.cost, currency).value_or(0);
    checkProductValues(p);

    double opening = 0;
    if (isNew) {
        opening = readNumber(in.openingStock).value_or(0);
        // The bound applies to the size of the number, so a negative opening stock is allowed down
        // to the same limit.
        if (std::fabs(opening) > kMaxOpeningStock)
            throw AppError(QStringLiteral("Opening stock cannot be more than {n} packs."),
                           {{QStringLiteral("n"), QStringLiteral("1,000,000")}});
        if (in.expiry && trimText(in.batchNumber).isEmpty())
            throw AppError(QStringLiteral("Enter the batch number for {name}."), {{QStringLiteral("name"), name}});
    }

    p.name = name;
    p.generic = trimText(in.generic);
    p.strength = trimText(in.strength);
    p.form = trimText(in.form);
    p.sku = trimText(in.sku);
    p.barcode = trimText(in.barcode);
    p.category = trimText(in.category);
    p.rxOnly = in.rxOnly;
    p.trackStock = in.trackStock;
    p.active = true;
    p.taxRate = taxRate;
    p.lowStockAt = readNumber(in.lowStockAt);

    if (isNew) {
        const QString batchNumber = trimText(in.batchNumber);
        p.batches.clear();
        // A batch needs both a number and a positive quantity. An opening of -5 with a batch
        // number typed gives a stock of -5 and no batch.
        if (!batchNumber.isEmpty() && opening > 0) {
            p.batches.push_back(Batch{batchNumber, in.expiry, opening});
            p.recomputeStock();
        } else {
            p.stock = opening;
        }
    }
    return p;
}

}  // namespace calvera
