#pragma once
// The catalogue: the products by id, in the order they were first added (a replaced product keeps
// its place). Its members are the only way to add, replace, remove, hide, show or change a product:
// it gives the records only as const (carts and screens share them through std::shared_ptr<const
// Product>), and change() is the one way to change a stored product in place, so the carts that
// hold it see the change. change() moves the product's change mark (KeptText: the store's kept
// text of the product then no longer counts); adding, replacing, removing, hiding and showing move
// the catalogue's stamp, and so does a change() that changes a product's name, generic name, SKU,
// barcode, category or active flag, so whatever is derived from those (the product index of the
// AppState) knows when to look again without anyone having to tell it. Changes of stock, batches,
// prices, cost and the other fields leave the stamp alone: nothing is derived from them.
//
// A product stored with insertOrAssign must have been made as a mutable Product
// (std::make_shared<Product>): change() changes that very object. The test and sanitizer builds
// check the product index against the catalogue at every AppState notification and stop the
// program on a difference.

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
    using Map = OrderedMap<QString, std::shared_ptr<const Product>>;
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
    const std::shared_ptr<const Product>* find(const QString& id) const { return map_.find(id); }
    // The stored product under id, or null.
    std::shared_ptr<const Product> value(const QString& id) const { return map_.value(id); }
    // Entry by position in the order.
    const Entry& at(size_t i) const { return map_.at(i); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    std::vector<QString> keys() const { return map_.keys(); }
    bool operator==(const ProductCatalogue& o) const { return map_ == o.map_; }

    // Moves whenever a member below changes the catalogue; see ChangeStamp.
    uint64_t stamp() const { return stamp_.value(); }

    // ---- changing (each moves the stamp; change() only when it changes a searched field) ----
    // Stores product (never null; made as a mutable Product) under id: a new id goes to the end, a
    // known id keeps its place and its record is replaced. Gives true when the id was new.
    bool insertOrAssign(const QString& id, std::shared_ptr<const Product> product) {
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
        const bool found = change(id, [active](Product& p) { p.active = active; });
        if (found) stamp_.touch();
        return found;
    }
    // Changes the stored product under id in place: calls fn(Product&), then moves the product's
    // change mark, and the catalogue's stamp when a searched field changed (both also when fn
    // throws). Gives false, without calling fn, when no product has that id.
    template <class Fn>
    bool change(const QString& id, Fn&& fn) {
        const std::shared_ptr<const Product>* stored = map_.find(id);
        if (!stored || !*stored) return false;
        // Made mutable (see above); only the catalogue changes it.
        Product& p = const_cast<Product&>(**stored);
        Changing changing(p, stamp_);
        std::forward<Fn>(fn)(p);
        return true;
    }
    void clear() {
        stamp_.touch();
        map_.clear();
    }
    void reserve(size_t n) { map_.reserve(n); }

private:
    // Around one change(): the searched fields before it; at its end the product's mark moves, and
    // the stamp when one of them differs.
    class Changing {
    public:
        Changing(Product& p, ChangeStamp& stamp)
            : p_(p), stamp_(stamp), name_(p.name), generic_(p.generic), sku_(p.sku), barcode_(p.barcode),
              category_(p.category), active_(p.active) {
            p_.kept.moveMark();
        }
        ~Changing() {
            p_.kept.moveMark();
            if (p_.name != name_ || p_.generic != generic_ || p_.sku != sku_ || p_.barcode != barcode_ ||
                p_.category != category_ || p_.active != active_)
                stamp_.touch();
        }
        Changing(const Changing&) = delete;
        Changing& operator=(const Changing&) = delete;

    private:
        Product& p_;
        ChangeStamp& stamp_;
        const QString name_, generic_, sku_, barcode_, category_;
        const bool active_;
    };

    Map map_;
    ChangeStamp stamp_;
};

}  // namespace calvera
