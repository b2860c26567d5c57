#pragma once
// The records of the catalogue and the accounts: Product with its Batch values, Customer, Supplier,
// Settings with its Currency, StockMove and LedgerEntry. Each has a writer with a fixed key order
// and a lenient reader (the Currency reader is strict). The in-memory database is in app_data.h.

#include "records/json.h"
#include "records/json_writer.h"
#include "records/kept_text.h"
#include "records/local_time.h"
#include "records/record_io.h"
#include "records/values.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace calvera {

// A quantity of a product with a batch number and an optional expiry date. Identified by its
// position in the product's list.
struct Batch {
    QString number;
    std::optional<LocalTime> expiry;
    double qty = 0;

    // True when the batch has an expiry whose date is not after the day's date (a batch that
    // expires today is expired).
    bool isExpiredOn(const LocalTime& day) const;

    static Batch fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const Batch&) const = default;
};

struct Product {
    QString id;
    QString name;
    QString sku;
    QString barcode;
    QString category;
    QString unit = QStringLiteral("pc");
    Money price = 0;
    Money cost = 0;
    std::optional<double> taxRate;  // nothing: the shop's defaultTaxRate
    bool trackStock = true;
    double stock = 0;
    std::optional<double> lowStockAt;  // nothing: the shop's lowStockDefault
    bool active = true;
    QString generic;
    QString strength;
    QString form;
    int packSize = 1;                // 1..100000 units in one pack
    std::optional<Money> loosePrice;  // nothing: price / packSize, rounded half away from zero
    bool rxOnly = false;
    std::vector<Batch> batches;
    // The change mark and the text the store keeps of this record (not part of its value).
    KeptText kept;

    // A product with a new id, unit "pc" and price 0.
    Product();
    Product(QString name, QString unit, Money price);

    // The price of one loose unit: loosePrice, else price / packSize rounded half away from zero.
    Money loosePriceOrDefault() const;

    // A deep, independent copy, made by reading the product's own JSON back.
    Product copy() const;
    // With at least one batch, stock becomes roundQty of the sum of the batches' qty.
    void recomputeStock();
    // The earliest expiry among batches with an expiry and a qty above 1e-9.
    std::optional<LocalTime> earliestExpiry() const;
    // Sum of qty over batches expired on day with a qty above 0 (not rounded).
    double expiredQty(const LocalTime& day) const;

    static Product fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const Product&) const = default;

private:
    struct NoId {};
    explicit Product(NoId) {}
};

struct Customer {
    QString id;
    QString name;
    QString phone;
    QString email;
    QString note;
    Money balance = 0;  // above zero: owed by the customer; below zero: a credit
    // The change mark and the text the store keeps of this record (not part of its value).
    KeptText kept;

    Customer() : Customer(QString()) {}
    explicit Customer(QString name, QString id = newId(), QString phone = {}, QString email = {},
                      QString note = {}, Money balance = 0);

    static Customer fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const Customer&) const = default;

private:
    struct NoId {};
    explicit Customer(NoId) {}
};

struct Supplier {
    QString id;
    QString name;
    QString phone;
    QString email;
    Money balance = 0;  // above zero: the shop owes the supplier
    // The change mark and the text the store keeps of this record (not part of its value).
    KeptText kept;

    Supplier() : Supplier(QString()) {}
    explicit Supplier(QString name, QString id = newId(), QString phone = {}, QString email = {},
                      Money balance = 0);

    static Supplier fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const Supplier&) const = default;

private:
    struct NoId {};
    explicit Supplier(NoId) {}
};

// Currency (values.h): strict reader and writer. A field of the wrong JSON type throws
// JsonTypeError.
Currency currencyFromJson(const JsonObject& o);
void writeCurrencyJson(JsonWriter& w, const Currency& c);
// The fresh-install currency: US dollars.
const Currency& freshCurrency();

// The shop's settings; a default-constructed Settings holds the fresh-install values.
struct Settings {
    QString storeName = QStringLiteral("My Store");
    QString address;
    QString phone;
    QString taxId;
    Currency currency = freshCurrency();
    TaxMode taxMode = TaxMode::exclusive;
    double defaultTaxRate = 0;
    QString receiptFooter = QStringLiteral("Thank you for shopping with us!");
    int receiptWidthMm = 80;  // 58 or 80
    double lowStockDefault = 5;
    QString cashierName;
    bool setupDone = false;
    QString language;  // empty: follow the device's language
    bool requireRx = true;
    int expiryWarnDays = 90;  // 1..730

    static Settings fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const Settings&) const = default;
};

// One change of a product's stock.
struct StockMove {
    QString productId;
    QString productName;
    double delta = 0;  // packs; positive in, negative out
    MoveReason reason = MoveReason::adjust;
    LocalTime time;
    QString ref;
    QString note;
    Money unitCost = 0;
    QString batch;  // written only when not empty
    // Not written: the month key of the moves document the move was read from when that is not
    // the document of its own month; saving that month writes it back there. Empty otherwise.
    QString storedIn;

    static StockMove fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const StockMove&) const = default;
};

// A payment on a customer's or a supplier's account.
struct LedgerEntry {
    QString id;
    QString party;  // "customer" or "supplier"
    QString partyId;
    QString partyName;
    Money amount = 0;
    PayMethod method = PayMethod::cash;
    LocalTime time;
    QString note;
    // Not written: the year of the ledger document the entry was read from when that is not the
    // document of its own year; saving that year writes it back there. Empty otherwise.
    QString storedIn;

    static LedgerEntry fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const LedgerEntry&) const = default;
};

}  // namespace calvera
