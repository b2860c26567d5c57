#pragma once
// Records in memory for the tests of the operations: an AppData, builders that store a product or
// a customer in it, and a text of everything a sale or a refund may change.

#include "records/app_data.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace calvera::test {

struct ShopData {
    AppData data;

    // A product sold by the "box" at price, bought at half of it, with the batches (the stock
    // follows them) or else stock, stored in the catalogue.
    std::shared_ptr<const Product> product(const char* name, Money price, std::vector<Batch> batches = {}, double stock = 0) {
        auto p = std::make_shared<Product>(QString::fromUtf8(name), QStringLiteral("box"), price);
        p->cost = price / 2;
        p->batches = std::move(batches);
        p->stock = stock;
        p->recomputeStock();
        data.products.insertOrAssign(p->id, p);
        return p;
    }
    // A customer with the balance, stored.
    std::shared_ptr<const Customer> customer(const char* name, Money balance = 0) {
        auto c = std::make_shared<Customer>(QString::fromUtf8(name));
        c->balance = balance;
        data.customers.insertOrAssign(c->id, c);
        return c;
    }

    // The products, customers, counters, moves and sales as text: equal snapshots mean nothing
    // of them changed.
    std::string snapshot() const {
        std::string out;
        for (const auto& [id, p] : data.products) out += p->toJson();
        for (const auto& [id, c] : data.customers) out += c->toJson();
        for (const auto& [key, n] : data.counters) out += key.toStdString() + "=" + std::to_string(n) + ";";
        for (const StockMove& m : data.moves) out += m.toJson();
        for (const Sale& s : data.sales) out += s.toJson();
        return out;
    }
};

// The records every action of the AppState can work on, stored into memory by storeIn: the product
// "Feverfen 200 mg" (a box at 500), the customer "Ilse Marrow" and the supplier "Norvale Wholesale".
struct ActionRecords {
    std::shared_ptr<const Product> product;
    std::shared_ptr<const Customer> customer;
    QString supplierId;

    void storeIn(AppData& data, double stock, Money cost, Money customerOwes, Money supplierIsOwed) {
        auto p = std::make_shared<Product>(QStringLiteral("Feverfen 200 mg"), QStringLiteral("box"), 500);
        p->stock = stock;
        p->cost = cost;
        product = p;
        data.products.insertOrAssign(product->id, product);
        auto c = std::make_shared<Customer>(QStringLiteral("Ilse Marrow"));
        c->balance = customerOwes;
        customer = c;
        data.customers.insertOrAssign(customer->id, customer);
        Supplier supplier;
        supplier.name = QStringLiteral("Norvale Wholesale");
        supplier.balance = supplierIsOwed;
        supplierId = supplier.id;
        data.suppliers.insertOrAssign(supplier.id, supplier);
    }
};

}  // namespace calvera::test
