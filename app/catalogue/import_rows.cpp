#include "catalogue/import_rows.h"

#include "catalogue/import_dates.h"
#include "records/local_time.h"
#include "records/values.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace calvera {

namespace {

// The fields in the order of headerSynonyms.
enum Field {
    fName, fSku, fBarcode, fCategory, fPrice, fCost, fStock, fTax, fUnit,
    fLow, fGeneric, fStrength, fForm, fPack, fLoose, fBatch, fExpiry, fRx, fieldCount
};

// Packs beyond this, either way, are not a stock anybody holds, and a stored quantity is read back
// within it (kQuantityLimit): a stock, a sum of batches or a low-stock level past it is refused
// rather than stored as one value and loaded as another.
constexpr double kMaxImportedStock = kQuantityLimit;
constexpr int kMaxPackSize = 100000;

QStringList words(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* w : list) out << QString::fromLatin1(w);
    return out;
}

bool isHeaderNoise(QChar c) {
    return c.isSpace() || c == u'_' || c == u'-' || c == u'.' || c == u'(' || c == u')';
}

// Positions of the result's products by one of their texts, so the first product in result order
// that has a text is found at once. Products change their texts as later rows update them; move()
// keeps the positions right. Most texts belong to one product, so the first position is kept
// inline and only further ones in a list.
class PositionIndex {
public:
    int first(const QString& key) const {
        if (key.isEmpty()) return -1;
        auto it = slots_.constFind(key);
        return it == slots_.cend() ? -1 : it->first;
    }
    void add(const QString& key, int pos) {
        if (key.isEmpty()) return;
        auto it = slots_.find(key);
        if (it == slots_.end()) {
            slots_.insert(key, Slot{pos, {}});
            return;
        }
        Slot& s = *it;
        if (pos < s.first) std::swap(pos, s.first);
        s.more.insert(std::lower_bound(s.more.begin(), s.more.end(), pos), pos);
    }
    void move(const QString& from, const QString& to, int pos) {
        if (from == to) return;
        remove(from, pos);
        add(to, pos);
    }

private:
    struct Slot {
        int first;
        std::vector<int> more;  // ascending, all after first
    };
    void remove(const QString& key, int pos) {
        if (key.isEmpty()) return;
        auto it = slots_.find(key);
        if (it == slots_.end()) return;
        Slot& s = *it;
        if (s.first == pos) {
            if (s.more.empty()) {
                slots_.erase(it);
                return;
            }
            s.first = s.more.front();
            s.more.erase(s.more.begin());
            return;
        }
        auto at = std::lower_bound(s.more.begin(), s.more.end(), pos);
        if (at != s.more.end() && *at == pos) s.more.erase(at);
    }

    QHash<QString, Slot> slots_;
};

// The result's products with their positions by barcode, lower-cased SKU, name and id.
class ResultProducts {
public:
    explicit ResultProducts(ImportResult& result) : result_(result) {}

    // The first product of this file matching the row's codes (its name only when it has
    // neither), or -1.
    int matchInFile(const QString& barcode, const QString& skuLower, const QString& name) const {
        int best = -1;
        auto consider = [&](int pos) {
            if (pos >= 0 && (best < 0 || pos < best)) best = pos;
        };
        consider(barcodes_.first(barcode));
        consider(skus_.first(skuLower));
        if (barcode.isEmpty() && skuLower.isEmpty()) consider(names_.first(name));
        return best;
    }
    int positionOfId(const QString& id) const { return ids_.value(id, -1); }

    // Appends a product; a copy of a stored one is also found by its id from then on.
    int append(Product p, bool stored) {
        const int pos = int(result_.products.size());
        barcodes_.add(p.barcode, pos);
        skus_.add(p.sku.toLower(), pos);
        names_.add(p.name, pos);
        if (stored) ids_.insert(p.id, pos);
        result_.products.push_back(std::move(p));
        return pos;
    }
    Product& at(int pos) { return result_.products[size_t(pos)]; }

    void setName(int pos, const QString& name) {
        Product& p = at(pos);
        names_.move(p.name, name, pos);
        p.name = name;
    }
    void setBarcode(int pos, const QString& barcode) {
        Product& p = at(pos);
        barcodes_.move(p.barcode, barcode, pos);
        p.barcode = barcode;
    }
    void setSku(int pos, const QString& sku) {
        Product& p = at(pos);
        skus_.move(p.sku.toLower(), sku.toLower(), pos);
        p.sku = sku;
    }

private:
    ImportResult& result_;
    PositionIndex barcodes_, skus_, names_;
    QHash<QString, int> ids_;
};

// A decimal number, or nothing (not-a-number and infinities included).
std::optional<double> numberIn(QStringView text) { return parseDecimal(text); }

std::optional<double> numberWithout(QStringView text, QChar removed, bool trimRest = false) {
    if (!text.contains(removed)) return numberIn(text);
    QString t = text.toString();
    t.remove(removed);
    if (trimRest) t = trimText(t);
    return numberIn(t);
}

// A tax rate: the number after every "%" is removed and the rest trimmed. A rate has no thousands,
// so a comma that is the only one, with no full stop and only digits after it, is the decimal
// comma of a file written that way ("7,5" is 7.5, as its prices read "5,50"); any other comma
// leaves the text unreadable rather than another number.
std::optional<double> taxIn(QStringView cell) {
    QString t = cell.toString();
    t.remove(u'%');
    t = trimText(t);
    const qsizetype comma = t.indexOf(u',');
    if (comma >= 0 && t.indexOf(u',', comma + 1) < 0 && !t.contains(u'.') && comma + 1 < t.size()) {
        bool digits = true;
        for (qsizetype i = comma + 1; i < t.size() && digits; ++i) digits = t[i].unicode() >= u'0' && t[i].unicode() <= u'9';
        if (digits) t[comma] = u'.';
    }
    return numberIn(t);
}

bool isRxYes(QStringView cell) {
    static const QStringList yes = words({"yes", "y", "true", "1", "rx", "x", "pom"});
    return yes.contains(cell.toString().toLower());
}

// The pack size written in a cell: its digits as one number. Nothing when there are none or the
// number is 0; tooLarge when it is above the largest pack.
std::optional<int> packOf(QStringView cell, bool& tooLarge) {
    tooLarge = false;
    int64_t value = 0;
    for (QChar c : cell) {
        if (c.unicode() < u'0' || c.unicode() > u'9') continue;
        value = value * 10 + (c.unicode() - u'0');
        if (value > kMaxPackSize) {
            tooLarge = true;
            return std::nullopt;
        }
    }
    if (value <= 0) return std::nullopt;
    return int(value);
}

TextArgs rowArgs(int rowNumber, const QString& name, QStringView value) {
    return {{QStringLiteral("row"), QString::number(rowNumber)}, {name, value.toString()}};
}

// One row's values, read once.
struct RowValues {
    QString name, barcode, sku;
    Money price = 0;
    std::optional<Money> cost;  // nothing when the cost was refused: the product keeps its own
    double stock = 0;
    bool stockUsable = true;
    std::optional<double> tax, low;
};

class RowReader {
public:
    RowReader(const ImportTable& table, const StoredProducts& stored, const Currency& currency,
              ImportResult& result)
        : currency_(currency), result_(result), store_(stored), products_(result) {
        const QHash<QString, QString> map = mapColumns(table);
        const auto& fields = headerSynonyms();
        for (int f = 0; f < fieldCount; ++f) {
            auto it = map.constFind(fields[size_t(f)].first);
            columns_[size_t(f)] = it == map.cend() ? -1 : table.columnOf(*it);
        }
    }

    bool hasNameAndPrice() const { return columns_[fName] >= 0 && columns_[fPrice] >= 0; }

    void read(const ImportRow& row) {
        row_ = &row;
        RowValues v;
        v.name = cell(fName).toString();
        if (v.name.isEmpty()) return;
        const std::optional<Money> price = parseMoney(cell(fPrice).toString(), currency_);
        if (!price || *price < 0) {
            result_.problems.push_back(
                {QString::fromLatin1(kNoValidPrice),
                 {{QStringLiteral("row"), QString::number(row.rowNumber)}, {QStringLiteral("name"), v.name}}});
            return;
        }
        v.price = *price;
        v.cost = parseMoney(cell(fCost).toString(), currency_).value_or(0);
        if (*v.cost < 0) {
            problem(kCostBelowZero, cell(fCost));
            v.cost.reset();
        }
        v.stock = numberWithout(cell(fStock), u',').value_or(0);
        if (std::fabs(v.stock) > kMaxImportedStock) {
            problem(kStockTooLarge, cell(fStock));
            v.stockUsable = false;
        }
        v.tax = taxIn(cell(fTax));
        v.low = numberIn(cell(fLow));
        if (v.low && std::fabs(*v.low) > kQuantityLimit) {
            problem(kLowTooLarge, cell(fLow));
            v.low.reset();
        }
        QStringView barcode = cell(fBarcode);
        if (barcode.endsWith(u".0")) barcode.chop(2);
        v.barcode = barcode.toString();
        v.sku = cell(fSku).toString();

        bool newOfThisRow = false;
        int pos = products_.matchInFile(v.barcode, v.sku.toLower(), v.name);
        if (pos < 0) {
            if (const Product* match = findStoreMatch(store_, v.barcode, v.sku)) {
                // A stored product an earlier row already copied (and perhaps gave other codes)
                // is that copy, changed again.
                pos = products_.positionOfId(match->id);
                if (pos < 0) {
                    pos = products_.append(match->copy(), true);
                    ++result_.updated;
                }
            } else {
                Product p;
                p.unit = QStringLiteral("pack");
                pos = products_.append(std::move(p), false);
                newOfThisRow = true;
                ++result_.added;
            }
        }
        fill(pos, v);
        if (v.stockUsable) setStock(products_.at(pos), v.stock, newOfThisRow);
    }

private:
    QStringView cell(Field f) const { return row_->cell(columns_[size_t(f)]); }

    void problem(const char* message, QStringView value) {
        result_.problems.push_back(
            {QString::fromLatin1(message), rowArgs(row_->rowNumber, QStringLiteral("value"), value)});
    }

    void setIfGiven(QString& field, Field f) {
        const QStringView c = cell(f);
        if (!c.isEmpty()) field = c.toString();
    }

    void fill(int pos, const RowValues& v) {
        products_.setName(pos, v.name);
        Product& p = products_.at(pos);
        p.price = v.price;
        if (v.cost) p.cost = *v.cost;
        if (!v.barcode.isEmpty()) products_.setBarcode(pos, v.barcode);
        if (!v.sku.isEmpty()) products_.setSku(pos, v.sku);
        setIfGiven(p.category, fCategory);
        setIfGiven(p.unit, fUnit);
        setIfGiven(p.generic, fGeneric);
        setIfGiven(p.strength, fStrength);
        setIfGiven(p.form, fForm);
        if (v.tax) {
            if (*v.tax >= 0 && *v.tax <= 100) p.taxRate = *v.tax;
            else problem(kTaxOutOfRange, cell(fTax));
        }
        if (v.low) p.lowStockAt = *v.low;
        bool packTooLarge = false;
        if (const std::optional<int> pack = packOf(cell(fPack), packTooLarge)) p.packSize = *pack;
        if (packTooLarge) problem(kPackTooLarge, cell(fPack));
        if (columns_[fLoose] >= 0) {
            const std::optional<Money> loose = parseMoney(cell(fLoose).toString(), currency_);
            if (loose && *loose > 0 && p.packSize > 1) p.loosePrice = *loose;
        }
        if (columns_[fRx] >= 0) p.rxOnly = isRxYes(cell(fRx));
    }

    void setStock(Product& p, double stock, bool newOfThisRow) {
        if (columns_[fStock] < 0) return;
        QString batch = cell(fBatch).toString();
        const QStringView expiryCell = cell(fExpiry);
        const std::optional<QDate> expiry = expiryCell.isEmpty() ? std::nullopt : parseExpiry(expiryCell.toString());
        if (batch.isEmpty() && !expiry) {
            if (p.batches.empty()) p.stock = stock;
            return;
        }
        if (batch.isEmpty())
            batch = QStringLiteral("EXP ") + QString::number(expiry->year()) + QLatin1Char('-') + pad2(expiry->month());
        // The stock the batches would add up to (the found batch's quantity replaced): past the
        // limit it could not be stored as it is.
        const bool unnamedFirst = p.batches.empty() && !newOfThisRow && std::fabs(p.stock) > 1e-9;
        double sum = (unnamedFirst ? p.stock : 0) + stock;
        bool replaced = false;
        for (const Batch& b : p.batches) {
            if (!replaced && b.number == batch) replaced = true;
            else sum += b.qty;
        }
        if (std::fabs(sum) > kMaxImportedStock) {
            problem(kStockTooLarge, cell(fStock));
            return;
        }
        if (unnamedFirst) p.batches.push_back(Batch{QString(), std::nullopt, p.stock});
        auto found = std::find_if(p.batches.begin(), p.batches.end(),
                                  [&](const Batch& b) { return b.number == batch; });
        const std::optional<LocalTime> expiryTime =
            expiry ? std::optional<LocalTime>(LocalTime::fromDate(*expiry)) : std::nullopt;
        if (found == p.batches.end()) {
            p.batches.push_back(Batch{batch, expiryTime, stock});
        } else {
            found->qty = stock;
            if (expiryTime) found->expiry = expiryTime;
        }
        p.recomputeStock();
    }

    const Currency& currency_;
    ImportResult& result_;
    StoreCodeIndex store_;
    ResultProducts products_;
    std::array<qsizetype, fieldCount> columns_{};
    const ImportRow* row_ = nullptr;
};

}  // namespace

const std::vector<std::pair<QString, QStringList>>& headerSynonyms() {
    static const std::vector<std::pair<QString, QStringList>> synonyms{
        {QStringLiteral("name"), words({"name", "product", "productname", "item", "itemname", "description", "title",
                                        "brand", "brandname", "tradename", "medicine", "medicinename", "drug",
                                        "drugname"})},
        {QStringLiteral("sku"), words({"sku", "code", "itemcode", "productcode", "ref", "reference"})},
        {QStringLiteral("barcode"), words({"barcode", "ean", "upc", "gtin", "ean13"})},
        {QStringLiteral("category"), words({"category", "department", "group", "type"})},
        {QStringLiteral("price"), words({"price", "saleprice", "sellingprice", "retailprice", "unitprice", "mrp"})},
        {QStringLiteral("cost"), words({"cost", "costprice", "purchaseprice", "buyprice"})},
        {QStringLiteral("stock"), words({"stock", "qty", "quantity", "onhand", "instock", "inventory"})},
        {QStringLiteral("tax"), words({"tax", "taxrate", "vat", "gst", "tax%", "vat%"})},
        {QStringLiteral("unit"), words({"unit", "uom"})},
        {QStringLiteral("low"), words({"lowstock", "reorder", "reorderlevel", "minstock", "alert"})},
        {QStringLiteral("generic"), words({"generic", "genericname", "salt", "formula", "activeingredient",
                                           "ingredient", "inn", "composition", "molecule"})},
        {QStringLiteral("strength"), words({"strength", "dose", "dosage", "potency"})},
        {QStringLiteral("form"), words({"form", "dosageform", "formulation"})},
        {QStringLiteral("pack"), words({"packsize", "pack", "unitsperpack", "packing", "qtyperpack", "perpack"})},
        {QStringLiteral("loose"), words({"looseprice", "priceperunit", "perunitprice", "pricepertablet",
                                         "tabletprice"})},
        {QStringLiteral("batch"), words({"batch", "batchno", "batchnumber", "lot", "lotno", "lotnumber"})},
        {QStringLiteral("expiry"), words({"expiry", "expirydate", "exp", "expdate", "bestbefore", "expires",
                                          "useby"})},
        {QStringLiteral("rx"), words({"rx", "prescription", "prescriptiononly", "rxonly", "pom"})},
    };
    return synonyms;
}

QString normaliseHeader(const QString& header) {
    QString out;
    const QString lower = header.toLower();
    out.reserve(lower.size());
    for (QChar c : lower)
        if (!isHeaderNoise(c)) out += c;
    return out;
}

QHash<QString, QString> mapColumns(const ImportTable& table) {
    QHash<QString, QString> map;
    for (qsizetype i = 0; i < table.keys.size(); ++i) {
        const QString header = i < table.headers.size() ? table.headers[i] : QString();
        const QString text = normaliseHeader(header.isEmpty() ? table.keys[i] : header);
        for (const auto& [field, synonyms] : headerSynonyms())
            if (!map.contains(field) && synonyms.contains(text)) map.insert(field, table.keys[i]);
    }
    return map;
}

StoreCodeIndex::StoreCodeIndex(const StoredProducts& stored) : stored_(stored) {
    barcodes_.reserve(qsizetype(stored.size()));
    skus_.reserve(qsizetype(stored.size()));
    for (size_t i = 0; i < stored.size(); ++i) {
        const Product& p = *stored.at(i).second;
        if (!p.barcode.isEmpty() && !barcodes_.contains(p.barcode)) barcodes_.insert(p.barcode, qsizetype(i));
        if (p.sku.isEmpty()) continue;
        const QString sku = p.sku.toLower();
        if (!skus_.contains(sku)) skus_.insert(sku, qsizetype(i));
    }
}

const Product* findStoreMatch(const StoreCodeIndex& index, const QString& barcode, const QString& sku) {
    qsizetype best = -1;
    if (!barcode.isEmpty()) best = index.barcodes_.value(barcode, -1);
    if (!sku.isEmpty()) {
        const qsizetype bySku = index.skus_.value(sku.toLower(), -1);
        if (bySku >= 0 && (best < 0 || bySku < best)) best = bySku;
    }
    return best < 0 ? nullptr : index.stored_.at(size_t(best)).second.get();
}

ImportResult rowsToProducts(const ImportTable& table, const StoredProducts& stored, const Currency& currency) {
    ImportResult result;
    RowReader reader(table, stored, currency, result);
    if (!reader.hasNameAndPrice()) {
        result.problems.push_back({QString::fromLatin1(kNeedNameAndPrice), {}});
        return result;
    }
    for (const ImportRow& row : table.rows) reader.read(row);
    return result;
}

ImportResult rowsToProducts(ImportTable&& table, const StoredProducts& stored, const Currency& currency) {
    ImportResult result;
    RowReader reader(table, stored, currency, result);
    if (!reader.hasNameAndPrice()) {
        result.problems.push_back({QString::fromLatin1(kNeedNameAndPrice), {}});
        return result;
    }
    for (ImportRow& row : table.rows) {
        reader.read(row);
        row = ImportRow();
    }
    return result;
}

}  // namespace calvera
