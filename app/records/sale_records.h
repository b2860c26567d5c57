#pragma once
// The records of selling: Sale with its SaleLine, Payment, Prescription and BatchTake values; the
// Cart (also the form of a held sale) with its CartLine and Discount values; the cash Shift with
// its CashMove values. Sales and shifts are read leniently; held carts strictly (a value of the
// wrong JSON type throws JsonTypeError).

#include "records/catalogue_records.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calvera {

// The packs that a sale line took from one batch (the same keys as a Batch).
struct BatchTake {
    QString number;
    std::optional<LocalTime> expiry;
    double qty = 0;

    static BatchTake fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const BatchTake&) const = default;
};

// One priced line of a sale, in line units (packs, or single units for a loose line).
struct SaleLine {
    QString productId;
    QString name;
    QString sku;  // in a refund line: "#" and the index of the line in the sale refunded
    QString unit = QStringLiteral("pc");
    double qty = 0;
    Money unitPrice = 0;
    Money unitCost = 0;
    double taxRate = 0;
    Money gross = 0;
    Money discount = 0;
    Money tax = 0;
    Money total = 0;
    double perPack = 1;              // written only when not exactly 1
    std::vector<BatchTake> batches;  // written only when not empty
    QString detail;                  // written only when not empty
    // On a refund line that put packs back into stock: how many went back into each of batches,
    // in the same order. Written only when not empty; a refund stored without it (or with one
    // that does not fit its batches) is worked out again from its stock moves.
    std::vector<double> restocked;

    static SaleLine fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const SaleLine&) const = default;
};

struct Payment {
    PayMethod method = PayMethod::cash;
    Money amount = 0;

    static Payment fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const Payment&) const = default;
};

struct Prescription {
    QString patient;
    QString doctor;
    QString number;
    QString note;

    static Prescription fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const Prescription&) const = default;
};

// A completed sale or refund. A refund's lines carry positive amounts; its kind gives the sign.
struct Sale {
    QString id;
    QString number;  // "S-" or "R-" and six digits
    SaleKind kind = SaleKind::sale;
    LocalTime time;
    std::vector<SaleLine> lines;
    std::vector<Payment> payments;
    Money change = 0;
    std::optional<QString> customerId;  // always written (null when none)
    QString customerName;
    QString cashier;
    std::optional<QString> refundOf;  // always written (null when none)
    QString note;
    TaxMode taxMode = TaxMode::exclusive;
    std::optional<Prescription> rx;  // written only when set
    // Not written: the day key of the sales document the sale was read from when that is not the
    // document of its own day; saving that day writes it back there. Empty for every other sale.
    QString storedIn;

    // A sale with a new id.
    Sale();

    // Sums over the lines, in order. Money sums stay at the int64 bounds instead of overflowing.
    Money total() const;
    Money taxTotal() const;
    Money discountTotal() const;
    Money grossTotal() const;
    // Sum of unitCost x qty, each rounded half away from zero before it is added.
    Money costTotal() const;
    double itemCount() const;

    static Sale fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const Sale&) const = default;

private:
    struct NoId {};
    explicit Sale(NoId) {}
};

// A discount of a cart or a cart line: a percentage or an amount, never both.
struct Discount {
    double percent = 0;
    Money amount = 0;

    // Strict reader: percent and amount must be numbers or absent.
    static Discount fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const Discount&) const = default;
};

// Tells a cart line apart from the other lines of its cart, for as long as the line is in it.
using CartLineId = quint64;

struct CartLine {
    // The stored record in memory (the catalogue changes it in place); a copy in a held cart read
    // back.
    std::shared_ptr<const Product> product;
    double qty = 1;  // line units
    Money unitPrice = 0;
    Discount discount;
    bool loose = false;  // written only when true
    // Made with the line (never 0) and kept by its copies; not written, so a held cart read back
    // has new ids.
    CartLineId id;

    // Without a unit price: a loose line takes the product's loose price (loosePrice, else the
    // pack price divided by packSize, rounded half away from zero), a pack line its price.
    CartLine(std::shared_ptr<const Product> product, double qty, bool loose, Discount discount = {},
             std::optional<Money> unitPrice = std::nullopt);

    // Strict reader: product must be an object; qty and unitPrice numbers or absent; discount an
    // object or absent.
    static CartLine fromJson(const JsonObject& o);
    // Throws std::invalid_argument for a line without a product.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
};

// The sale being built at the till, and each held sale.
struct Cart {
    QString id;
    LocalTime createdAt;
    std::vector<CartLine> lines;
    Discount discount;
    std::shared_ptr<const Customer> customer;  // null when none; always written
    QString note;
    std::optional<Prescription> rx;  // written only when set

    // An empty cart with a new id, created now (or at the given time).
    Cart();
    explicit Cart(const LocalTime& createdAt);

    // Sum of the lines' qty.
    double itemCount() const;

    // Strict reader. A missing or unreadable createdAt gives the clock's time (the current time
    // when no clock is given).
    static Cart fromJson(const JsonObject& o, const Clock& clock = {});
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }

private:
    struct NoId {};
    explicit Cart(NoId) {}
};

// A pay-in (amount above zero) or pay-out (below zero) during a shift.
struct CashMove {
    Money amount = 0;
    QString reason;
    LocalTime time;

    static CashMove fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const CashMove&) const = default;
};

// A cash-drawer shift; open while closedAt is not set.
struct Shift {
    QString id;
    LocalTime openedAt;
    Money openingFloat = 0;
    QString cashier;
    std::optional<LocalTime> closedAt;  // always written (null while open)
    std::optional<Money> counted;       // always written (null while open)
    std::vector<CashMove> moves;

    Shift(QString cashier, const LocalTime& openedAt, Money openingFloat);

    static Shift fromJson(const JsonObject& o);
    void writeJson(JsonWriter& w) const;
    std::string toJson() const { return encodeJson(*this); }
    bool operator==(const Shift&) const = default;

private:
    struct NoId {};
    explicit Shift(NoId) {}
};

}  // namespace calvera
