#pragma once
// The catalogue: the products by id, in the order they were first added (a replaced product keeps
// its place). Its members are the only way to add, replace, remove, hide or show a product, and
// each of them moves the catalogue's stamp, so whatever is derived from the catalogue (the product
// index of the AppState) knows when to look again without anyone having to tell it.
//
// The rule for every writer of products: a stored product's name, generic name, SKU, barcode,
// category and active flag are never changed through the shared pointer. Store a changed copy
// with insertOrAssign (saveProduct and the import do), or hide and show with setActive. Stock,
// batches, prices, cost and the other fields may be changed in place (the stock operations do);
// nothing is derived from them. The test and sanitizer builds check the product index against the
// catalogue at every AppState notification and stop the program on a difference.

#include "records/catalogue_records.h"
#include "records/ordered_map.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace calvera {

// A mark of one state of something that is changed in place. Every value is new in the process:
// touch() draws one, and so does a copy, a move or an assignment, so two stamps are equal only
// when they belong to the same object and nothing changed it in between.
class ChangeStamp {
public:
    ChangeStamp() : value_(next()) {}
    ChangeStamp(const ChangeStamp&) : value_(next()) {}
    ChangeStamp& operator=(const ChangeStamp&) {
        value_ = next();
        return *this;
    }
    void touch() { value_ = next(); }
    uint64_t value() const { return value_; }

private:
    static uint64_t next() {
        static std::atomic<uint64_t> counter{0};
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    uint64_t value_;
};

class ProductCatalogue {
public:
    using Map = OrderedMap<QString, std::shared_ptr<Product>>;
    using Entry = Map::Entry;
    using const_iterator = Map::const_iterator;

    ProductCatalogue() = default;

    // ---- reading (the records themselves are shared: carts hold them) ----
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    bool contains(const QString& id) const { return map_.contains(id); }
    // Position of id in the order, or -1.
    ptrdiff_t indexOf(const QString& id) const { return map_.indexOf(id); }
    // The stored product under id, or nullptr.
    const std::shared_ptr<Product>* find(const QString& id) const { return map_.find(id); }
    // The stored product under id, or null.
    std::shared_ptr<Product> value(const QString& id) const { return map_.value(id); }
    // Entry by position in the order.
    const Entry& at(size_t i) const { return map_.at(i); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    std::vector<QString> keys() const { return map_.keys(); }
    bool operator==(const ProductCatalogue& o) const { return map_ == o.map_; }

    // Moves whenever a member below changes the catalogue; see ChangeStamp.
    uint64_t stamp() const { return stamp_.value(); }

    // ---- changing (each moves the stamp) ----
    // Stores product (never null) under id: a new id goes to the end, a known id keeps its place
    // and its record is replaced. Gives true when the id was new.
    bool insertOrAssign(const QString& id, std::shared_ptr<Product> product) {
        stamp_.touch();
        return map_.insertOrAssign(id, std::move(product));
    }
    // Removes the product under id; the others keep their order. Gives true when it was there.
    bool erase(const QString& id) {
        stamp_.touch();
        return map_.erase(id);
    }
    // Hides (false) or shows (true) the stored product under id in place, so the carts that hold
    // the record see it too. Gives false when no product has that id.
    bool setActive(const QString& id, bool active) {
        const std::shared_ptr<Product>* p = map_.find(id);
        if (!p || !*p) return false;
        stamp_.touch();
        (*p)->active = active;
        return true;
    }
    void clear() {
        stamp_.touch();
        map_.clear();
    }
    void reserve(size_t n) { map_.reserve(n); }

private:
    Map map_;
    ChangeStamp stamp_;
};

}  // namespace calvera
