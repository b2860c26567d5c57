#include "catalogue/import_rows.h"

#include "catalogue/import_dates.h"
#include "records/local_time.h"
#include "records/values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <unordered_map>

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
// inline and only further ones in an ordered set: every change costs a logarithm, whatever came
// before.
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
        if (!s.more) s.more = std::make_shared<std::set<int>>();
        s.more->insert(pos);
    }
    void move(const QString& from, const QString& to, int pos) {
        if (from == to) return;
        remove(from, pos);
        add(to, pos);
    }

private:
    struct Slot {
        int first;
        std::shared_ptr<std::set<int>> more;  // all after first; none while the text has one product
    };
    void remove(const QString& key, int pos) {
        if (key.isEmpty()) return;
        auto it = slots_.find(key);
        if (it == slots_.end()) return;
        Slot& s = *it;
        if (s.first == pos) {
            if (!s.more || s.more->empty()) {
                slots_.erase(it);
                return;
            }
            s.first = *s.more->begin();
            s.more->erase(s.more->begin());
            return;
        }
        if (s.more) s.more->erase(pos);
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

// A product with this many batches or more has its batches indexed (BatchBook); below it, a row
// looks through them and sums them as they are.
constexpr size_t kIndexedBatches = 16;

// The batches of one product as the rows see them: the position of the first batch of each number,
// and the sum of the quantities kept as they change (compensated, so it stays true to the last
// bits however many changes came before). A row costs the same whatever number of batches its
// product holds; the product's stock is summed from its batches once, after the last row.
class BatchBook {
public:
    explicit BatchBook(const std::vector<Batch>& batches) {
        for (size_t i = 0; i < batches.size(); ++i) noteAdded(batches[i].number, int(i), batches[i].qty);
    }
    int find(const QString& number) const { return first_.value(number, -1); }
    double sum() const { return sum_ + compensation_; }
    void noteAdded(const QString& number, int pos, double qty) {
        if (!first_.contains(number)) first_.insert(number, pos);
        add(qty);
    }
    void noteReplaced(double from, double to) {
        add(-from);
        add(to);
    }
    bool changed = false;  // the batches changed in this import: the stock is summed again

private:
    void add(double x) {
        const double t = sum_ + x;
        compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
        sum_ = t;
    }
    QHash<QString, int> first_;
    double sum_ = 0, compensation_ = 0;
};

// A decimal number, or nothing (not-a-number and infinities included).
std::optional<double> numberIn(QStringView text) { return parseDecimal(text); }

std::optional<double> numberWithout(QStringView text, QChar removed) {
    if (!text.contains(removed)) return numberIn(text);
    QString t = text.toString();
    t.remove(removed);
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

// The pack size written in a cell: its digits as one number, when that is from 1 to the largest
// pack; nothing otherwise.
std::optional<int> packOf(QStringView cell) {
    int64_t value = 0;
    bool digits = false;
    for (QChar c : cell) {
        if (c.unicode() < u'0' || c.unicode() > u'9') continue;
        digits = true;
        value = value * 10 + (c.unicode() - u'0');
        if (value > kMaxPackSize) return std::nullopt;
    }
    if (!digits || value <= 0) return std::nullopt;
    return int(value);
}

// One row's values, read and checked before anything changes.
struct RowValues {
    QString name, barcode, sku, batch;
    Money price = 0;
    Money cost = 0;  // an empty cell, or no column, gives 0
    double stock = 0;
    std::optional<double> tax, low;
    std::optional<int> pack;
    std::optional<Money> loose;
    std::optional<QDate> expiry;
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
        const std::optional<Money> price = parseMoney(numberCell(fPrice).toString(), currency_);
        if (!price || *price < 0) {
            result_.problems.push_back(
                {noValidPrice_, {{QStringLiteral("row"), QString::number(row.rowNumber)}, {QStringLiteral("name"), v.name}}});
            return;
        }
        v.price = *price;
        if (!readValues(v)) return;
        QStringView barcode = cell(fBarcode);
        if (barcode.endsWith(u".0")) barcode.chop(2);
        v.barcode = barcode.toString();
        v.sku = cell(fSku).toString();

        // The product the row changes: one of this file, a stored one (copied once), or a new one.
        int pos = products_.matchInFile(v.barcode, v.sku.toLower(), v.name);
        const Product* storedMatch = nullptr;
        if (pos < 0) {
            storedMatch = findStoreMatch(store_, v.barcode, v.sku);
            // A stored product an earlier row already copied (and perhaps gave other codes) is
            // that copy, changed again.
            if (storedMatch && (pos = products_.positionOfId(storedMatch->id)) >= 0) storedMatch = nullptr;
        }
        const Product* target = pos >= 0 ? &products_.at(pos) : storedMatch;
        if (!stockFits(target, v)) return;

        // Checked: now the row changes its product.
        const bool newOfThisRow = !target;
        if (pos < 0) {
            if (storedMatch) {
                pos = products_.append(storedMatch->copy(), true);
                ++result_.updated;
            } else {
                Product p;
                p.unit = QStringLiteral("pack");
                pos = products_.append(std::move(p), false);
                ++result_.added;
            }
        }
        fill(pos, v);
        setStock(products_.at(pos), v, newOfThisRow);
    }

    // After the last row: each product whose batches changed takes their sum as its stock.
    void finish() {
        for (Product& p : result_.products) {
            auto it = books_.find(p.id);
            if (it != books_.end() && it->second.changed) p.recomputeStock();
        }
    }

private:
    QStringView cell(Field f) const { return row_->cell(columns_[size_t(f)]); }
    // What a field that takes a number reads: a styled workbook cell's stored number.
    QStringView numberCell(Field f) const { return row_->numberCell(columns_[size_t(f)]); }

    // The row's problem: its one message, naming the cell; the row is left out.
    bool problem(const char* message, QStringView value) {
        auto text = messages_.find(message);
        if (text == messages_.end()) text = messages_.insert(message, QString::fromLatin1(message));
        result_.problems.push_back({*text,
                                    {{QStringLiteral("row"), QString::number(row_->rowNumber)},
                                     {QStringLiteral("value"), value.toString()}}});
        return false;
    }

    // Reads every cell the row's fields take a value from; false, with the row's problem, at the
    // first non-empty cell its field cannot take.
    bool readValues(RowValues& v) {
        if (const QStringView c = cell(fCost); !c.isEmpty()) {
            const std::optional<Money> cost = parseMoney(numberCell(fCost).toString(), currency_);
            if (!cost || *cost < 0) return problem(kCostNotAmount, c);
            v.cost = *cost;
        }
        if (const QStringView c = cell(fStock); !c.isEmpty()) {
            const std::optional<double> stock = numberWithout(numberCell(fStock), u',');
            if (!stock) return problem(kStockNotNumber, c);
            if (std::fabs(*stock) > kMaxImportedStock) return problem(kStockTooLarge, c);
            v.stock = *stock;
        }
        if (const QStringView c = cell(fTax); !c.isEmpty()) {
            v.tax = taxIn(c);
            if (!v.tax || *v.tax < 0 || *v.tax > 100) return problem(kTaxOutOfRange, c);
        }
        if (const QStringView c = cell(fLow); !c.isEmpty()) {
            v.low = numberIn(numberCell(fLow));
            if (!v.low) return problem(kLowNotNumber, c);
            if (std::fabs(*v.low) > kQuantityLimit) return problem(kLowTooLarge, c);
        }
        if (const QStringView c = cell(fPack); !c.isEmpty()) {
            v.pack = packOf(numberCell(fPack));
            if (!v.pack) return problem(kPackOutOfRange, c);
        }
        if (const QStringView c = cell(fLoose); !c.isEmpty()) {
            v.loose = parseMoney(numberCell(fLoose).toString(), currency_);
            if (!v.loose || *v.loose <= 0) return problem(kLooseNotAmount, c);
        }
        if (columns_[fStock] < 0) return true;  // without a stock column, batch and expiry are not read
        v.batch = cell(fBatch).toString();
        if (const QStringView c = cell(fExpiry); !c.isEmpty()) {
            v.expiry = parseExpiry(c.toString());
            if (!v.expiry) return problem(kExpiryNotDate, c);
        }
        if (v.batch.isEmpty() && v.expiry)
            v.batch = QStringLiteral("EXP ") + QString::number(v.expiry->year()) + QLatin1Char('-') + pad2(v.expiry->month());
        return true;
    }

    bool takesBatch(const RowValues& v) const { return columns_[fStock] >= 0 && !v.batch.isEmpty(); }

    // The index of the product's batches once it has many; nullptr while it has few.
    BatchBook* bookOf(const Product& p) {
        auto it = books_.find(p.id);
        if (it == books_.end()) {
            if (p.batches.size() < kIndexedBatches) return nullptr;
            it = books_.emplace(p.id, BatchBook(p.batches)).first;
        }
        return &it->second;
    }

    // The position of the product's first batch with the number, or -1.
    static int findBatch(const Product& p, const BatchBook* book, const QString& number) {
        if (book) return book->find(number);
        for (size_t i = 0; i < p.batches.size(); ++i)
            if (p.batches[i].number == number) return int(i);
        return -1;
    }

    // Whether the batches of the row's product (nothing for a new one) stay within the quantity
    // limit once the row's batch is set; the row's problem otherwise.
    bool stockFits(const Product* p, const RowValues& v) {
        if (!takesBatch(v) || !p) return true;
        double sum = v.stock;
        if (p->batches.empty()) {
            if (std::fabs(p->stock) > 1e-9) sum += p->stock;  // becomes an unnamed batch
        } else {
            const BatchBook* book = bookOf(*p);
            const int found = findBatch(*p, book, v.batch);
            if (book) {
                sum += book->sum() - (found >= 0 ? p->batches[size_t(found)].qty : 0);
            } else {
                for (size_t i = 0; i < p->batches.size(); ++i)
                    if (int(i) != found) sum += p->batches[i].qty;
            }
        }
        if (std::fabs(sum) > kMaxImportedStock) return problem(kStockTooLarge, cell(fStock));
        return true;
    }

    void setIfGiven(QString& field, Field f) {
        const QStringView c = cell(f);
        if (!c.isEmpty()) field = c.toString();
    }

    void fill(int pos, const RowValues& v) {
        products_.setName(pos, v.name);
        Product& p = products_.at(pos);
        p.price = v.price;
        p.cost = v.cost;
        if (!v.barcode.isEmpty()) products_.setBarcode(pos, v.barcode);
        if (!v.sku.isEmpty()) products_.setSku(pos, v.sku);
        setIfGiven(p.category, fCategory);
        setIfGiven(p.unit, fUnit);
        setIfGiven(p.generic, fGeneric);
        setIfGiven(p.strength, fStrength);
        setIfGiven(p.form, fForm);
        if (v.tax) p.taxRate = *v.tax;
        if (v.low) p.lowStockAt = *v.low;
        if (v.pack) p.packSize = *v.pack;
        if (v.loose && p.packSize > 1) p.loosePrice = *v.loose;
        if (columns_[fRx] >= 0) p.rxOnly = isRxYes(cell(fRx));
    }

    void setStock(Product& p, const RowValues& v, bool newOfThisRow) {
        if (columns_[fStock] < 0) return;
        if (!takesBatch(v)) {
            if (p.batches.empty()) p.stock = v.stock;
            return;
        }
        if (p.batches.empty() && !newOfThisRow && std::fabs(p.stock) > 1e-9)
            p.batches.push_back(Batch{QString(), std::nullopt, p.stock});
        BatchBook* book = bookOf(p);
        const std::optional<LocalTime> expiry =
            v.expiry ? std::optional<LocalTime>(LocalTime::fromDate(*v.expiry)) : std::nullopt;
        const int found = findBatch(p, book, v.batch);
        if (found < 0) {
            p.batches.push_back(Batch{v.batch, expiry, v.stock});
            if (book) book->noteAdded(v.batch, int(p.batches.size() - 1), v.stock);
        } else {
            Batch& b = p.batches[size_t(found)];
            if (book) book->noteReplaced(b.qty, v.stock);
            b.qty = v.stock;
            if (expiry) b.expiry = expiry;
        }
        // A few batches are summed at once; many once after the last row.
        if (book) book->changed = true;
        else p.recomputeStock();
    }

    const Currency& currency_;
    ImportResult& result_;
    StoreCodeIndex store_;
    ResultProducts products_;
    std::unordered_map<QString, BatchBook> books_;  // by product id, made when a row first needs one
    std::array<qsizetype, fieldCount> columns_{};
    const ImportRow* row_ = nullptr;
    const QString noValidPrice_ = QString::fromLatin1(kNoValidPrice);
    QHash<const char*, QString> messages_;  // each problem's text made once, shared by its problems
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
    reader.finish();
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
    reader.finish();
    return result;
}

}  // namespace calvera
